#pragma once

#include <memory>
#include <optional>
#include <string>

#include "picture/PictureFormat.h"
#include "picture/PictureSize.h"
#include "picture/PlaybackStats.h"
#include "picture/Raster.h"

// The picture holder: empty (0 x 0), or a bitmap, an icon or a metafile. Every kind has a
// bitmap form, a Raster: a bitmap's own pixels, an icon drawn at its size over opaque white, a
// metafile played at its natural size over opaque white. That raster is what a pane shows and
// what the measurement reads. Copies share the raster.
class Picture {
 public:
  Picture();
  // `playback`: what the playback of a metafile left out (nothing for the other kinds).
  Picture(PictureKind kind, Raster raster, const PlaybackStats& playback = {});

  // Loads a file, choosing the reader by the extension of the file's name (the text after its
  // last dot, any case) from PictureFormats(): bmp, ico, emf, wmf. Raises PictureError with
  // the user's message.
  static Picture Load(const std::string& path);

  // Replaces this picture by the file's, or raises and leaves this picture as it was.
  void LoadFromFile(const std::string& path) { *this = Load(path); }

  PictureKind Kind() const { return kind_; }
  bool IsEmpty() const { return kind_ == PictureKind::Empty; }
  int Width() const { return raster_->Width(); }
  int Height() const { return raster_->Height(); }

  // The bitmap form; for an empty picture a 0 x 0 raster.
  const Raster& Bitmap() const { return *raster_; }
  const PixelSource& Pixels() const { return *raster_; }

  // What the raster lacks of a metafile that was drawn in part (Playback().DrawnInPart()): its
  // figures are those of what was drawn, and the user is to be told so.
  const PlaybackStats& Playback() const { return playback_; }

 private:
  PictureKind kind_;
  std::shared_ptr<const Raster> raster_;
  PlaybackStats playback_;
};

// A picture's width and height read from its header alone, without decoding it (for the open
// dialog's preview); nullopt when the file is not one the holder reads. Never raises.
std::optional<PictureSize> ProbePictureSize(const std::string& path);
