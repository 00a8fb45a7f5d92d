#include "ui/ImageSlot.h"

#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "ui/Application.h"
#include "ui/Form.h"
#include "ui/PictureLoading.h"
#include "ui/PictureOpenDialog.h"
#include "ui/PictureView.h"

namespace {
// The path a slot's picture came from, kept on its picture control.
constexpr char kPathProperty[] = "picturePath";
}  // namespace

ImageSlot::ImageSlot(QScrollArea* scroll_box, PictureView* image, QLabel* file_name, QLabel* width,
                     QLabel* height, int column_right)
    : scroll_box_(scroll_box),
      image_(image),
      file_name_(file_name),
      width_(width),
      height_(height),
      column_right_(column_right) {}

bool ImageSlot::Load(PictureOpenDialog& dialog) {
  if (!dialog.Execute()) return false;
  return LoadFromFile(dialog.FileName());
}

bool ImageSlot::LoadFromFile(const QString& path, std::chrono::milliseconds progress_after) {
  std::optional<Picture> picture =
      LoadPictureWithProgress(scroll_box_->window(), path, progress_after);
  if (!picture) return false;
  Show(path, std::move(*picture));
  return true;
}

QString ImageSlot::PathWithin(const QLabel& label, const QString& path, int room) {
  const QMargins margins = label.contentsMargins();
  const int text_room = room - margins.left() - margins.right() - 2 * label.margin();
  return label.fontMetrics().elidedText(path, Qt::ElideMiddle, std::max(text_room, 0));
}

void ImageSlot::Show(const QString& path, Picture picture) {
  image_->SetPicture(std::move(picture));
  image_->setProperty(kPathProperty, path);
  // The scroll range reaches the picture control's far edges, as it does for any control in a
  // scroll box; the control's place (8, 4) stays as designed.
  if (QWidget* range = scroll_box_->widget()) {
    const QRect placed = image_->geometry();
    range->resize(placed.x() + placed.width(), placed.y() + placed.height());
  }
  // A new picture is seen from its beginning, not from where the last one was scrolled to.
  scroll_box_->horizontalScrollBar()->setValue(0);
  scroll_box_->verticalScrollBar()->setValue(0);
  // The label keeps to its column, eliding the path's middle when it is longer, so that the
  // file name shows; the whole path is in its tooltip and its accessible name, and under it in
  // the tooltip what a metafile drawn in part lacks, as the command line words it.
  const int room = column_right_ - file_name_->x();
  Form::SetCaption(file_name_, PathWithin(*file_name_, path, room));
  QString tip = path;
  if (const PlaybackStats& playback = image_->GetPicture().Playback(); playback.DrawnInPart()) {
    tip += "\ndrawn in part: " + QString::fromStdString(LeftOutText(playback));
  }
  file_name_->setToolTip(tip);
  file_name_->setAccessibleName(path);
  Form::SetCaption(width_, QString::number(image_->GetPicture().Width()));
  Form::SetCaption(height_, QString::number(image_->GetPicture().Height()));
}

const PixelSource& ImageSlot::Pixels() const { return image_->GetPicture().Pixels(); }

const Picture& ImageSlot::GetPicture() const { return image_->GetPicture(); }

QString ImageSlot::Path() const { return image_->property(kPathProperty).toString(); }
