// The icon reader: directory, DIB entries with their masks, PNG entries.
#include <QtGlobal>
#include <cstddef>
#include <cstdint>

#include "FuzzRaster.h"
#include "picture/IcoReader.h"
#include "picture/PictureError.h"

namespace {

// Qt reports every broken PNG entry on stderr, and the fuzzer makes thousands of them.
[[maybe_unused]] const bool kQuiet = [] {
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MemorySource file(data, size);
  volatile std::uint64_t sink = 0;
  try {
    sink = sink + Touch(ReadIco(file, FuzzLimits()));
  } catch (const PictureError&) {
  }
  (void)ProbeIcoSize(file);
  return 0;
}
