#pragma once

#include <QRect>
#include <cstdint>
#include <map>
#include <vector>

#include "picture/metafile/MetafileOutput.h"
#include "picture/metafile/TextLayout.h"

// The logical extent of what a WMF draws, for a file that states neither a placeable box nor
// a window: every point of a drawing call, and the box of each text in its font.
class BoundsOutput final : public MetafileOutput {
 public:
  QRect Bounds() const { return bounds_; }

  void CreateFont(std::uint32_t slot, const LogicalFont& font) override { fonts_[slot] = font; }
  void SelectObject(std::uint32_t slot) override {
    if (const auto it = fonts_.find(slot); it != fonts_.end()) font_ = it->second;
  }
  void MoveTo(QPoint p) override { current_ = p; }
  void LineTo(QPoint p) override {
    Add(current_);
    Add(p);
    current_ = p;
  }
  void Polyline(const std::vector<QPoint>& points) override { AddAll(points); }
  void Polygon(const std::vector<QPoint>& points) override { AddAll(points); }
  void PolyPolygon(const std::vector<std::vector<QPoint>>& shapes) override {
    for (const auto& points : shapes) AddAll(points);
  }
  void Rectangle(const QRect& box) override { AddBox(box); }
  void RoundRect(const QRect& box, QSize) override { AddBox(box); }
  void Ellipse(const QRect& box) override { AddBox(box); }
  void Arc(const QRect& box, QPoint, QPoint) override { AddBox(box); }
  void Chord(const QRect& box, QPoint, QPoint) override { AddBox(box); }
  void Pie(const QRect& box, QPoint, QPoint) override { AddBox(box); }
  void SetPixel(QPoint p, Colour) override { Add(p); }
  void PatBlt(const QRect& dest, std::uint32_t) override { AddBox(Normal(dest)); }
  void DrawBitmap(const BitmapBlit& b) override { AddBox(Normal(b.dest)); }
  void TextOut(const TextRun& text) override;

 private:
  static QRect Normal(const QRect& r) {
    QRect box;
    box.setCoords(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    return box;
  }
  void Add(QPoint p) {
    if (empty_) {
      bounds_.setCoords(p.x(), p.y(), p.x(), p.y());
      empty_ = false;
      return;
    }
    bounds_.setCoords(std::min(bounds_.left(), p.x()), std::min(bounds_.top(), p.y()),
                      std::max(bounds_.right(), p.x()), std::max(bounds_.bottom(), p.y()));
  }
  void AddAll(const std::vector<QPoint>& points) {
    for (const QPoint& p : points) Add(p);
  }
  void AddBox(const QRect& box) {
    Add(box.topLeft());
    Add(QPoint(box.right(), box.bottom()));
  }

  bool empty_ = true;
  QRect bounds_;
  QPoint current_;
  LogicalFont font_;
  std::map<std::uint32_t, LogicalFont> fonts_;
  TextLayout text_layout_;
};
