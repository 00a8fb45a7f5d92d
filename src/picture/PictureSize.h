#pragma once

// A picture's width and height in pixels, as its header gives them.
struct PictureSize {
  int width = 0;
  int height = 0;

  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};
