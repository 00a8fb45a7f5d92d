#include "picture/metafile/pixels/WidePen.h"

#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "picture/metafile/gdi/GdiTypes.h"
#include "picture/metafile/pixels/EllipsePixels.h"
#include "picture/metafile/pixels/PixelRuns.h"
#include "picture/metafile/pixels/PolygonPixels.h"

namespace wide_pen {
namespace {
// The two ends of a band across its line: `start` and `end`, with the line's direction.
struct Face {
  QPoint start;
  QPoint end;
  int dx = 0;
  int dy = 0;
};

// Half a pen's width across a line, rounded away from zero as the GDI rounds it.
int RoundAway(double v) { return int(v > 0 ? v + 0.5 : v - 0.5); }

// The pixels the pen has covered so far, on the rows between `top` and `bottom`.
class Layer {
 public:
  Layer(const Pen& pen, const QRect& rows, int top, int bottom)
      : pen_(pen),
        half_(pen.width / 2),
        rows_(rows),
        runs_(top, bottom),
        dot_(ellipse_pixels::Rasterise(QRect(-half_, -half_, pen.width, pen.width),
                                       QRect(-half_, -half_, pen.width, pen.width))
                 .inside) {}

  std::vector<QRect> Runs() const { return runs_.Runs(); }

  // Lays the pen along one figure: a band for each line, a join where two lines meet (the
  // closing line too, for a closed figure), and caps at an open figure's ends.
  void Figure(const wide_pen::Figure& figure) {
    std::vector<QPoint> pts = figure.points;
    // Repeated points at either end are one point.
    std::size_t first = 0;
    while (pts.size() - first > 2 && pts[first] == pts[first + 1]) ++first;
    pts.erase(pts.begin(), pts.begin() + std::ptrdiff_t(first));
    while (pts.size() > 2 && pts[pts.size() - 1] == pts[pts.size() - 2]) pts.pop_back();
    if (pts.empty()) return;
    if (pts.size() == 1) pts.push_back(pts.front());
    const std::size_t n = pts.size();
    const bool closed = figure.closed;
    const std::size_t count = closed ? n : n - 1;
    const QPoint& first_pt = pts.front();
    const QPoint& last_pt = closed ? pts.front() : pts.back();
    if (!closed) {
      Cap(first_pt);
      Cap(last_pt);
    }
    Face face_1;
    Face face_2;
    if (count == 1) {
      Segment(first_pt, last_pt, pts[1] - pts[0], true, true, face_1, face_2);
      return;
    }
    Face first_face;
    Face previous;
    Segment(first_pt, pts[1], pts[1] - pts[0], !closed, false, first_face, previous);
    for (std::size_t i = 1; i + 1 < count; ++i) {
      if (Segment(pts[i], pts[i + 1], pts[i + 1] - pts[i], false, false, face_1, face_2)) {
        Join(pts[i], previous, face_1);
        previous = face_2;
      }
    }
    const QPoint& pt = pts[count - 1];
    Segment(pt, last_pt, pts[count % n] - pt, false, !closed, face_1, face_2);
    Join(pt, previous, face_1);
    if (closed) Join(last_pt, face_2, first_face);
  }

 private:
  bool Near(int y_min, int y_max) const {
    return y_max + pen_.width >= rows_.top() && y_min - pen_.width <= rows_.bottom();
  }

  void Dot(const QPoint& at) {
    if (!Near(at.y(), at.y())) return;
    for (const QRect& r : dot_) runs_.Add(at.y() + r.top(), at.x() + r.left(), at.x() + r.right());
  }

  void Polygon(std::initializer_list<QPoint> corners) {
    int y_min = corners.begin()->y();
    int y_max = y_min;
    for (const QPoint& c : corners) {
      y_min = std::min(y_min, c.y());
      y_max = std::max(y_max, c.y());
    }
    if (!Near(y_min, y_max)) return;
    const QPolygon polygon(corners);
    polygon_pixels::Scan(std::span<const QPolygon>(&polygon, 1), false, rows_,
                         [&](int y, int first, int last) { runs_.Add(y, first, last); });
  }

  void Rect(int left, int top, int right, int bottom) {  // right and bottom excluded
    if (!Near(top, bottom)) return;
    for (int y = std::max(top, rows_.top()); y < std::min(bottom, rows_.bottom() + 1); ++y) {
      runs_.Add(y, left, right - 1);
    }
  }

  void Cap(const QPoint& at) {
    // Square caps lengthen the end lines themselves; flat ones add nothing; round ones, and
    // any other value, are a dot.
    const std::uint32_t cap = pen_.style & gdi::kPsEndcapMask;
    if (cap != gdi::kPsEndcapSquare && cap != gdi::kPsEndcapFlat) Dot(at);
  }

  void Join(const QPoint& at, const Face& face_1, const Face& face_2) {
    const std::uint32_t join = pen_.style & gdi::kPsJoinMask;
    if (join == gdi::kPsJoinMiter && Miter(at, face_1, face_2)) return;
    if (join == gdi::kPsJoinMiter || join == gdi::kPsJoinBevel) {
      Polygon({face_1.start, face_2.end, face_1.end, face_2.start});
      return;
    }
    Dot(at);
  }

  // The corner where the outer sides of the two bands meet, filled out to; false when the
  // lines run the same way or the corner reaches past the miter limit.
  bool Miter(const QPoint& at, Face face_1, Face face_2) {
    std::int64_t det = std::int64_t(face_1.dx) * face_2.dy - std::int64_t(face_1.dy) * face_2.dx;
    if (det == 0) return false;
    if (det < 0) {
      std::swap(face_1, face_2);
      det = -det;
    }
    const QPoint p1 = face_1.start;
    const QPoint p2 = face_2.end;
    const double a =
        double(std::int64_t(p2.x()) * face_2.dy - std::int64_t(p2.y()) * face_2.dx) / det;
    const double b =
        double(std::int64_t(p1.x()) * face_1.dy - std::int64_t(p1.y()) * face_1.dx) / det;
    const double x = a * face_1.dx - b * face_2.dx;
    const double y = a * face_1.dy - b * face_2.dy;
    const double reach = (x - at.x()) * (x - at.x()) + (y - at.y()) * (y - at.y());
    if (reach * 4 > pen_.miter_limit * pen_.miter_limit * pen_.width * pen_.width) return false;
    Polygon(
        {face_2.start, face_1.start, QPoint(RoundAway(x), RoundAway(y)), face_2.end, face_1.end});
    return true;
  }

  // The band along the line from `p1` to `p2`, heading `d` (which a closing line takes from
  // the points it joins), lengthened by half the pen at an end with a square cap. Its two
  // ends go to `face_1` and `face_2`. False for a line of no length.
  bool Segment(const QPoint& p1, const QPoint& p2, const QPoint& d, bool cap_1, bool cap_2,
               Face& face_1, Face& face_2) {
    const int dx = d.x();
    const int dy = d.y();
    if (dx == 0 && dy == 0) return false;
    const int w = pen_.width;
    const bool square = (pen_.style & gdi::kPsEndcapMask) == gdi::kPsEndcapSquare;
    const bool square_1 = cap_1 && square;
    const bool square_2 = cap_2 && square;
    if (dy == 0) {
      int left = std::min(p1.x(), p2.x());
      int right = std::max(p1.x(), p2.x());
      const int top = p1.y() - half_;
      const int bottom = top + w;
      if ((square_1 && dx > 0) || (square_2 && dx < 0)) left -= half_;
      if ((square_2 && dx > 0) || (square_1 && dx < 0)) right += half_;
      Rect(left, top, right, bottom);
      if (dx > 0) {
        face_1 = {QPoint(left, bottom), QPoint(left, top), dx, dy};
        face_2 = {QPoint(right - 1, top), QPoint(right - 1, bottom), dx, dy};
      } else {
        face_1 = {QPoint(right, top), QPoint(right, bottom), dx, dy};
        face_2 = {QPoint(left + 1, bottom), QPoint(left + 1, top), dx, dy};
      }
      return true;
    }
    if (dx == 0) {
      int top = std::min(p1.y(), p2.y());
      int bottom = std::max(p1.y(), p2.y());
      const int left = p1.x() - half_;
      const int right = left + w;
      if ((square_1 && dy > 0) || (square_2 && dy < 0)) top -= half_;
      if ((square_2 && dy > 0) || (square_1 && dy < 0)) bottom += half_;
      Rect(left, top, right, bottom);
      if (dy > 0) {
        face_1 = {QPoint(left, top), QPoint(right, top), dx, dy};
        face_2 = {QPoint(right, bottom - 1), QPoint(left, bottom - 1), dx, dy};
      } else {
        face_1 = {QPoint(right, bottom), QPoint(left, bottom), dx, dy};
        face_2 = {QPoint(left, top + 1), QPoint(right, top + 1), dx, dy};
      }
      return true;
    }
    // Slanted: half the pen's width across the line, split into its x and y parts, rounded;
    // the half on one side takes the extra pixel of an odd width.
    const double length = std::hypot(double(dx), double(dy));
    const double across_x = w * std::abs(double(dy)) / length;
    const double across_y = w * std::abs(double(dx)) / length;
    QPoint narrow(RoundAway(across_x / 2), RoundAway(across_y / 2));
    QPoint wide(RoundAway((across_x + 1) / 2), RoundAway((across_y + 1) / 2));
    if (dx < 0) {
      wide.ry() = -wide.y();
      narrow.ry() = -narrow.y();
    }
    if (dy < 0) {
      std::swap(narrow, wide);
      wide.rx() = -wide.x();
      narrow.rx() = -narrow.x();
    }
    QPoint corners[4] = {p1 + QPoint(-narrow.x(), narrow.y()), p1 + QPoint(wide.x(), -wide.y()),
                         p2 + QPoint(wide.x(), -wide.y()), p2 + QPoint(-narrow.x(), narrow.y())};
    if (square_1) {
      corners[0] -= QPoint(narrow.y(), narrow.x());
      corners[1] -= QPoint(narrow.y(), narrow.x());
    }
    if (square_2) {
      corners[2] += QPoint(wide.y(), wide.x());
      corners[3] += QPoint(wide.y(), wide.x());
    }
    Polygon({corners[0], corners[1], corners[2], corners[3]});
    face_1 = {corners[0], corners[1], dx, dy};
    face_2 = {corners[2], corners[3], dx, dy};
    return true;
  }

  const Pen& pen_;
  const int half_;
  const QRect rows_;
  PixelRuns runs_;
  const std::vector<QRect> dot_;
};
}  // namespace

std::optional<std::vector<QRect>> Stroke(std::span<const Figure> figures, const Pen& pen,
                                         const QRect& rows, std::int64_t most_pieces) {
  if (pen.width < 2) return std::nullopt;
  // What the pen adds near the rows asked for: each line's rows and a dot's at each point. A
  // mitred corner reaches up to the miter limit's half widths from its point.
  const int w = pen.width;
  const bool mitred = (pen.style & gdi::kPsJoinMask) == gdi::kPsJoinMiter;
  const int reach =
      w + 1 + (mitred ? int(std::ceil(std::clamp(pen.miter_limit, 1.0, 1e3) * w / 2)) : 0);
  std::int64_t pieces = 0;
  int top = rows.bottom() + 1;
  int bottom = rows.top() - 1;
  for (const wide_pen::Figure& figure : figures) {
    const std::size_t n = figure.points.size();
    for (std::size_t i = 0; i < n; ++i) {
      const QPoint& a = figure.points[i];
      const QPoint& b = figure.points[i + 1 < n ? i + 1 : (figure.closed ? 0 : i)];
      const int y_min = std::max(std::min(a.y(), b.y()) - reach, rows.top());
      const int y_max = std::min(std::max(a.y(), b.y()) + reach, rows.bottom());
      if (y_min > y_max) continue;
      top = std::min(top, y_min);
      bottom = std::max(bottom, y_max);
      pieces += (y_max - y_min + 1) + w;
      if (pieces > most_pieces) return std::nullopt;
    }
  }
  if (top > bottom) return std::vector<QRect>{};
  Layer layer(pen, rows, top, bottom);
  for (const wide_pen::Figure& figure : figures) layer.Figure(figure);
  return layer.Runs();
}

namespace {

// A wide pen is laid along the trace step by step while that adds no more than this many
// pieces of rows; a wider pen on a longer trace takes the ring between two ellipses instead.
constexpr std::int64_t kMostPenPieces = std::int64_t(1) << 21;

// The ring between the ellipse grown by half the pen and the ellipse `width` pixels smaller.
std::vector<QRect> TwoEllipseRing(const QRect& extent, int width, const QRect& rows) {
  std::vector<QRect> ring;
  const QRect outer = extent.adjusted(-(width / 2), -(width / 2), (width - 1) / 2, (width - 1) / 2);
  const QRect inner = outer.adjusted(width, width, -width, -width);
  const std::vector<QRect> outside = ellipse_pixels::Rasterise(outer, rows).inside;
  const std::vector<QRect> hole =
      inner.isEmpty() ? std::vector<QRect>{} : ellipse_pixels::Rasterise(inner, rows).inside;
  auto next_hole = hole.begin();
  for (const QRect& row : outside) {
    while (next_hole != hole.end() && next_hole->top() < row.top()) ++next_hole;
    if (next_hole == hole.end() || next_hole->top() != row.top()) {
      ring.push_back(row);
      continue;
    }
    if (next_hole->left() > row.left()) {
      ring.emplace_back(QPoint(row.left(), row.top()), QPoint(next_hole->left() - 1, row.top()));
    }
    if (next_hole->right() < row.right()) {
      ring.emplace_back(QPoint(next_hole->right() + 1, row.top()), QPoint(row.right(), row.top()));
    }
  }
  return ring;
}

}  // namespace

double EllipseWork(const QRect& extent, int width) {
  if (extent.isEmpty() || !ellipse_pixels::Traced(extent)) return 0;
  const std::int64_t points = ellipse_pixels::TracePoints(extent);
  return double(2 * points +
                (width > 1 ? std::min(points * (3 * std::int64_t(width) + 3), kMostPenPieces) : 0));
}

std::vector<QRect> EllipseRing(const QRect& extent, int width, std::uint32_t style,
                               const QRect& rows) {
  if (extent.isEmpty() || width < 1) return {};
  if (width == 1) return ellipse_pixels::Rasterise(extent, rows).outline;
  if (ellipse_pixels::Traced(extent)) {
    Figure figure{ellipse_pixels::Trace(extent.width(), extent.height()), true};
    for (QPoint& p : figure.points) p += extent.topLeft();
    if (std::optional<std::vector<QRect>> ring =
            Stroke(std::span(&figure, 1), Pen{width, style}, rows, kMostPenPieces)) {
      return *std::move(ring);
    }
  }
  return TwoEllipseRing(extent, width, rows);
}

}  // namespace wide_pen
