// The third-party metafiles: each loads with a sensible size and draws something; the corrupted
// ones never crash or hang. Prints the PSNR of each against its reference rendering and the
// median; set ZT_METAFILE_DUMP to a folder to get ours as PNG files beside theirs.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "measure/Psnr.h"
#include "picture/ByteSource.h"
#include "picture/PictureError.h"
#include "picture/metafile/Metafile.h"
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
  return raster.Region(QRect(0, 0, raster.Width(), raster.Height()));
}

// Files whose EMF records draw nothing: test-030 only selects stock objects, test-038 draws
// with EMF+ records alone, which the player leaves to the EMF records beside them.
bool DrawsNothing(const std::string& name) {
  return name == "test-030.emf" || name == "test-038.emf";
}

struct Row {
  std::string name;
  double psnr;
};

// Renders every file of `sub`, checks it, and compares it with `refs`/<file>.png where there
// is one. Returns the PSNR rows.
std::vector<Row> RunFolder(const fs::path& root, const std::string& sub, const std::string& refs,
                           const std::string& extension) {
  std::vector<Row> rows;
  const char* dump = std::getenv("ZT_METAFILE_DUMP");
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
    EXPECT_EQ(IsBlank(raster), DrawsNothing(name));
    if (dump != nullptr)
      ToImage(raster).save(QString::fromStdString(std::string(dump) + "/" + name + ".png"));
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
      rows.push_back({name, 0});
      continue;
    }
    std::printf("%-22s %5dx%-5d  %6.2f dB%s\n", name.c_str(), raster.Width(), raster.Height(),
                double(outcome.psnr), Omissions(stats).c_str());
    rows.push_back({name, double(outcome.psnr)});
  }
  return rows;
}

double Median(std::vector<Row> rows) {
  if (rows.empty()) return 0;
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.psnr < b.psnr; });
  const std::size_t n = rows.size();
  return n % 2 ? rows[n / 2].psnr : (rows[n / 2 - 1].psnr + rows[n / 2].psnr) / 2;
}

// The median PSNR against the references stays above what the player reached when these
// tests were written; single files may differ widely, since the references have faults of
// their own (they fit a WMF's drawing to the picture instead of mapping its window, and ignore
// the sign of an isotropic viewport), and text is rasterised by a different engine.
constexpr double kEmfMedianFloor = 17;
constexpr double kWmfMedianFloor = 9.5;

TEST(MetafileCorpus, EnhancedMetafilesLoadAndResembleTheirReferences) {
  ZT_REQUIRE_CORPUS(root, "libemf2svg");
  const std::vector<Row> rows = RunFolder(root, "emf", "ref", ".emf");
  const double median = Median(rows);
  std::printf("EMF: %zu compared, median %.2f dB\n", rows.size(), median);
  EXPECT_GE(median, kEmfMedianFloor);
}

TEST(MetafileCorpus, WindowsMetafilesLoadAndResembleTheirReferences) {
  ZT_REQUIRE_CORPUS(root, "libwmf");
  const std::vector<Row> rows = RunFolder(root, "examples", "ref", ".wmf");
  const double median = Median(rows);
  std::printf("WMF: %zu compared, median %.2f dB\n", rows.size(), median);
  EXPECT_GE(median, kWmfMedianFloor);
}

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
