#include "ui/PictureView.h"

#include <QPaintEvent>
#include <QPainter>
#include <exception>

#include "picture/PictureError.h"
#include "picture/qt/RasterImage.h"
#include "ui/Application.h"

PictureView::PictureView(QWidget* parent) : QWidget(parent) {}

void PictureView::SetPicture(Picture picture) {
  picture_ = std::move(picture);
  paint_failure_reported_ = false;
  if (picture_.Width() > 0 && picture_.Height() > 0) resize(picture_.Width(), picture_.Height());
  // A picture covers the whole control, so what lies behind needn't be painted first; an empty
  // control shows its parent through.
  setAttribute(Qt::WA_OpaquePaintEvent, !picture_.IsEmpty());
  update();
  emit PictureChanged();
}

void PictureView::paintEvent(QPaintEvent* event) {
  const Raster& raster = picture_.Bitmap();
  if (raster.Width() <= 0 || raster.Height() <= 0) return;
  const QRect bounds(0, 0, raster.Width(), raster.Height());
  QPainter painter(this);
  for (const QRect& exposed : event->region()) {
    const QRect area = exposed.intersected(bounds);
    if (area.isEmpty()) continue;
    try {
      painter.drawImage(area.topLeft(), RasterRegion(raster, area));
    } catch (const PictureError&) {
      // No memory for this strip. A modal box can't open in the middle of painting, so the
      // error is shown once the paint is over, and once per picture rather than per repaint.
      painter.fillRect(area, palette().window());
      if (!paint_failure_reported_) {
        paint_failure_reported_ = true;
        QMetaObject::invokeMethod(
            this, [error = std::current_exception()] { Application::HandleException(error); },
            Qt::QueuedConnection);
      }
    }
  }
}
