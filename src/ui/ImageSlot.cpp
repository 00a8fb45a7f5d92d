#include "ui/ImageSlot.h"

#include <QFile>
#include <QLabel>
#include <QScrollArea>

#include "ui/Application.h"
#include "ui/Form.h"
#include "ui/PictureOpenDialog.h"
#include "ui/PictureView.h"

ImageSlot::ImageSlot(QScrollArea* scroll_box, PictureView* image, QLabel* file_name, QLabel* width,
                     QLabel* height)
    : scroll_box_(scroll_box),
      image_(image),
      file_name_(file_name),
      width_(width),
      height_(height) {}

void ImageSlot::Load(PictureOpenDialog& dialog) {
  if (!dialog.Execute()) return;
  LoadFromFile(dialog.FileName());
}

void ImageSlot::LoadFromFile(const QString& path) {
  const Busy busy;
  Show(path, Picture::Load(QFile::encodeName(path).toStdString()));
}

void ImageSlot::Show(const QString& path, Picture picture) {
  image_->SetPicture(std::move(picture));
  // The scroll range reaches the picture control's far edges, as it does for any control in a
  // scroll box; the control's place (8, 4) stays as designed.
  if (QWidget* range = scroll_box_->widget()) {
    const QRect placed = image_->geometry();
    range->resize(placed.x() + placed.width(), placed.y() + placed.height());
  }
  Form::SetCaption(file_name_, path);
  // A long path runs on under the other slot's controls, as designed; the tooltip shows it all,
  // and under it what a metafile drawn in part lacks, as the command line words it.
  QString tip = path;
  if (const PlaybackStats& playback = image_->GetPicture().Playback(); playback.DrawnInPart()) {
    tip += "\ndrawn in part: " + QString::fromStdString(LeftOutText(playback));
  }
  file_name_->setToolTip(tip);
  Form::SetCaption(width_, QString::number(image_->GetPicture().Width()));
  Form::SetCaption(height_, QString::number(image_->GetPicture().Height()));
}

const PixelSource& ImageSlot::Pixels() const { return image_->GetPicture().Pixels(); }
