#include "ui/PicturePreview.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "picture/Picture.h"
#include "picture/PictureError.h"
#include "picture/qt/Thumbnail.h"
#include "ui/Application.h"
#include "ui/PictureLoading.h"
#include "ui/PictureView.h"

namespace {

const char* const kHeading = "Picture:";
const char* const kNone = "(None)";

// A magnifying glass for the full-size button, drawn rather than worded: the pane's only texts
// are its heading and "(None)".
QIcon MagnifierIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(40, 40, 40), 1.6));
  painter.setBrush(QColor(200, 225, 255));
  painter.drawEllipse(QRectF(1.5, 1.5, 9, 9));
  painter.setPen(QPen(QColor(40, 40, 40), 2.6, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
  return QIcon(pixmap);
}

}  // namespace

PicturePreview::PicturePreview(QWidget* parent) : QWidget(parent) {
  heading_ = new QLabel(QString::fromLatin1(kHeading), this);
  heading_->setObjectName(QStringLiteral("PictureLabel"));
  heading_->setTextFormat(Qt::PlainText);

  full_size_ = new QToolButton(this);
  full_size_->setObjectName(QStringLiteral("PreviewButton"));
  full_size_->setIcon(MagnifierIcon());
  full_size_->setEnabled(false);
  connect(full_size_, &QToolButton::clicked, this, &PicturePreview::ShowFullSize);

  image_ = new QLabel(QString::fromLatin1(kNone), this);
  image_->setObjectName(QStringLiteral("PreviewImage"));
  image_->setTextFormat(Qt::PlainText);
  image_->setAlignment(Qt::AlignCenter);
  image_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  image_->setMinimumSize(180, 180);
  image_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  auto* top = new QHBoxLayout;
  top->addWidget(heading_, 1);
  top->addWidget(full_size_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(top);
  layout->addWidget(image_, 1);

  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &PicturePreview::FileChanged);
}

void PicturePreview::FileChanged(const QString& path) {
  if (path != path_) return;
  // A file replaced by another of its name (written elsewhere and renamed over it) is no
  // longer watched; the new one is.
  if (QFileInfo::exists(path) && !watcher_.files().contains(path)) watcher_.addPath(path);
  file_size_ = -2;  // read again, whatever its size and time say
  Preview(path);
}

void PicturePreview::Preview(const QString& path) {
  const QFileInfo info(path);
  const qint64 size = info.isFile() ? info.size() : -1;
  const QDateTime time = info.isFile() ? info.lastModified() : QDateTime();
  if (path == path_ && size == file_size_ && time == file_time_) return;
  if (path != path_) {
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    if (info.isFile()) watcher_.addPath(path);
  }
  path_ = path;
  file_size_ = size;
  file_time_ = time;
  Read();
}

QSize PicturePreview::ReadingBox() const {
  // Read at twice the room, then smoothed down to it: finer than the nearest pixel alone, and
  // enough to follow the pane when the dialog grows a little.
  return image_->contentsRect().size().expandedTo(QSize(64, 64)) * 2;
}

void PicturePreview::Read() {
  picture_ = QImage();
  picture_size_ = QSize();
  if (path_.isEmpty() || file_size_ < 0) {
    ShowNone();
    return;
  }
  try {
    Thumbnail thumbnail = ReadThumbnail(QFile::encodeName(path_).toStdString(), ReadingBox());
    picture_size_ = thumbnail.size;
    picture_ = std::move(thumbnail.image);
  } catch (const PictureError&) {
    // Not a picture the holder reads (or not one it has memory for): nothing to show.
    ShowNone();
    return;
  }
  shown_path_ = path_;
  heading_->setText(QString::asprintf(" (%dx%d)", picture_size_.width(), picture_size_.height()));
  full_size_->setEnabled(true);
  FitImage();
}

void PicturePreview::ShowNone() {
  shown_path_.clear();
  heading_->setText(QString::fromLatin1(kHeading));
  full_size_->setEnabled(false);
  image_->setPixmap(QPixmap());
  image_->setText(QString::fromLatin1(kNone));
}

void PicturePreview::FitImage() {
  if (picture_.isNull()) {
    // An empty picture: the size in the heading is all there is.
    image_->setPixmap(QPixmap());
    image_->clear();
    return;
  }
  const QSize room = image_->contentsRect().size();
  QImage shown = picture_;
  if (shown.width() > room.width() || shown.height() > room.height()) {
    shown = shown.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  image_->setPixmap(QPixmap::fromImage(shown));
}

void PicturePreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (picture_.isNull()) return;
  // A reduced picture smaller than the pane has grown to is read again at the new size.
  const QSize room = image_->contentsRect().size();
  const bool reduced = picture_.size() != picture_size_;
  if (reduced && (picture_.width() < room.width() && picture_.height() < room.height())) {
    Read();
  } else {
    FitImage();
  }
}

void PicturePreview::ShowFullSize() {
  // Called by the button's click inside Qt's frames: what goes wrong is shown here.
  try {
    std::optional<Picture> loaded = LoadPictureWithProgress(window(), path_);
    if (!loaded) return;
    Picture picture = std::move(*loaded);
    QDialog viewer(window());
    viewer.setWindowTitle(QFileInfo(path_).fileName());
    auto* view = new PictureView;
    view->SetPicture(std::move(picture));
    auto* area = new QScrollArea;
    area->setWidget(view);
    auto* layout = new QVBoxLayout(&viewer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);
    const QSize screen = viewer.screen()->availableSize() * 4 / 5;
    const int frame = 2 * area->frameWidth();
    viewer.resize(std::min(view->width() + frame, screen.width()),
                  std::min(view->height() + frame, screen.height()));
    viewer.exec();
  } catch (...) {
    Application::HandleException(std::current_exception());
  }
}
