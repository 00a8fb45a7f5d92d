#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "measure/PixelSource.h"
#include "picture/metafile/Gradients.h"

// What the metafile readers decode records into: one call per GDI operation, in the logical
// coordinates and with the values the file gives. Both formats meet here, so the device
// context that interprets these calls is written once. The constants are the GDI's own, as
// Microsoft's EMF and WMF documentation lists them.
namespace gdi {

// Map modes ([MS-WMF] 2.1.1.16 MapMode).
enum MapMode : int {
  kMmText = 1,
  kMmLoMetric = 2,
  kMmHiMetric = 3,
  kMmLoEnglish = 4,
  kMmHiEnglish = 5,
  kMmTwips = 6,
  kMmIsotropic = 7,
  kMmAnisotropic = 8,
};

// Background modes, polygon fill modes, arc directions.
inline constexpr int kTransparent = 1;
inline constexpr int kOpaque = 2;
inline constexpr int kAlternate = 1;
inline constexpr int kWinding = 2;
// Flood fill modes ([MS-WMF] 2.1.1.9 FloodFill).
inline constexpr int kFloodFillBorder = 0;
inline constexpr int kFloodFillSurface = 1;
inline constexpr int kCounterClockwise = 1;
inline constexpr int kClockwise = 2;

// Binary raster operations ([MS-WMF] 2.1.1.3).
inline constexpr int kR2Black = 1;
inline constexpr int kR2NotCopyPen = 4;
inline constexpr int kR2Not = 6;
inline constexpr int kR2XorPen = 7;
inline constexpr int kR2MaskPen = 9;
inline constexpr int kR2Nop = 11;
inline constexpr int kR2CopyPen = 13;
inline constexpr int kR2MergePen = 15;
inline constexpr int kR2White = 16;

// Text alignment flags ([MS-WMF] 2.1.2.3 TextAlignmentMode).
inline constexpr std::uint32_t kTaUpdateCp = 0x0001;
inline constexpr std::uint32_t kTaRight = 0x0002;
inline constexpr std::uint32_t kTaCenter = 0x0006;
inline constexpr std::uint32_t kTaHorizontalMask = 0x0006;
inline constexpr std::uint32_t kTaBottom = 0x0008;
inline constexpr std::uint32_t kTaBaseline = 0x0018;
inline constexpr std::uint32_t kTaVerticalMask = 0x0018;

// ExtTextOut options ([MS-WMF] 2.1.2.2 ExtTextOutOptions).
inline constexpr std::uint32_t kEtoOpaque = 0x0002;
inline constexpr std::uint32_t kEtoClipped = 0x0004;
inline constexpr std::uint32_t kEtoGlyphIndex = 0x0010;
inline constexpr std::uint32_t kEtoPdy = 0x2000;

// Region combination modes ([MS-EMF] 2.1.29 RegionMode).
enum RegionMode : int { kRgnAnd = 1, kRgnOr = 2, kRgnXor = 3, kRgnDiff = 4, kRgnCopy = 5 };

// World transform modification modes ([MS-EMF] 2.1.24 ModifyWorldTransformMode).
enum TransformMode : int {
  kMwtIdentity = 1,
  kMwtLeftMultiply = 2,
  kMwtRightMultiply = 3,
  kMwtSet = 4
};

// Pen styles ([MS-EMF] 2.1.25 PenStyle): the style in the low nibble, end caps, joins and the
// geometric flag above it.
inline constexpr std::uint32_t kPsSolid = 0;
inline constexpr std::uint32_t kPsDash = 1;
inline constexpr std::uint32_t kPsDot = 2;
inline constexpr std::uint32_t kPsDashDot = 3;
inline constexpr std::uint32_t kPsDashDotDot = 4;
inline constexpr std::uint32_t kPsNull = 5;
inline constexpr std::uint32_t kPsInsideFrame = 6;
inline constexpr std::uint32_t kPsStyleMask = 0x000F;
inline constexpr std::uint32_t kPsEndcapSquare = 0x0100;
inline constexpr std::uint32_t kPsEndcapFlat = 0x0200;
inline constexpr std::uint32_t kPsEndcapMask = 0x0F00;
inline constexpr std::uint32_t kPsJoinBevel = 0x1000;
inline constexpr std::uint32_t kPsJoinMiter = 0x2000;
inline constexpr std::uint32_t kPsJoinMask = 0xF000;
inline constexpr std::uint32_t kPsGeometric = 0x00010000;

// Brush styles and hatches ([MS-WMF] 2.1.1.4 BrushStyle, 2.1.1.12 HatchStyle).
inline constexpr std::uint32_t kBsSolid = 0;
inline constexpr std::uint32_t kBsNull = 1;
inline constexpr std::uint32_t kBsHatched = 2;
inline constexpr std::uint32_t kBsPattern = 3;
inline constexpr std::uint32_t kBsDibPattern = 5;
inline constexpr std::uint32_t kBsDibPatternPt = 6;

// Ternary raster operations used by the bitmap records ([MS-WMF] 2.1.1.31).
inline constexpr std::uint32_t kSrcCopy = 0x00CC0020;
inline constexpr std::uint32_t kSrcPaint = 0x00EE0086;
inline constexpr std::uint32_t kSrcAnd = 0x008800C6;
inline constexpr std::uint32_t kSrcInvert = 0x00660046;
inline constexpr std::uint32_t kNotSrcCopy = 0x00330008;
inline constexpr std::uint32_t kMergeCopy = 0x00C000CA;
inline constexpr std::uint32_t kPatCopy = 0x00F00021;
inline constexpr std::uint32_t kPatInvert = 0x005A0049;
inline constexpr std::uint32_t kDstInvert = 0x00550009;
inline constexpr std::uint32_t kBlackness = 0x00000042;
inline constexpr std::uint32_t kWhiteness = 0x00FF0062;
inline constexpr std::uint32_t kDstCopy = 0x00AA0029;

// Stock objects ([MS-EMF] 2.1.31 StockObject): an EMF selects them by index with the high bit.
inline constexpr std::uint32_t kStockFlag = 0x80000000;
enum StockObject : std::uint32_t {
  kWhiteBrush = 0,
  kLtGrayBrush = 1,
  kGrayBrush = 2,
  kDkGrayBrush = 3,
  kBlackBrush = 4,
  kNullBrush = 5,
  kWhitePen = 6,
  kBlackPen = 7,
  kNullPen = 8,
  kOemFixedFont = 10,
  kAnsiFixedFont = 11,
  kAnsiVarFont = 12,
  kSystemFont = 13,
  kDeviceDefaultFont = 14,
  kDefaultPalette = 15,
  kSystemFixedFont = 16,
  kDefaultGuiFont = 17,
  kDcBrush = 18,
  kDcPen = 19,
};

}  // namespace gdi

// A logical brush ([MS-EMF] 2.2.12 LogBrush), with the decoded bitmap of a pattern brush.
struct LogicalBrush {
  std::uint32_t style = gdi::kBsSolid;
  Colour colour = 0;
  std::uint32_t hatch = 0;
  std::shared_ptr<const QImage> pattern;
};

// A logical pen: LogPen, or LogPenEx ([MS-EMF] 2.2.19, 2.2.20).
struct LogicalPen {
  std::uint32_t style = gdi::kPsSolid;
  std::int32_t width = 0;  // logical units; 0 is one device pixel
  Colour colour = 0;
  std::vector<std::uint32_t> dashes;  // PS_USERSTYLE entries, in logical units
  // A geometric pen's hatched or pattern brush, which paints the area its strokes cover;
  // none: the pen's colour.
  std::optional<LogicalBrush> brush;
};

// A logical font ([MS-WMF] 2.2.1.2 Font, [MS-EMF] 2.2.13 LogFont).
struct LogicalFont {
  std::int32_t height = 0;  // < 0: character height, > 0: cell height, logical units
  std::int32_t width = 0;
  std::int32_t escapement = 0;  // tenths of a degree, counterclockwise
  std::int32_t orientation = 0;
  std::int32_t weight = 400;
  bool italic = false;
  bool underline = false;
  bool strike_out = false;
  std::uint8_t char_set = 0;
  std::uint8_t quality = 0;  // [MS-WMF] 2.1.1.10 FontQuality
  std::uint8_t pitch_and_family = 0;
  QString face;
};

// One text output: ExtTextOut or TextOut.
struct TextRun {
  QPoint reference;
  QString text;
  std::uint32_t options = 0;  // gdi::kEto*
  QRect rect;  // the ETO_OPAQUE / ETO_CLIPPED rectangle, logical, inclusive-exclusive
  std::vector<std::int32_t> dx;  // advances in logical units; with ETO_PDY, x and y pairs
};

// A bitmap drawn into a logical rectangle: the decoded image and the part of it to draw.
struct BitmapBlit {
  QRect dest;    // logical: x, y, width, height (an extent may be negative: mirrored)
  QRect source;  // pixels of `image`, top-down
  std::shared_ptr<const QImage> image;
  std::uint32_t rop = gdi::kSrcCopy;
  // TransparentBlt: source pixels of this colour are left out.
  std::optional<Colour> transparent;
  // AlphaBlend: the constant alpha, and whether `image` carries its own premultiplied alpha.
  std::optional<std::uint8_t> constant_alpha;
  bool source_alpha = false;
  // PlgBlt: the logical points the source's top-left, top-right and bottom-left corners go
  // to, in place of `dest`.
  std::optional<std::array<QPoint, 3>> parallelogram;
  // MaskBlt and PlgBlt: a black-and-white mask (white where its bits are 1) whose pixel at
  // `mask_origin` lies over the source's top-left pixel. With a mask, `rop` is a quaternary
  // raster operation: its third byte is the ternary operation's index where the mask is 1,
  // its fourth byte where it is 0 ([MS-EMF] 2.3.1.3).
  std::shared_ptr<const QImage> mask;
  QPoint mask_origin;
};

// How the region records draw their region ([MS-EMF] 2.3.5.10 EMR_FILLRGN, 2.3.5.11
// EMR_FRAMERGN, 2.3.5.13 EMR_INVERTRGN, 2.3.5.34 EMR_PAINTRGN).
enum class RegionPaint { kFill, kFrame, kInvert, kPaint };

// Every call does nothing unless an output overrides it, so an output that needs only some of
// them (the bounds of a drawing, say) stays short.
class MetafileOutput {
 public:
  virtual ~MetafileOutput() = default;

  // Mapping.
  virtual void SetMapMode(int /*mode*/) {}
  virtual void SetWindowOrg(QPoint /*origin*/) {}
  virtual void SetWindowExt(QSize /*extent*/) {}
  virtual void SetViewportOrg(QPoint /*origin*/) {}
  virtual void SetViewportExt(QSize /*extent*/) {}
  virtual void OffsetWindowOrg(QPoint /*delta*/) {}
  virtual void OffsetViewportOrg(QPoint /*delta*/) {}
  virtual void ScaleWindowExt(int /*xNum*/, int /*xDenom*/, int /*yNum*/, int /*yDenom*/) {}
  virtual void ScaleViewportExt(int /*xNum*/, int /*xDenom*/, int /*yNum*/, int /*yDenom*/) {}
  virtual void ModifyWorldTransform(const QTransform& /*transform*/, int /*mode*/) {}

  // State.
  virtual void SaveDc() {}
  virtual void RestoreDc(int /*which*/) {}
  virtual void SetBkMode(int /*mode*/) {}
  virtual void SetBkColour(Colour /*colour*/) {}
  virtual void SetTextColour(Colour /*colour*/) {}
  virtual void SetTextAlign(std::uint32_t /*align*/) {}
  virtual void SetTextCharExtra(int /*extra*/) {}
  virtual void SetPolyFillMode(int /*mode*/) {}
  virtual void SetRop2(int /*rop*/) {}
  virtual void SetArcDirection(int /*direction*/) {}
  // The origin of brush patterns, in device units ([MS-EMF] 2.3.11.12 EMR_SETBRUSHORGEX).
  virtual void SetBrushOrg(QPoint /*origin*/) {}
  virtual void MoveTo(QPoint /*point*/) {}

  // Objects: created into a slot of the object table, selected and deleted by slot; an EMF's
  // stock objects are selected by gdi::kStockFlag | index.
  virtual void CreatePen(std::uint32_t /*slot*/, const LogicalPen& /*pen*/) {}
  virtual void CreateBrush(std::uint32_t /*slot*/, const LogicalBrush& /*brush*/) {}
  virtual void CreateFont(std::uint32_t /*slot*/, const LogicalFont& /*font*/) {}
  virtual void CreatePalette(std::uint32_t /*slot*/) {}
  virtual void CreateRegion(std::uint32_t /*slot*/, const std::vector<QRect>& /*rects*/) {}
  virtual void SelectObject(std::uint32_t /*slot*/) {}
  virtual void DeleteObject(std::uint32_t /*slot*/) {}

  // Drawing.
  virtual void LineTo(QPoint /*point*/) {}
  virtual void Polyline(const std::vector<QPoint>& /*points*/) {}
  virtual void PolylineTo(const std::vector<QPoint>& /*points*/) {}
  virtual void Polygon(const std::vector<QPoint>& /*points*/) {}
  virtual void PolyPolygon(const std::vector<std::vector<QPoint>>& /*polygons*/) {}
  virtual void PolyPolyline(const std::vector<std::vector<QPoint>>& /*lines*/) {}
  virtual void PolyBezier(const std::vector<QPoint>& /*points*/) {}
  virtual void PolyBezierTo(const std::vector<QPoint>& /*points*/) {}
  virtual void Rectangle(const QRect& box) = 0;  // box: left, top to right, bottom as given
  virtual void RoundRect(const QRect& /*box*/, QSize /*corner*/) {}
  virtual void Ellipse(const QRect& /*box*/) {}
  virtual void Arc(const QRect& /*box*/, QPoint /*start*/, QPoint /*end*/) {}
  virtual void ArcTo(const QRect& /*box*/, QPoint /*start*/, QPoint /*end*/) {}
  virtual void Chord(const QRect& /*box*/, QPoint /*start*/, QPoint /*end*/) {}
  virtual void Pie(const QRect& /*box*/, QPoint /*start*/, QPoint /*end*/) {}
  virtual void SetPixel(QPoint /*point*/, Colour /*colour*/) {}
  // Fills with the current brush the pixels joined to `start` that are not of `colour`
  // (kFloodFillBorder) or that are of it (kFloodFillSurface).
  virtual void ExtFloodFill(QPoint /*start*/, Colour /*colour*/, int /*mode*/) {}
  // The region object in `region_slot` (logical units), painted as DrawRegion paints.
  virtual void DrawRegionObject(std::uint32_t /*region_slot*/, RegionPaint /*how*/,
                                std::uint32_t /*brush_slot*/, QSize /*frame*/) {}
  // A region given as rectangles in device units (an EMF's reference device, as for
  // SelectClipRegion): filled with the brush in `brush_slot` (kFill), framed with it `frame`
  // logical units wide and high (kFrame), inverted (kInvert) or filled with the current brush
  // (kPaint).
  virtual void DrawRegion(const std::vector<QRect>& /*rects*/, RegionPaint /*how*/,
                          std::uint32_t /*brush_slot*/, QSize /*frame*/) {}

  // Paths.
  virtual void BeginPath() {}
  virtual void EndPath() {}
  virtual void CloseFigure() {}
  virtual void AbortPath() {}
  virtual void FillPath() {}
  virtual void StrokePath() {}
  virtual void StrokeAndFillPath() {}
  virtual void SelectClipPath(int /*mode*/) {}

  // Clipping. Regions of SelectClipRegion are in device units (an EMF's reference device);
  // an empty list with kRgnCopy restores the default clip.
  virtual void IntersectClipRect(const QRect& /*box*/) {}
  virtual void ExcludeClipRect(const QRect& /*box*/) {}
  virtual void SelectClipRegion(const std::vector<QRect>& /*rects*/, int /*mode*/) {}
  virtual void SelectClipRegionObject(std::uint32_t /*slot*/) {}
  virtual void OffsetClipRegion(QPoint /*delta*/) {}
  virtual void SetMetaRegion() {}

  // Text and bitmaps.
  virtual void TextOut(const TextRun& /*text*/) {}
  virtual void DrawBitmap(const BitmapBlit& /*bitmap*/) {}
  virtual void PatBlt(const QRect& /*dest*/, std::uint32_t /*rop*/) {}
  virtual void GradientFill(const std::vector<gradients::Vertex>& /*vertices*/,
                            const std::vector<gradients::Shape>& /*shapes*/,
                            std::uint32_t /*mode*/) {}

  // Work a reader is about to do for a record before it can make its call: decoding the
  // bitmap of `work` pixels inside it. False when that can't be paid for; the reader then
  // skips the record.
  virtual bool Afford(double /*work*/) { return true; }
};
