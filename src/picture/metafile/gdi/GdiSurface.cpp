#include "picture/metafile/gdi/GdiSurface.h"

#include <algorithm>

QRectF DeviceShape::Bounds() const {
  if (ellipse) return QRectF(*ellipse);
  if (path) return path->controlPointRect();
  // As a path's control points would span them: from the first point, and nothing for none.
  bool any = false;
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  for (const QPolygon& figure : figures) {
    for (const QPoint& p : figure) {
      left = any ? std::min(left, p.x()) : p.x();
      top = any ? std::min(top, p.y()) : p.y();
      right = any ? std::max(right, p.x()) : p.x();
      bottom = any ? std::max(bottom, p.y()) : p.y();
      any = true;
    }
  }
  if (!any) return QRectF();
  return QRectF(double(left), double(top), double(right) - left, double(bottom) - top);
}
