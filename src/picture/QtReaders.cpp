#include "picture/QtReaders.h"

#include <atomic>

#include "picture/PictureError.h"

// Defined where the readers' objects are linked into the program; left undefined (null) in a
// program that loads them as a module instead.
extern "C" const QtReaderTable* zt_qt_readers_v1() __attribute__((weak));

namespace {

std::atomic<QtReaderLoad (*)()> g_loader{nullptr};

QtReaderLoad FindReaders() {
  if (zt_qt_readers_v1 != nullptr) return {zt_qt_readers_v1(), {}};
  if (const auto loader = g_loader.load()) return loader();
  return {nullptr, "the readers that need Qt are not part of this program"};
}

}  // namespace

void SetQtReaderLoader(QtReaderLoad (*loader)()) { g_loader.store(loader); }

const QtReaderTable& QtReaders() {
  static const QtReaderLoad found = FindReaders();
  if (found.table == nullptr) {
    throw PictureError(PictureFailure::ReaderMissing, found.error, found.error);
  }
  return *found.table;
}
