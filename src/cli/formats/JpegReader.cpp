// JPEG through libjpeg-turbo. Its errors end in a longjmp out of the library, so the frames
// that call it hold no object with a destructor; the raster is made between two such calls.
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "cli/formats/LibraryReaders.h"
#include "picture/PictureError.h"
#include "picture/dib/Dib.h"

namespace {

struct ErrorManager {
  jpeg_error_mgr library;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

void Quiet(j_common_ptr, int) {}  // warnings of a damaged but readable file are not output

// Reads the header; false with the message on failure.
bool ReadHeader(jpeg_decompress_struct* info, ErrorManager* errors) {
  if (setjmp(errors->jump)) return false;
  jpeg_read_header(info, TRUE);
  if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK) {
    std::snprintf(errors->message, sizeof errors->message, "CMYK is not read");
    return false;
  }
  info->out_color_space = JCS_EXT_BGR;  // the raster's own order, grey expanded
  jpeg_calc_output_dimensions(info);
  return true;
}

// Decodes every scanline into rows[]; false with the message on failure.
bool ReadRows(jpeg_decompress_struct* info, ErrorManager* errors, std::uint8_t** rows) {
  if (setjmp(errors->jump)) return false;
  jpeg_start_decompress(info);
  while (info->output_scanline < info->output_height) {
    jpeg_read_scanlines(info, rows + info->output_scanline, 1);
  }
  jpeg_finish_decompress(info);
  return true;
}

}  // namespace

Raster ReadJpeg(const ByteSource& file, const ReadLimits& limits) {
  // The compressed stream is held whole: it is a fraction of the raster's size.
  if (file.Size() > limits.max_raster_bytes) {
    throw PictureError(PictureFailure::OutOfMemory, picture_messages::kOutOfMemory);
  }
  std::vector<std::uint8_t> bytes(std::size_t(file.Size()));
  if (!file.ReadAt(0, bytes.data(), bytes.size()) || bytes.empty()) {
    throw PictureError(PictureFailure::NotValid, "JPEG image is not valid: truncated");
  }
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.library);
  errors.library.error_exit = ErrorExit;
  errors.library.emit_message = Quiet;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  const auto fail = [&]() {
    const std::string message = errors.message;
    jpeg_destroy_decompress(&info);
    throw PictureError(PictureFailure::NotValid, "JPEG image is not valid: " + message);
  };
  if (!ReadHeader(&info, &errors)) fail();
  Raster raster;
  std::vector<std::uint8_t*> rows;
  try {
    raster =
        CreateRaster(int(info.output_width), int(info.output_height), RasterFormat::Bgr24, limits);
    rows.resize(info.output_height);
  } catch (...) {
    jpeg_destroy_decompress(&info);
    throw;
  }
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = raster.Row(int(y));
  if (!ReadRows(&info, &errors, rows.data())) fail();
  jpeg_destroy_decompress(&info);
  return raster;
}
