#include "IcoReader.h"

#include "PictureError.h"

// Placeholder until the icon reader lands.
Raster ReadIco(const ByteSource&) { throw PictureError(picture_messages::kIconNotValid); }
std::optional<QSize> ProbeIcoSize(const ByteSource&) { return std::nullopt; }
