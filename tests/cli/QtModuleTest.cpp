// zento-psnr starts without Qt's libraries and loads the readers that need them (metafiles,
// icons' PNG entries) from a module on first need; and it writes the decimal separator the
// window does without asking Qt for it.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLocale>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "cli/LocaleSeparator.h"
#include "testutils/BmpWriter.h"
#include "testutils/IconWriter.h"
#include "testutils/MetafileWriter.h"
#include "testutils/TempDir.h"

using namespace testutils;

namespace {

const std::string kProgram = ZT_PSNR_EXE;

Bytes PngOf(const QImage& image) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return Bytes(data.begin(), data.end());
}

// Files of every kind that matters here, in a folder of their own.
struct Files {
  TempDir dir;
  std::string bmp = dir.File("spot.bmp");
  std::string white_bmp = dir.File("white.bmp");
  std::string wmf = dir.File("white.wmf");
  // A 2 x 1 icon whose one entry is a PNG: opaque red, and blue at alpha 128, which over white
  // is (127, 127, 255); and the bitmap of exactly those colours.
  std::string png_icon = dir.File("png-entry.ico");
  std::string png_icon_flattened = dir.File("png-entry.bmp");
  std::string dib_icon = dir.File("dib-entry.ico");

  Files() {
    TestPicture spot(8, 4, MakeColour(255, 255, 255));
    spot.at(3, 2) = MakeColour(100, 100, 100);
    WriteBytes(bmp, EncodeBmp(spot, BmpLayout::Rgb24));
    WriteBytes(white_bmp,
               EncodeBmp(TestPicture(8, 4, MakeColour(255, 255, 255)), BmpLayout::Rgb24));
    WriteBytes(wmf, testing_metafile::WmfWriter(testing_metafile::Box(0, 0, 8, 4), 96).Bytes());

    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 0, 255, 128));
    WriteBytes(png_icon, IcoFile({{2, 1, PngOf(image)}}));
    TestPicture flattened(2, 1);
    flattened.at(0, 0) = MakeColour(255, 0, 0);
    flattened.at(1, 0) = MakeColour(127, 127, 255);
    WriteBytes(png_icon_flattened, EncodeBmp(flattened, BmpLayout::Rgb24));
    WriteBytes(dib_icon,
               IcoFile({{2, 1, IconDib(2, 1, 24, {}, {{0xFF0000, 0x7F7FFF}}, {{0, 0}})}}));
  }
};

// Whether a run loaded any of Qt's libraries, by the dynamic loader's own account of the files
// it opened (LD_DEBUG=files, written to standard error).
struct TracedRun {
  ProgramRun run;
  bool loaded_qt = false;
};

TracedRun RunTraced(const std::string& program, std::vector<std::string> args,
                    const std::string& stdin_text = {}) {
  ProgramSettings settings = WithArgs(std::move(args));
  settings.environment = {{"LD_DEBUG", std::string("files")}};
  settings.stdin_text = stdin_text;
  TracedRun traced{RunProgram(program, settings)};
  traced.loaded_qt = traced.run.err.find("file=libQt6") != std::string::npos;
  return traced;
}

struct StartCase {
  const char* name;
  std::vector<std::string> args;  // file names are members of Files: "bmp", "wmf", ...
  bool loads_qt;
  const char* out;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class Start : public testing::TestWithParam<StartCase> {};

TEST_P(Start, BringsInQtOnlyForAFileThatNeedsIt) {
  const StartCase& c = GetParam();
  Files files;
  const auto file = [&](const std::string& name) {
    if (name == "bmp") return files.bmp;
    if (name == "white_bmp") return files.white_bmp;
    if (name == "wmf") return files.wmf;
    if (name == "png_icon") return files.png_icon;
    if (name == "png_icon_flattened") return files.png_icon_flattened;
    if (name == "dib_icon") return files.dib_icon;
    return name;
  };
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(file(arg));
  const TracedRun traced = RunTraced(kProgram, args);
  ASSERT_EQ(traced.run.exit_code, 0) << traced.run.err;
  // The loader's trace shows a library it opened, so that a trace without Qt means something.
  ASSERT_NE(traced.run.err.find("file=libc.so"), std::string::npos) << traced.run.err;
  EXPECT_EQ(traced.loaded_qt, c.loads_qt);
  EXPECT_EQ(traced.run.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(
    ZentoPsnr, Start,
    testing::Values(
        StartCase{"version", {"--version"}, false, "zento-psnr " ZT_VERSION "\n" ZT_LICENCE "\n"},
        StartCase{"bitmaps", {"white_bmp", "bmp"}, false, "19.4\n"},
        StartCase{"icon_of_dibs", {"dib_icon", "png_icon_flattened"}, false, "100.0\n"},
        StartCase{"metafile", {"wmf", "bmp"}, true, "19.4\n"},
        StartCase{"icon_with_a_png_entry", {"png_icon", "png_icon_flattened"}, true, "100.0\n"}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// Under AddressSanitizer with leak detection on, as someone checking the tool would run it,
// the files that bring in Qt end clean given the project's suppressions (fuzz/lsan.supp): what
// fontconfig and Qt keep alive past exit is theirs. Qt's bookkeeping for the threads that decode
// a pair of icons' PNG entries is left behind only when the threads race one way, so the pair
// is measured a few times.
TEST(ZentoPsnr, EndsWithoutALeakReportGivenTheSuppressions) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "leaks are looked for only in the AddressSanitizer build";
#endif
  Files files;
  struct Case {
    std::string reference, distorted;
    int runs;
  };
  for (const Case& c : {Case{files.png_icon, files.png_icon, 6}, Case{files.wmf, files.bmp, 1}}) {
    for (int run = 0; run < c.runs; ++run) {
      ProgramSettings settings = WithArgs({c.reference, c.distorted});
      settings.environment = {
          {"ASAN_OPTIONS", std::string("detect_leaks=1")},
          {"LSAN_OPTIONS", std::string("print_suppressions=0:suppressions=" ZT_LSAN_SUPPRESSIONS)}};
      const ProgramRun result = RunProgram(kProgram, settings);
      EXPECT_EQ(result.exit_code, 0) << c.reference << ": " << result.err;
      EXPECT_EQ(result.err, "") << c.reference;
    }
  }
}

TEST(Start, ABatchOfBitmapsNeverLoadsQt) {
  Files files;
  const std::string list = files.white_bmp + "\t" + files.bmp + "\n" + files.dib_icon + "\t" +
                           files.png_icon_flattened + "\n";
  const TracedRun traced = RunTraced(kProgram, {"--pairs", "-"}, list);
  ASSERT_EQ(traced.run.exit_code, 0) << traced.run.err;
  EXPECT_FALSE(traced.loaded_qt);
  const TracedRun with_metafile =
      RunTraced(kProgram, {"--pairs", "-"}, list + files.wmf + "\t" + files.bmp + "\n");
  ASSERT_EQ(with_metafile.run.exit_code, 0) << with_metafile.run.err;
  EXPECT_TRUE(with_metafile.loaded_qt);
}

// The executable copied to a folder of its own, with the module beside it as installed
// (../lib/zento-tarnel/) or not at all.
struct CopiedProgram {
  TempDir dir;
  std::filesystem::path program = dir.Path() / "bin" / "zento-psnr";
  explicit CopiedProgram(bool with_module) {
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(kProgram, program);
    if (with_module) {
      const auto module_dir = dir.Path() / "lib" / "zento-tarnel";
      std::filesystem::create_directories(module_dir);
      std::filesystem::copy_file(ZT_QT_READERS_MODULE, module_dir / "zento-tarnel-qt-readers.so");
    }
  }
};

TEST(Module, IsFoundWhereItIsInstalled) {
  Files files;
  const CopiedProgram installed(true);
  const ProgramRun metafile = RunProgram(installed.program, WithArgs({files.wmf, files.bmp}));
  EXPECT_EQ(metafile.exit_code, 0) << metafile.err;
  EXPECT_EQ(metafile.out, "19.4\n");
  const ProgramRun icon =
      RunProgram(installed.program, WithArgs({files.png_icon, files.png_icon_flattened}));
  EXPECT_EQ(icon.exit_code, 0) << icon.err;
  EXPECT_EQ(icon.out, "100.0\n");
}

// Without the module, bitmaps are measured as ever, and a file that needs it is a file that
// can't be loaded: exit 3, naming the file and the module.
TEST(Module, MissingIsALoadFailureOfTheFileThatNeedsIt) {
  Files files;
  const CopiedProgram bare(false);
  const std::string module_path = (std::filesystem::canonical(bare.dir.Path()) / "lib" /
                                   "zento-tarnel" / "zento-tarnel-qt-readers.so")
                                      .string();
  const ProgramRun bitmaps = RunProgram(bare.program, WithArgs({files.white_bmp, files.bmp}));
  EXPECT_EQ(bitmaps.exit_code, 0) << bitmaps.err;
  EXPECT_EQ(bitmaps.out, "19.4\n");

  const ProgramRun metafile = RunProgram(bare.program, WithArgs({files.bmp, files.wmf}));
  EXPECT_EQ(metafile.exit_code, 3);
  EXPECT_EQ(metafile.out, "");
  EXPECT_EQ(metafile.err,
            files.wmf + ": Cannot load the readers that need Qt: " + module_path + " is missing\n");

  const ProgramRun icon =
      RunProgram(bare.program, WithArgs({"--json", files.png_icon_flattened, files.png_icon}));
  EXPECT_EQ(icon.exit_code, 3);
  EXPECT_EQ(icon.out, "{\"error\": \"" + files.png_icon +
                          ": Cannot load the readers that need Qt: " + module_path +
                          " is missing\", \"code\": 3}\n");

  const ProgramRun batch = RunProgram(bare.program, [&] {
    ProgramSettings settings = WithArgs({"--pairs", "-"});
    settings.stdin_text =
        files.white_bmp + "\t" + files.bmp + "\n" + files.wmf + "\t" + files.bmp + "\n";
    return settings;
  }());
  EXPECT_EQ(batch.exit_code, 3);
  EXPECT_NE(batch.out.find("\"psnr\": 19.37566942847233"), std::string::npos) << batch.out;
  EXPECT_NE(batch.out.find(files.wmf + ": Cannot load the readers that need Qt"), std::string::npos)
      << batch.out;
}

// The separator for every locale Qt knows, as Qt gives it, in the spellings an environment
// uses: with a code set, a modifier, a hyphen, in other case, the language alone, with a
// script; and names that are no locale's.
TEST(LocaleSeparator, IsQtsForEveryLocaleName) {
  std::vector<std::string> names = {"",      "C",          "POSIX",       "C.UTF-8", "xx_YY",
                                    "zz",    "en_ZZ",      "ru_US",       "de_US",   "iw_IL",
                                    "no_NO", "sr_Latn_RS", "sr_RS@latin", "1",       "_RU",
                                    "r",     "russian",    "ru__RU",      "ru_RU_",  "-"};
  const QList<QLocale> all =
      QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
  for (const QLocale& locale : all) {
    const std::string name = locale.name().toStdString();
    const std::string language = name.substr(0, name.find('_'));
    std::string hyphen = name;
    std::replace(hyphen.begin(), hyphen.end(), '_', '-');
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    std::string bcp47 = locale.bcp47Name().toStdString();
    names.insert(names.end(), {name, name + ".UTF-8", name + ".ISO-8859-1@euro", hyphen, upper,
                               language, bcp47});
  }
  for (const std::string& name : names) {
    EXPECT_EQ(DecimalSeparatorOf(name),
              QLocale(QString::fromStdString(name)).decimalPoint().toStdString())
        << '"' << name << '"';
  }
}

// Qt's system locale on Linux takes its numbers from LC_ALL, else LC_NUMERIC, else LANG.
TEST(LocaleSeparator, GoesByLcAllThenLcNumericThenLang) {
  struct Case {
    std::optional<std::string> all, numeric, lang;
    const char* separator;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, "."},
      {std::nullopt, std::nullopt, "ru_RU.UTF-8", ","},
      {std::nullopt, "ru_RU.UTF-8", "en_US.UTF-8", ","},
      {"en_US", "ru_RU", "ru_RU", "."},
      {"", "", "de_DE", ","},
      {"C", std::nullopt, "ru_RU", "."},
      {std::nullopt, "ru_RU", "C", ","},
      {std::nullopt, std::nullopt, "ar_EG", "\xD9\xAB"},  // U+066B ARABIC DECIMAL SEPARATOR
  };
  const char* const variables[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i) {
    if (const char* value = std::getenv(variables[i])) saved[i] = value;
  }
  const auto set = [&](int i, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(variables[i], value->c_str(), 1);
    } else {
      ::unsetenv(variables[i]);
    }
  };
  for (const Case& c : cases) {
    set(0, c.all);
    set(1, c.numeric);
    set(2, c.lang);
    EXPECT_EQ(LocaleDecimalSeparator(), c.separator)
        << c.all.value_or("-") << " " << c.numeric.value_or("-") << " " << c.lang.value_or("-");
  }
  for (int i = 0; i < 3; ++i) set(i, saved[i]);
}

}  // namespace
