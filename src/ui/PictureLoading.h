#pragma once

#include <QString>
#include <chrono>
#include <optional>

#include "picture/Picture.h"

class QWidget;

// Loads the picture at `path` as Picture::Load does (the reader chosen by the extension, the
// same errors), on a thread of its own when the reader allows it, with a progress box after
// `progress_after` (half a second) that follows the reader through the file and offers
// «Отмена». nullopt when the user cancelled; nothing of the caller's has changed then. Raises
// PictureError.
//
// Metafiles are played on the interface thread, as their text needs Qt's fonts; their work is
// bounded by the player's budget.
std::optional<Picture> LoadPictureWithProgress(
    QWidget* parent, const QString& path,
    std::chrono::milliseconds progress_after = std::chrono::milliseconds(500));
