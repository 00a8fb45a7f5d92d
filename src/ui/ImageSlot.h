#pragma once

#include <QString>

#include "measure/PixelSource.h"
#include "picture/Picture.h"

class PictureOpenDialog;
class PictureView;
class QLabel;
class QScrollArea;

// One of the window's two picture panes, seen through its components: the scroll box, the
// picture control inside it (which owns the slot's picture), and the file-name, width and
// height labels. It keeps nothing of its own, so a handler makes one when it needs it.
class ImageSlot {
 public:
  ImageSlot(QScrollArea* scroll_box, PictureView* image, QLabel* file_name, QLabel* width,
            QLabel* height);

  // The load command: runs the shared dialog and loads the chosen file. Cancelling changes
  // nothing; a file that can't be read raises PictureError with the user's message and also
  // changes nothing.
  void Load(PictureOpenDialog& dialog);

  // Loads the file at `path` (the reader chosen by its extension), then shows it.
  void LoadFromFile(const QString& path);

  // Puts `picture` in the slot as loaded from `path`: the picture control takes it and its
  // size, the scroll box's range grows or shrinks to reach it, and the labels show the path,
  // the width and the height.
  void Show(const QString& path, Picture picture);

  // The slot's picture for the measurement; 0 x 0 while the slot is empty.
  const PixelSource& Pixels() const;

 private:
  QScrollArea* scroll_box_;
  PictureView* image_;
  QLabel* file_name_;
  QLabel* width_;
  QLabel* height_;
};
