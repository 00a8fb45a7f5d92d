// The command line's format table: every format is told by its own first bytes, as its
// documentation gives them, and by no other row, so that the table's order decides nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/formats/ContentFormat.h"

namespace {

struct Head {
  const char* what;
  std::string bytes;
  ContentFormat format;  // Unknown: no row may accept it
};

void PrintTo(const Head& head, std::ostream* os) { *os << head.what; }

std::string Bytes(const char* text, std::size_t size) { return std::string(text, size); }

// An EMF header record: type 1, then the " EMF" signature at offset 40 when `signed_header`.
std::string EmfHead(bool signed_header, std::size_t size = 44) {
  std::string head =
      Bytes("\1\0\0\0", 4) + std::string(36, '\0') + (signed_header ? " EMF" : "XEMF");
  return head.substr(0, size);
}

class Heads : public testing::TestWithParam<Head> {};

TEST_P(Heads, AreToldByOneRowAtMost) {
  const Head& head = GetParam();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(head.bytes.data());
  std::vector<ContentFormat> accepting;
  for (const ContentFormatRow& row : ContentFormats()) {
    if (row.magic(bytes, head.bytes.size())) accepting.push_back(row.format);
  }
  if (head.format == ContentFormat::Unknown) {
    EXPECT_TRUE(accepting.empty());
  } else {
    EXPECT_EQ(accepting, std::vector<ContentFormat>{head.format});
  }
  EXPECT_EQ(SniffFormat(bytes, head.bytes.size()), head.format);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Heads,
    testing::Values(Head{"Bmp", Bytes("BM\x36\0\0\0", 6), ContentFormat::Bmp},
                    Head{"Ico", Bytes("\0\0\1\0\1\0", 6), ContentFormat::Ico},
                    Head{"Emf", EmfHead(true), ContentFormat::Emf},
                    Head{"PlaceableWmf", "\xD7\xCD\xC6\x9A", ContentFormat::Wmf},
                    Head{"MemoryWmf", Bytes("\1\0\x09\0\0\3", 6), ContentFormat::Wmf},
                    Head{"DiskWmfVersion1", Bytes("\2\0\x09\0\0\1", 6), ContentFormat::Wmf},
                    Head{"Png", "\x89PNG\r\n\x1a\n", ContentFormat::Png},
                    Head{"Jpeg", "\xFF\xD8\xFF\xE0", ContentFormat::Jpeg},
                    Head{"TiffLittleEndian", Bytes("II*\0", 4), ContentFormat::Tiff},
                    Head{"TiffBigEndian", Bytes("MM\0*", 4), ContentFormat::Tiff},
                    Head{"BigTiffLittleEndian", Bytes("II+\0", 4), ContentFormat::Tiff},
                    Head{"BigTiffBigEndian", Bytes("MM\0+", 4), ContentFormat::Tiff},
                    Head{"Webp", Bytes("RIFF\x24\0\0\0WEBPVP8 ", 16), ContentFormat::Webp},
                    Head{"PlainPbm", "P1\n", ContentFormat::Netpbm},
                    Head{"RawPpm", "P6\n", ContentFormat::Netpbm},
                    Head{"Pam", "P7\n", ContentFormat::Netpbm},
                    Head{"Y4m", "YUV4MPEG2 W4 H2\n", ContentFormat::Y4m},
                    // Near misses.
                    Head{"Empty", "", ContentFormat::Unknown},
                    Head{"NetpbmNumberZero", "P0\n", ContentFormat::Unknown},
                    Head{"NetpbmNumberEight", "P8\n", ContentFormat::Unknown},
                    Head{"RiffWave", Bytes("RIFF\x24\0\0\0WAVEfmt ", 16), ContentFormat::Unknown},
                    Head{"Cursor", Bytes("\0\0\2\0\1\0", 6), ContentFormat::Unknown},
                    Head{"EmfWithoutSignature", EmfHead(false), ContentFormat::Unknown},
                    Head{"EmfCutBeforeSignatureEnds", EmfHead(true, 43), ContentFormat::Unknown},
                    Head{"WmfOfEightWords", Bytes("\1\0\x08\0\0\3", 6), ContentFormat::Unknown},
                    Head{"WmfOfVersion2", Bytes("\1\0\x09\0\0\2", 6), ContentFormat::Unknown},
                    Head{"PngCutShort", "\x89PNG\r\n\x1a", ContentFormat::Unknown},
                    Head{"TiffOfMixedOrder", Bytes("MM*\0", 4), ContentFormat::Unknown},
                    Head{"Y4mMagicWithoutItsSpace", "YUV4MPEG2\n", ContentFormat::Unknown},
                    Head{"RawFramesStartingWithY", "YUV4MPEGX", ContentFormat::Unknown}),
    [](const testing::TestParamInfo<Head>& info) { return std::string(info.param.what); });

}  // namespace
