#pragma once

#include <optional>
#include <string>
#include <vector>

// A line chart of figures per frame, as one small self-contained SVG document: frame numbers
// across, decibels up the left, SSIM (when there is one) up the right, a legend, and each
// series' average as a dashed line labelled with its value.
struct PlotSeries {
  std::string name;  // "Y", "U", "V", "SSIM Y"
  std::vector<float> values;
  double average = 0;
  bool ssim = false;  // drawn against the right-hand axis
};

// The document; `frames` values a series, frame n at index n - 1.
std::string SvgPlot(const std::vector<PlotSeries>& series, std::size_t frames);
