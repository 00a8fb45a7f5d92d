// The table of the readers that need Qt (picture/QtReaders.h), under its C name: the one symbol
// zento-psnr looks up in the module, and what QtReaders() finds in a program that links these
// objects in.
#include <optional>

#include "picture/QtReaders.h"
#include "picture/metafile/Metafile.h"
#include "picture/module/GuiApplication.h"
#include "picture/qt/IconPng.h"

namespace {

std::optional<PictureSize> FromQSize(const std::optional<QSize>& size) {
  if (!size) return std::nullopt;
  return PictureSize{size->width(), size->height()};
}

constexpr QtReaderTable kTable = {
    kQtReaderTableVersion,
    sizeof(QtReaderTable),
    [](const ByteSource& file, const ReadLimits& limits, PlaybackStats& stats) {
      return RenderEmf(file, limits, &stats);
    },
    [](const ByteSource& file, const ReadLimits& limits, PlaybackStats& stats) {
      return RenderWmf(file, limits, &stats);
    },
    [](const ByteSource& file) { return FromQSize(ProbeEmfSize(file)); },
    [](const ByteSource& file) { return FromQSize(ProbeWmfSize(file)); },
    DecodeIconPng,
    StartGuiApplication,
    StopGuiApplication,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QtReaderTable* zt_qt_readers_v1() {
  return &kTable;
}
