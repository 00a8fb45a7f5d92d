// The third-party metafiles: each loads with a sensible size and draws something; the corrupted
// ones never crash or hang. Prints the PSNR of each against its reference rendering and the
// median; set ZT_METAFILE_DUMP to a folder to get ours as PNG files beside theirs.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "measure/Psnr.h"
#include "picture/ByteSource.h"
#include "picture/PictureError.h"
#include "picture/metafile/Metafile.h"
#include "picture/qt/RasterImage.h"
#include "testutils/Corpora.h"

namespace {

namespace fs = std::filesystem;

// A reference PNG as a picture for the measurement.
class ImageSource final : public PixelSource {
 public:
  explicit ImageSource(const QImage& image) : image_(image.convertToFormat(QImage::Format_RGB32)) {}
  int Width() const override { return image_.width(); }
  int Height() const override { return image_.height(); }
  Colour PixelAt(int x, int y) const override {
    const QRgb c = image_.pixel(x, y);
    return MakeColour(qRed(c), qGreen(c), qBlue(c));
  }

 private:
  QImage image_;
};

// The luma of a picture, smoothed by a Gaussian of sigma 1.5 pixels (radius 6, edges mirrored
// about the border pixel's outer side): a comparison of two smoothed pictures forgives a
// pixel's difference in placement and in glyph rasterisation, not a missing fill or lost text.
std::vector<double> BlurredLuma(const PixelSource& picture) {
  const int w = picture.Width();
  const int h = picture.Height();
  constexpr int kRadius = 6;
  constexpr double kSigma = 1.5;
  double kernel[2 * kRadius + 1];
  double sum = 0;
  for (int i = -kRadius; i <= kRadius; ++i) {
    kernel[i + kRadius] = std::exp(-0.5 * i * i / (kSigma * kSigma));
    sum += kernel[i + kRadius];
  }
  for (double& k : kernel) k /= sum;
  auto mirror = [](int i, int n) {
    while (i < 0 || i >= n) i = i < 0 ? -i - 1 : 2 * n - i - 1;
    return i;
  };
  std::vector<double> luma(std::size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Colour c = picture.PixelAt(x, y);
      luma[std::size_t(y) * w + x] =
          0.3 * (c & 0xFF) + 0.59 * ((c >> 8) & 0xFF) + 0.11 * ((c >> 16) & 0xFF);
    }
  }
  std::vector<double> rows(luma.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double v = 0;
      for (int i = -kRadius; i <= kRadius; ++i)
        v += kernel[i + kRadius] * luma[std::size_t(y) * w + mirror(x + i, w)];
      rows[std::size_t(y) * w + x] = v;
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double v = 0;
      for (int i = -kRadius; i <= kRadius; ++i)
        v += kernel[i + kRadius] * rows[std::size_t(mirror(y + i, h)) * w + x];
      luma[std::size_t(y) * w + x] = v;
    }
  }
  return luma;
}

double BlurredPsnr(const PixelSource& a, const PixelSource& b) {
  const std::vector<double> la = BlurredLuma(a);
  const std::vector<double> lb = BlurredLuma(b);
  double sse = 0;
  for (std::size_t i = 0; i < la.size(); ++i) sse += (la[i] - lb[i]) * (la[i] - lb[i]);
  if (sse <= 1) return 100;
  return 10 * std::log10(255.0 * 255.0 * double(la.size()) / sse);
}

std::vector<fs::path> FilesIn(const fs::path& dir, const std::string& extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == extension) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

Raster Render(const fs::path& path, PlaybackStats* stats = nullptr) {
  const FileSource file(path.string());
  return path.extension() == ".emf" ? RenderEmf(file, ReadLimits{}, stats)
                                    : RenderWmf(file, ReadLimits{}, stats);
}

// What playback left out of a file, when it left anything out.
std::string Omissions(const PlaybackStats& stats) {
  std::string text;
  auto add = [&](std::uint64_t count, const char* what) {
    if (count != 0) text += "  " + std::to_string(count) + " " + what;
  };
  add(stats.short_records, "short records");
  add(stats.refused_bitmaps, "bitmaps refused");
  add(stats.over_budget, "over budget");
  if (stats.cut_short) text += "  cut short";
  return text;
}

bool IsBlank(const Raster& raster) {
  for (int y = 0; y < raster.Height(); ++y) {
    for (int x = 0; x < raster.Width(); ++x) {
      if ((raster.PixelAt(x, y) & 0xFFFFFF) != 0xFFFFFF) return false;
    }
  }
  return true;
}

QImage ToImage(const Raster& raster) {
  return RasterRegion(raster, QRect(0, 0, raster.Width(), raster.Height()));
}

// Files whose EMF records draw nothing: test-030 only selects stock objects, test-038 draws
// with EMF+ records alone, which the player leaves to the EMF records beside them.
bool DrawsNothing(const std::string& name) {
  return name == "test-030.emf" || name == "test-038.emf";
}

struct Row {
  std::string name;
  double psnr;
  double blurred;
};

// Renders every file of `sub`, checks it, and compares it with `refs`/<file>.png where there
// is one. Returns the PSNR rows. With ZT_METAFILE_DUMP set, saves ours as <dump>/<sub>/<file>.png.
std::vector<Row> RunFolder(const fs::path& root, const std::string& sub, const std::string& refs,
                           const std::string& extension) {
  std::vector<Row> rows;
  const char* dump = std::getenv("ZT_METAFILE_DUMP");
  if (dump != nullptr) fs::create_directories(fs::path(dump) / sub);
  for (const fs::path& path : FilesIn(root / sub, extension)) {
    SCOPED_TRACE(path.string());
    Raster raster;
    PlaybackStats stats;
    try {
      raster = Render(path, &stats);
    } catch (const PictureError& error) {
      // A frame of more pixels than a picture may hold is refused for its memory, not its
      // content.
      const std::optional<QSize> size = ProbeEmfSize(FileSource(path.string()));
      const bool too_large = size && std::uint64_t(size->width()) * std::uint64_t(size->height()) >
                                         ReadLimits{}.max_metafile_pixels;
      if (too_large && std::string(error.what()) == picture_messages::kOutOfMemory) {
        std::printf("%-22s %5dx%-5d  refused: %s\n", path.filename().c_str(), size->width(),
                    size->height(), error.what());
      } else {
        ADD_FAILURE() << "rejected: " << error.what();
      }
      continue;
    }
    EXPECT_GT(raster.Width(), 0);
    EXPECT_GT(raster.Height(), 0);
    const std::string name = path.filename().string();
    // A copy without glyphs may be left blank by its text alone.
    if (sub.find("notext") == std::string::npos) {
      EXPECT_EQ(IsBlank(raster), DrawsNothing(name));
    }
    if (dump != nullptr)
      ToImage(raster).save(
          QString::fromStdString((fs::path(dump) / sub / (name + ".png")).string()));
    const QImage reference(QString::fromStdString((root / refs / (name + ".png")).string()));
    if (reference.isNull()) {
      std::printf("%-22s %5dx%-5d  (no reference)\n", name.c_str(), raster.Width(),
                  raster.Height());
      continue;
    }
    const ImageSource theirs(reference);
    const PsnrOutcome outcome = MeasurePsnr(theirs, raster);
    if (outcome.kind != PsnrOutcome::Measured) {
      std::printf("%-22s %5dx%-5d  size differs from reference %dx%d\n", name.c_str(),
                  raster.Width(), raster.Height(), reference.width(), reference.height());
      rows.push_back({name, 0, 0});
      continue;
    }
    const double blurred = BlurredPsnr(theirs, raster);
    std::printf("%-22s %5dx%-5d  %6.2f dB  blurred %6.2f dB%s\n", name.c_str(), raster.Width(),
                raster.Height(), double(outcome.psnr), blurred, Omissions(stats).c_str());
    rows.push_back({name, double(outcome.psnr), blurred});
  }
  return rows;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Medians {
  double raw;
  double blurred;
};

Medians MediansOf(const std::vector<Row>& rows, const char* label) {
  std::vector<double> raw;
  std::vector<double> blurred;
  for (const Row& row : rows) {
    raw.push_back(row.psnr);
    blurred.push_back(row.blurred);
  }
  const Medians m{Median(raw), Median(blurred)};
  std::printf("%s: %zu compared, median %.2f dB, blurred %.2f dB\n", label, rows.size(), m.raw,
              m.blurred);
  return m;
}

// The medians against the references stay just under what the player reached when these
// floors were last raised; single files may differ widely, since the references have faults of
// their own (no Symbol or dingbat faces, fonts chosen by pitch alone), and text is rasterised
// by a different engine. The copies without glyphs measure everything but text.
struct Floors {
  double raw;
  double blurred;
};

// One corpus folder rendered and compared with its reference folder, and the medians it must
// keep reaching.
struct CorpusFolder {
  const char* test_name;
  const char* corpus;  // under the corpora folder
  const char* files;   // under `corpus`
  const char* refs;    // under `corpus`
  const char* extension;
  const char* label;
  Floors floor;
};

const CorpusFolder kCorpusFolders[] = {
    {"EnhancedMetafiles", "libemf2svg", "emf", "ref", ".emf", "EMF", {23.3, 40.0}},
    {"EnhancedMetafilesWithoutGlyphs",
     "libemf2svg",
     "emf-notext",
     "ref-notext",
     ".emf",
     "EMF without glyphs",
     {99.9, 99.9}},
    {"WindowsMetafiles", "libwmf", "examples", "ref", ".wmf", "WMF", {24.9, 35.3}},
    {"WindowsMetafilesWithoutGlyphs",
     "libwmf",
     "examples-notext",
     "ref-notext",
     ".wmf",
     "WMF without glyphs",
     {99.9, 99.9}},
};

class MetafileCorpusFolder : public ::testing::TestWithParam<CorpusFolder> {};

TEST_P(MetafileCorpusFolder, LoadsAndResemblesItsReferences) {
  const CorpusFolder& c = GetParam();
  ZT_REQUIRE_CORPUS(root, c.corpus);
  const Medians m = MediansOf(RunFolder(root, c.files, c.refs, c.extension), c.label);
  EXPECT_GE(m.raw, c.floor.raw);
  EXPECT_GE(m.blurred, c.floor.blurred);
}

INSTANTIATE_TEST_SUITE_P(Corpora, MetafileCorpusFolder, ::testing::ValuesIn(kCorpusFolders),
                         [](const ::testing::TestParamInfo<CorpusFolder>& info) {
                           return std::string(info.param.test_name);
                         });

TEST(MetafileCorpus, CorruptedMetafilesAreRejectedOrDrawn) {
  ZT_REQUIRE_CORPUS(root, "libemf2svg/emf-corrupted");
  for (const fs::path& path : FilesIn(root, ".emf")) {
    SCOPED_TRACE(path.string());
    try {
      const Raster raster = Render(path);
      EXPECT_GT(raster.Width(), 0);
    } catch (const PictureError& error) {
      EXPECT_STREQ(error.what(), picture_messages::kMetafileNotValid);
    }
  }
}

}  // namespace
