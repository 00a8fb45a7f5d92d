#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "measure/PixelSource.h"

// The words the record readers and the device both speak: the GDI's constants, as Microsoft's
// EMF and WMF documentation lists them, and the logical objects and operations a record
// decodes into. Every GDI constant the player uses is here, once.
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
// EMF's own ExtTextOut options ([MS-EMF] 2.1.11 ExtTextOutOptions).
inline constexpr std::uint32_t kEtoNoRect = 0x0100;
inline constexpr std::uint32_t kEtoSmallChars = 0x0200;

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
inline constexpr std::uint32_t kPsUserStyle = 7;
inline constexpr std::uint32_t kPsAlternate = 8;
inline constexpr std::uint32_t kPsStyleMask = 0x000F;
inline constexpr std::uint32_t kPsEndcapSquare = 0x0100;
inline constexpr std::uint32_t kPsEndcapFlat = 0x0200;
inline constexpr std::uint32_t kPsEndcapMask = 0x0F00;
inline constexpr std::uint32_t kPsJoinBevel = 0x1000;
inline constexpr std::uint32_t kPsJoinMiter = 0x2000;
inline constexpr std::uint32_t kPsJoinMask = 0xF000;
inline constexpr std::uint32_t kPsGeometric = 0x00010000;

// Brush styles ([MS-WMF] 2.1.1.4 BrushStyle).
inline constexpr std::uint32_t kBsSolid = 0;
inline constexpr std::uint32_t kBsNull = 1;
inline constexpr std::uint32_t kBsHatched = 2;
inline constexpr std::uint32_t kBsPattern = 3;
inline constexpr std::uint32_t kBsDibPattern = 5;
inline constexpr std::uint32_t kBsDibPatternPt = 6;

// Hatch styles ([MS-EMF] 2.1.17 HatchStyle): six line patterns, then six that fill solid: with
// the brush's colour, the text colour or the background colour (a dithered colour is the
// colour itself on a true colour device).
inline constexpr std::uint32_t kHsHorizontal = 0;
inline constexpr std::uint32_t kHsVertical = 1;
inline constexpr std::uint32_t kHsFDiagonal = 2;
inline constexpr std::uint32_t kHsBDiagonal = 3;
inline constexpr std::uint32_t kHsCross = 4;
inline constexpr std::uint32_t kHsDiagCross = 5;
inline constexpr std::uint32_t kHsSolidClr = 6;
inline constexpr std::uint32_t kHsDitheredClr = 7;
inline constexpr std::uint32_t kHsSolidTextClr = 8;
inline constexpr std::uint32_t kHsDitheredTextClr = 9;
inline constexpr std::uint32_t kHsSolidBkClr = 10;
inline constexpr std::uint32_t kHsDitheredBkClr = 11;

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

// A DIB's colour table holds RGB colours ([MS-WMF] 2.1.1.6 ColorUsage DIB_RGB_COLORS).
inline constexpr std::uint32_t kDibRgbColors = 0;

// AlphaBlend's source carries its own alpha (AC_SRC_ALPHA in the BLENDFUNCTION of [MS-EMF]
// 2.3.1.1 EMR_ALPHABLEND).
inline constexpr std::uint8_t kAcSrcAlpha = 0x01;

// Point types of a PolyDraw record ([MS-EMF] 2.1.26 Point Enumeration).
inline constexpr std::uint8_t kPtCloseFigure = 0x01;
inline constexpr std::uint8_t kPtLineTo = 0x02;
inline constexpr std::uint8_t kPtBezierTo = 0x04;
inline constexpr std::uint8_t kPtMoveTo = 0x06;

// The index of a ternary raster operation: its third byte, the truth table the operation
// applies (SRCCOPY 0xCC, PATCOPY 0xF0, DSTINVERT 0x55; raster_ops::Rop3 evaluates it).
constexpr std::uint8_t Rop3Index(std::uint32_t rop) { return std::uint8_t(rop >> 16); }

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

// Font qualities ([MS-WMF] 2.1.1.10 FontQuality), as far as the text's smoothing depends on
// them.
inline constexpr std::uint8_t kNonAntialiasedQuality = 3;
inline constexpr std::uint8_t kAntialiasedQuality = 4;
inline constexpr std::uint8_t kClearTypeNaturalQuality = 6;

// LogFont character sets ([MS-WMF] 2.1.1.5 CharacterSet).
inline constexpr std::uint8_t kAnsiCharset = 0;
inline constexpr std::uint8_t kDefaultCharset = 1;
inline constexpr std::uint8_t kSymbolCharset = 2;
inline constexpr std::uint8_t kMacCharset = 77;
inline constexpr std::uint8_t kShiftJisCharset = 128;
inline constexpr std::uint8_t kHangulCharset = 129;
inline constexpr std::uint8_t kJohabCharset = 130;
inline constexpr std::uint8_t kGb2312Charset = 134;
inline constexpr std::uint8_t kChineseBig5Charset = 136;
inline constexpr std::uint8_t kGreekCharset = 161;
inline constexpr std::uint8_t kTurkishCharset = 162;
inline constexpr std::uint8_t kVietnameseCharset = 163;
inline constexpr std::uint8_t kHebrewCharset = 177;
inline constexpr std::uint8_t kArabicCharset = 178;
inline constexpr std::uint8_t kBalticCharset = 186;
inline constexpr std::uint8_t kRussianCharset = 204;
inline constexpr std::uint8_t kThaiCharset = 222;
inline constexpr std::uint8_t kEastEuropeCharset = 238;
inline constexpr std::uint8_t kOemCharset = 255;

// Gradient fill modes ([MS-EMF] 2.1.15 GradientFill).
inline constexpr std::uint32_t kGradientFillRectH = 0;
inline constexpr std::uint32_t kGradientFillRectV = 1;
inline constexpr std::uint32_t kGradientFillTriangle = 2;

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

// EMR_GRADIENTFILL's vertices and shapes ([MS-EMF] 2.3.5.12): rectangles shaded from one
// corner's colour to the other's across or down, or triangles shaded between their three
// corners' colours. [MS-EMF] 2.2.26 TriVertex: a logical point and 16-bit colour channels.
struct GradientVertex {
  QPoint point;
  std::uint16_t red = 0;
  std::uint16_t green = 0;
  std::uint16_t blue = 0;
};

// Indices into the vertices: two for a rectangle (upper left, lower right), three for a
// triangle.
using GradientShape = std::array<std::uint32_t, 3>;
