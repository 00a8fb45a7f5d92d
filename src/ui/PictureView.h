#pragma once

#include <QWidget>

#include "picture/Picture.h"

// A slot's picture control: holds a picture and shows it unscaled from its top-left corner.
// It takes the picture's size whenever it is given a picture with a width and a height above
// 0, and keeps its size otherwise. Painting converts only the exposed rectangles of the
// picture's raster, so a picture of any size costs no more memory on screen than the window.
class PictureView : public QWidget {
  Q_OBJECT

 public:
  explicit PictureView(QWidget* parent = nullptr);

  void SetPicture(Picture picture);
  const Picture& GetPicture() const { return picture_; }

 signals:
  // SetPicture gave the control a picture.
  void PictureChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Picture picture_;
  bool paint_failure_reported_ = false;
};
