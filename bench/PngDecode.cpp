// The floor for measuring two PNGs: libspng alone decoding each file named on the command line
// to 8-bit RGBA (16 bits for 16-bit files), as zento-psnr's reader asks it to, row by row.
#include <spng.h>

#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  unsigned long checksum = 0;
  for (int i = 1; i < argc; ++i) {
    std::FILE* file = std::fopen(argv[i], "rb");
    if (file == nullptr) return 1;
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_file(ctx, file);
    spng_ihdr ihdr{};
    if (spng_get_ihdr(ctx, &ihdr) != 0) return 1;
    const int format = ihdr.bit_depth == 16 ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
    std::size_t size = 0;
    spng_decoded_image_size(ctx, format, &size);
    std::vector<unsigned char> row(size / ihdr.height);
    spng_decode_image(ctx, nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
    for (std::uint32_t y = 0; y < ihdr.height; ++y) {
      spng_decode_row(ctx, row.data(), row.size());
      checksum += row[y % row.size()];
    }
    spng_ctx_free(ctx);
    std::fclose(file);
  }
  std::printf("%lu\n", checksum);
  return 0;
}
