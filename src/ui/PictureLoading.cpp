#include "ui/PictureLoading.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <new>

#include "picture/ByteSource.h"
#include "picture/PictureError.h"
#include "picture/PictureFormat.h"
#include "ui/BackgroundWork.h"

namespace {

// The file as the reader sees it, with every read reported: how far into the file the reader
// has got is the load's progress, and a cancelled load ends at the reader's next read.
class WatchedFile final : public ByteSource {
 public:
  WatchedFile(const ByteSource& file, WorkProgress& progress) : file_(file), progress_(progress) {}

  std::uint64_t Size() const override { return file_.Size(); }
  bool ReadAt(std::uint64_t offset, void* out, std::size_t count) const override {
    progress_.StopIfCancelled();
    const bool read = file_.ReadAt(offset, out, count);
    reached_ = std::max(reached_, offset + count);
    progress_.Report(reached_, Size());
    return read;
  }

 private:
  const ByteSource& file_;
  WorkProgress& progress_;
  mutable std::uint64_t reached_ = 0;
};

}  // namespace

std::optional<Picture> LoadPictureWithProgress(QWidget* parent, const QString& path,
                                               std::chrono::milliseconds progress_after) {
  const std::string name = QFile::encodeName(path).toStdString();
  const PictureFormat* format = FormatOfName(name);
  if (format == nullptr || format->needs_gui_application) return Picture::Load(name);
  std::optional<Picture> picture;
  const bool loaded = RunInBackground(
      parent, QStringLiteral("Загрузка «%1»…").arg(QFileInfo(path).fileName()),
      [&](WorkProgress& progress) {
        try {
          const FileSource file(name);
          const WatchedFile watched(file, progress);
          PlaybackStats playback;
          Raster raster = format->read(watched, playback);
          picture.emplace(format->kind, std::move(raster), playback);
        } catch (const std::bad_alloc&) {
          throw PictureError(PictureFailure::OutOfMemory, picture_messages::kOutOfMemory);
        }
      },
      progress_after);
  if (!loaded) return std::nullopt;
  return picture;
}
