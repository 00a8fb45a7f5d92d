// Draws MAINICON, the program's icon, as PNGs of the sizes a desktop asks for: a reference
// picture and, overlapping it, its distorted copy (the same scene, coarsened), on a dark tile.
// Usage: make-main-icon FOLDER; writes FOLDER/zento-tarnel-SIZE.png.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cstdio>

namespace {

// The scene both pictures show, in a unit square: sky, sun, two hills.
void DrawScene(QPainter& painter, const QRectF& box) {
  painter.save();
  painter.translate(box.topLeft());
  painter.scale(box.width(), box.height());
  painter.setPen(Qt::NoPen);
  QLinearGradient sky(0, 0, 0, 1);
  sky.setColorAt(0, QColor(110, 180, 240));
  sky.setColorAt(1, QColor(200, 230, 250));
  painter.fillRect(QRectF(0, 0, 1, 1), sky);
  painter.setBrush(QColor(255, 205, 60));
  painter.drawEllipse(QPointF(0.72, 0.28), 0.13, 0.13);
  QPainterPath far;
  far.moveTo(0, 1);
  far.lineTo(0, 0.7);
  far.lineTo(0.35, 0.42);
  far.lineTo(0.7, 0.75);
  far.lineTo(1, 0.6);
  far.lineTo(1, 1);
  painter.setBrush(QColor(70, 140, 90));
  painter.drawPath(far);
  QPainterPath near;
  near.moveTo(0, 1);
  near.lineTo(0.45, 0.68);
  near.lineTo(1, 0.9);
  near.lineTo(1, 1);
  painter.setBrush(QColor(40, 100, 60));
  painter.drawPath(near);
  painter.restore();
}

void DrawFrame(QPainter& painter, const QRectF& box, double unit) {
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(250, 250, 250), unit));
  painter.drawRect(box);
}

QImage DrawIcon(int size) {
  QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.setRenderHint(QPainter::Antialiasing);
  const double s = size;

  QLinearGradient tile(0, 0, 0, s);
  tile.setColorAt(0, QColor(52, 84, 138));
  tile.setColorAt(1, QColor(26, 42, 76));
  painter.setPen(Qt::NoPen);
  painter.setBrush(tile);
  painter.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.18, s * 0.18);

  const double unit = std::max(1.0, s / 40);
  const QRectF reference(s * 0.12, s * 0.14, s * 0.48, s * 0.48);
  const QRectF copy(s * 0.40, s * 0.38, s * 0.48, s * 0.48);

  DrawScene(painter, reference);
  DrawFrame(painter, reference, unit);

  // The copy: the scene drawn at a few pixels across and enlarged without smoothing.
  const int coarse = std::max(3, size / 12);
  QImage small(coarse, coarse, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter smallPainter(&small);
    DrawScene(smallPainter, QRectF(0, 0, coarse, coarse));
  }
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(copy, small);
  painter.restore();
  DrawFrame(painter, copy, unit);
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-main-icon FOLDER\n");
    return 2;
  }
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const QString path =
        QStringLiteral("%1/zento-tarnel-%2.png").arg(QString::fromLocal8Bit(argv[1])).arg(size);
    if (!DrawIcon(size).save(path)) {
      std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
      return 1;
    }
  }
  return 0;
}
