#pragma once

#include <QString>
#include <chrono>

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
  // `column_right` is where the slot's column ends, in the window's coordinates: the file-name
  // label never reaches past it.
  ImageSlot(QScrollArea* scroll_box, PictureView* image, QLabel* file_name, QLabel* width,
            QLabel* height, int column_right);

  // The load command: runs the shared dialog and loads the chosen file; true when the slot
  // took a new picture. Cancelling the dialog or the load changes nothing; a file that can't be
  // read raises PictureError with the user's message and also changes nothing.
  bool Load(PictureOpenDialog& dialog);

  // Loads the file at `path` (the reader chosen by its extension), then shows it; false when
  // the user cancelled the load. A load that lasts `progress_after` shows its progress.
  bool LoadFromFile(const QString& path,
                    std::chrono::milliseconds progress_after = std::chrono::milliseconds(500));

  // Puts `picture` in the slot as loaded from `path`: the picture control takes it and its
  // size, the scroll box's range grows or shrinks to reach it and shows its top-left corner,
  // and the labels show the path, the width and the height.
  void Show(const QString& path, Picture picture);

  // The slot's picture for the measurement; 0 x 0 while the slot is empty.
  const PixelSource& Pixels() const;
  const Picture& GetPicture() const;
  // The path of the picture shown, as loaded; empty while the slot is empty.
  QString Path() const;

  // The text the file-name label shows for `path` within `room` pixels: the whole path, or its
  // middle elided so that the file name shows.
  static QString PathWithin(const QLabel& label, const QString& path, int room);

 private:
  QScrollArea* scroll_box_;
  PictureView* image_;
  QLabel* file_name_;
  QLabel* width_;
  QLabel* height_;
  int column_right_;
};
