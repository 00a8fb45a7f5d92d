#include "picture/metafile/device/PathBracket.h"

#include <QPolygon>
#include <utility>

void PathBracket::Begin(QPoint start) {
  recording_ = true;
  path_ = QPainterPath();
  path_.moveTo(start);
}

void PathBracket::Abort() {
  recording_ = false;
  path_ = QPainterPath();
}

QPainterPath PathBracket::Take() { return std::exchange(path_, QPainterPath()); }

void PathBracket::MoveTo(QPoint p) {
  if (recording_) path_.moveTo(p);
}

void PathBracket::StartAt(QPoint start) {
  if (recording_ && path_.elementCount() == 0) path_.moveTo(start);
}

void PathBracket::LineTo(QPoint p) {
  if (recording_) path_.lineTo(p);
}

void PathBracket::CloseFigure() {
  if (recording_) path_.closeSubpath();
}

void PathBracket::AddPath(const QPainterPath& path) {
  if (recording_) path_.addPath(path);
}

void PathBracket::AddFigures(const PixelFigures& figures) {
  if (!recording_) return;
  QPainterPath path;
  for (const QPolygon& figure : figures) path.addPolygon(figure);
  path_.addPath(path);
}

void PathBracket::ConnectPath(const QPainterPath& path) {
  if (recording_) path_.connectPath(path);
}
