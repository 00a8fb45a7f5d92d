#pragma once

#include <QImage>
#include <QSize>
#include <string>

// A picture reduced to fit a box, for a preview.
struct Thumbnail {
  QSize size;    // the picture's own width and height
  QImage image;  // the picture reduced to fit the box, or as it is when it fits already
};

// `size` scaled down to fit within `box`, keeping its proportions (each side at least 1);
// unchanged when it fits.
QSize FitWithin(QSize size, QSize box);

// Reads the file as Picture::Load would and reduces it to fit `box`. A bitmap is reduced as it
// is read (only the rows shown are read; an RLE stream is walked once), so a preview of a
// picture of any size costs about what the box holds; other kinds are loaded whole, then
// reduced. Raises PictureError as Picture::Load does.
Thumbnail ReadThumbnail(const std::string& path, QSize box);
