#pragma once

// PNG files written by libspng for the tests, from samples in PNG's own layout (16-bit ones in
// host order, as libspng takes them).

#include <spng.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "measure/PixelSource.h"

// A PNG written by libspng from samples in PNG's own layout (16-bit ones in host order).
inline std::vector<std::uint8_t> Png(int width, int height, int colour_type, int depth,
                                     const std::vector<std::uint8_t>& samples,
                                     const std::vector<Colour>& palette = {},
                                     const std::vector<std::uint8_t>& alphas = {},
                                     bool interlaced = false) {
  using Bytes = std::vector<std::uint8_t>;
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{std::uint32_t(width),
                 std::uint32_t(height),
                 std::uint8_t(depth),
                 std::uint8_t(colour_type),
                 0,
                 0,
                 std::uint8_t(interlaced ? 1 : 0)};
  spng_set_ihdr(ctx, &ihdr);
  if (!palette.empty()) {
    spng_plte plte{};
    plte.n_entries = std::uint32_t(palette.size());
    for (std::size_t i = 0; i < palette.size(); ++i) {
      plte.entries[i] = {std::uint8_t(palette[i]), std::uint8_t(palette[i] >> 8),
                         std::uint8_t(palette[i] >> 16), 255};
    }
    spng_set_plte(ctx, &plte);
  }
  if (!alphas.empty()) {
    spng_trns trns{};
    trns.n_type3_entries = std::uint32_t(alphas.size());
    std::memcpy(trns.type3_alpha, alphas.data(), alphas.size());
    spng_set_trns(ctx, &trns);
  }
  // An empty result tells the caller the library would not write it.
  if (spng_encode_image(ctx, samples.data(), samples.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) !=
      0) {
    spng_ctx_free(ctx);
    return {};
  }
  std::size_t size = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(ctx, &size, &error);
  Bytes bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
  std::free(buffer);
  spng_ctx_free(ctx);
  return bytes;
}

// 16-bit samples as bytes in host order.
inline std::vector<std::uint8_t> Words(std::initializer_list<std::uint16_t> words) {
  using Bytes = std::vector<std::uint8_t>;
  Bytes bytes(2 * words.size());
  std::memcpy(bytes.data(), std::data(words), bytes.size());
  return bytes;
}
