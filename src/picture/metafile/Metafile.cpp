#include "metafile/Metafile.h"

#include "PictureError.h"

// Placeholder until the metafile player lands.
Raster RenderEmf(const ByteSource&) { throw PictureError(picture_messages::kMetafileNotValid); }
Raster RenderWmf(const ByteSource&) { throw PictureError(picture_messages::kMetafileNotValid); }
std::optional<QSize> ProbeEmfSize(const ByteSource&) { return std::nullopt; }
std::optional<QSize> ProbeWmfSize(const ByteSource&) { return std::nullopt; }
