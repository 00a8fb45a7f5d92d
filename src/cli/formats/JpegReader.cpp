// JPEG through libjpeg-turbo. Its errors end in a longjmp out of the library, so the frames
// that call it hold no object with a destructor; the raster is made between two such calls.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
// After jpeglib.h: the warning codes its own sources use.
#include <jerror.h>

#include "cli/formats/LibraryReaders.h"
#include "cli/formats/RowStream.h"
#include "picture/MemoryBudget.h"
#include "picture/PictureError.h"
#include "picture/dib/Dib.h"

namespace {

struct ErrorManager {
  jpeg_error_mgr library;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// The library's warnings are not output. Those that say the image data is cut short or
// damaged (it would fill in what is missing and carry on) end the decoding as errors do: a
// picture is measured only when its data was read whole. Those about metadata (an ICC profile,
// a JFIF version) do not change a sample and are passed over.
void OnMessage(j_common_ptr info, int level) {
  if (level != -1) return;  // trace messages
  switch (info->err->msg_code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
      ErrorExit(info);
    default:
      break;
  }
}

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

// False when the file is too short for the picture its header declares. With Huffman coding
// every block of every component costs at least one bit in the first scan that holds it, so
// the file has at least an eighth of a byte for each block of its largest component. Arithmetic
// coding has no such floor and is not judged here.
bool LongEnough(const jpeg_decompress_struct& info, std::uint64_t file_size) {
  if (info.arith_code) return true;
  std::uint64_t blocks = 0;
  for (int i = 0; i < info.num_components; ++i) {
    const jpeg_component_info& c = info.comp_info[i];
    blocks = std::max(blocks, std::uint64_t(c.width_in_blocks) * c.height_in_blocks);
  }
  return file_size >= blocks / 8;
}

// A progressive file's coefficients are held whole by the library, 128 bytes a block, cleared
// when decompression starts. They are charged to the process's memory for as long as they
// live, as a raster is, so that a file whose blocks don't fit is refused as out of memory
// before the library claims them.
class CoefficientCharge {
 public:
  explicit CoefficientCharge(const jpeg_decompress_struct& info) {
    if (!info.progressive_mode) return;
    std::uint64_t bytes = 0;
    for (int i = 0; i < info.num_components; ++i) {
      const jpeg_component_info& c = info.comp_info[i];
      bytes += std::uint64_t(c.width_in_blocks + c.h_samp_factor) *
               (c.height_in_blocks + c.v_samp_factor) * DCTSIZE2 * sizeof(JCOEF);
    }
    if (!MemoryBudget::Process().Reserve(bytes)) {
      throw PictureError(PictureFailure::OutOfMemory, picture_messages::kOutOfMemory);
    }
    bytes_ = bytes;
  }
  ~CoefficientCharge() { MemoryBudget::Process().Return(bytes_); }
  CoefficientCharge(const CoefficientCharge&) = delete;
  CoefficientCharge& operator=(const CoefficientCharge&) = delete;

 private:
  std::uint64_t bytes_ = 0;
};

std::string TooShort(const jpeg_decompress_struct& info) {
  return "JPEG image is not valid: the file is too short for a picture of " +
         std::to_string(info.image_width) + " x " + std::to_string(info.image_height) + " pixels";
}

// The file fed to the library a block at a time, so that a streamed picture never holds its
// compressed bytes whole. At the end of the file (or a failed read) the library is told so by
// its warning of a premature end, which ends the decoding (OnMessage).
struct FileFeed {
  jpeg_source_mgr manager;
  const ByteSource* file;
  std::uint64_t offset;
  std::uint8_t* buffer;
  std::size_t capacity;
};

constexpr std::size_t kFeedBytes = 64 * 1024;

boolean FillInput(j_decompress_ptr info) {
  auto* feed = reinterpret_cast<FileFeed*>(info->src);
  const std::size_t n = std::size_t(std::min<std::uint64_t>(
      feed->capacity, feed->file->Size() - std::min(feed->offset, feed->file->Size())));
  if (n == 0 || !feed->file->ReadAt(feed->offset, feed->buffer, n)) {
    WARNMS(info, JWRN_JPEG_EOF);
    static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
    feed->manager.next_input_byte = kEndOfImage;
    feed->manager.bytes_in_buffer = 2;
    return TRUE;
  }
  feed->offset += n;
  feed->manager.next_input_byte = feed->buffer;
  feed->manager.bytes_in_buffer = n;
  return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
  auto* manager = info->src;
  while (count > long(manager->bytes_in_buffer)) {
    count -= long(manager->bytes_in_buffer);
    (*manager->fill_input_buffer)(info);
  }
  if (count > 0) {
    manager->next_input_byte += count;
    manager->bytes_in_buffer -= std::size_t(count);
  }
}

void NoOp(j_decompress_ptr) {}

void UseFeed(jpeg_decompress_struct* info, FileFeed* feed) {
  feed->manager.init_source = NoOp;
  feed->manager.fill_input_buffer = FillInput;
  feed->manager.skip_input_data = SkipInput;
  feed->manager.resync_to_restart = jpeg_resync_to_restart;
  feed->manager.term_source = NoOp;
  feed->manager.bytes_in_buffer = 0;
  feed->manager.next_input_byte = nullptr;
  info->src = &feed->manager;
}

// Starts decompression; false with the message on failure.
bool Start(jpeg_decompress_struct* info, ErrorManager* errors) {
  if (setjmp(errors->jump)) return false;
  jpeg_start_decompress(info);
  return true;
}

// Decodes the next scanline into row; false with the message on failure.
bool ReadLine(jpeg_decompress_struct* info, ErrorManager* errors, std::uint8_t* row) {
  if (setjmp(errors->jump)) return false;
  jpeg_read_scanlines(info, &row, 1);
  return true;
}

// Reads the file on to its end-of-image marker; false with the message on failure.
bool Finish(jpeg_decompress_struct* info, ErrorManager* errors) {
  if (setjmp(errors->jump)) return false;
  jpeg_finish_decompress(info);
  return true;
}

// A JPEG decoded a scanline at a time, from the top: the library reads the file a block at a
// time and holds what its decoding needs (a few rows of blocks for a baseline file, the
// coefficients for a progressive one), never the picture.
class JpegRows final : public TopDownRowStream {
 public:
  explicit JpegRows(const std::string& path) : file_(path) {
    Session session(file_);
    width_ = session.info.output_width;
    height_ = session.info.output_height;
  }

  std::int64_t Width() const override { return width_; }
  std::int64_t Height() const override { return height_; }

  void Decode(bool, const RowSink& sink) const override {
    Session session(file_);
    const CoefficientCharge charge(session.info);
    std::vector<std::uint8_t> bgr(std::size_t(width_) * 3);
    std::vector<Colour> colours(static_cast<std::size_t>(width_));
    if (!Start(&session.info, &session.errors)) session.Fail();
    for (std::int64_t y = 0; y < height_; ++y) {
      if (!ReadLine(&session.info, &session.errors, bgr.data())) session.Fail();
      ColoursOfPacked(bgr.data(), ChannelOrder::Bgr, colours.size(), colours.data());
      sink(y, colours.data());
    }
    // The rest of the scan and the end-of-image marker: a file cut after its last row is cut.
    if (!Finish(&session.info, &session.errors)) session.Fail();
  }

 private:
  // The library's state for one pass over the file, header read, released on every way out.
  struct Session {
    explicit Session(const ByteSource& file) : buffer(kFeedBytes) {
      info.err = jpeg_std_error(&errors.library);
      errors.library.error_exit = ErrorExit;
      errors.library.emit_message = OnMessage;
      jpeg_create_decompress(&info);
      feed = {{}, &file, 0, buffer.data(), buffer.size()};
      UseFeed(&info, &feed);
      const bool read = ReadHeader(&info, &errors);
      if (!read || !LongEnough(info, file.Size())) {
        // The destructor does not run for a constructor that throws.
        const PictureError error =
            read ? PictureError(PictureFailure::NotValid, TooShort(info)) : Error();
        jpeg_destroy_decompress(&info);
        throw error;
      }
    }
    ~Session() { jpeg_destroy_decompress(&info); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    PictureError Error() const {
      return PictureError(PictureFailure::NotValid,
                          std::string("JPEG image is not valid: ") + errors.message);
    }
    [[noreturn]] void Fail() const { throw Error(); }

    jpeg_decompress_struct info{};
    ErrorManager errors{};
    std::vector<std::uint8_t> buffer;
    FileFeed feed{};
  };

  FileSource file_;
  std::int64_t width_ = 0;
  std::int64_t height_ = 0;
};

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
  errors.library.emit_message = OnMessage;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  const auto fail = [&]() {
    const std::string message = errors.message;
    jpeg_destroy_decompress(&info);
    throw PictureError(PictureFailure::NotValid, "JPEG image is not valid: " + message);
  };
  if (!ReadHeader(&info, &errors)) fail();
  if (!LongEnough(info, bytes.size())) {
    const std::string message = TooShort(info);
    jpeg_destroy_decompress(&info);
    throw PictureError(PictureFailure::NotValid, message);
  }
  Raster raster;
  std::vector<std::uint8_t*> rows;
  std::optional<CoefficientCharge> charge;
  try {
    raster =
        CreateRaster(int(info.output_width), int(info.output_height), RasterFormat::Bgr24, limits);
    rows.resize(info.output_height);
    charge.emplace(info);
  } catch (...) {
    jpeg_destroy_decompress(&info);
    throw;
  }
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = raster.Row(int(y));
  if (!ReadRows(&info, &errors, rows.data())) fail();
  jpeg_destroy_decompress(&info);
  return raster;
}

std::unique_ptr<RowStream> OpenJpegRows(const std::string& path) {
  return std::make_unique<JpegRows>(path);
}
