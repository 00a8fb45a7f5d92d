#include "cli/video/SvgPlot.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr double kWidth = 960, kHeight = 480;
constexpr double kLeft = 64, kRight = 72, kTop = 40, kBottom = 48;
const char* const kColours[] = {"#1f5fbf", "#2e9a3e", "#c0392b", "#7d3c98", "#b7950b"};

// A number as SVG reads it: a full stop whatever the locale, at most `decimals` places.
std::string Number(double value, int decimals = 2) {
  char text[64];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  std::string s(text, error == std::errc() ? end : text);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s == "-0" ? "0" : s;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '<') {
      out += "&lt;";
    } else if (c == '&') {
      out += "&amp;";
    } else {
      out += c;
    }
  }
  return out;
}

// A range [low, high] widened to whole steps of a round size, about five of them.
struct Axis {
  double low, high, step;
};

Axis RoundAxis(double low, double high) {
  if (!(high > low)) {
    low -= 1;
    high += 1;
  }
  const double raw = (high - low) / 5;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double step = magnitude;
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * magnitude;
    if (step >= raw) break;
  }
  return {std::floor(low / step) * step, std::ceil(high / step) * step, step};
}

}  // namespace

std::string SvgPlot(const std::vector<PlotSeries>& series, std::size_t frames) {
  double low = 1e300, high = -1e300, ssim_low = 1e300, ssim_high = -1e300;
  for (const PlotSeries& s : series) {
    for (const float v : s.values) {
      (s.ssim ? ssim_low : low) = std::min(s.ssim ? ssim_low : low, double(v));
      (s.ssim ? ssim_high : high) = std::max(s.ssim ? ssim_high : high, double(v));
    }
  }
  const bool any_psnr = high >= low, any_ssim = ssim_high >= ssim_low;
  const Axis left = any_psnr ? RoundAxis(low, high) : Axis{0, 100, 20};
  const Axis right = any_ssim ? RoundAxis(ssim_low, ssim_high) : Axis{0, 1, 0.2};
  const double plot_width = kWidth - kLeft - kRight, plot_height = kHeight - kTop - kBottom;
  const auto x_of = [&](std::size_t index) {
    return kLeft + (frames <= 1 ? plot_width / 2 : plot_width * double(index) / double(frames - 1));
  };
  const auto y_of = [&](double value, const Axis& axis) {
    return kTop + plot_height * (axis.high - value) / (axis.high - axis.low);
  };

  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      Number(kWidth) + "\" height=\"" + Number(kHeight) + "\" viewBox=\"0 0 " + Number(kWidth) +
      " " + Number(kHeight) +
      "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  // Axes and grid.
  svg += "<g stroke=\"#ccc\" stroke-width=\"1\">\n";
  for (double v = left.low; v <= left.high + left.step / 2; v += left.step) {
    svg += "<line x1=\"" + Number(kLeft) + "\" x2=\"" + Number(kWidth - kRight) + "\" y1=\"" +
           Number(y_of(v, left)) + "\" y2=\"" + Number(y_of(v, left)) + "\"/>\n";
  }
  svg += "</g>\n<g fill=\"#333\">\n";
  for (double v = left.low; v <= left.high + left.step / 2; v += left.step) {
    svg += "<text x=\"" + Number(kLeft - 6) + "\" y=\"" + Number(y_of(v, left) + 4) +
           "\" text-anchor=\"end\">" + Number(v, 2) + "</text>\n";
  }
  if (any_ssim) {
    for (double v = right.low; v <= right.high + right.step / 2; v += right.step) {
      svg += "<text x=\"" + Number(kWidth - kRight + 6) + "\" y=\"" + Number(y_of(v, right) + 4) +
             "\">" + Number(v, 4) + "</text>\n";
    }
    svg += "<text x=\"" + Number(kWidth - 12) + "\" y=\"" + Number(kTop + plot_height / 2) +
           "\" text-anchor=\"middle\" transform=\"rotate(90 " + Number(kWidth - 12) + " " +
           Number(kTop + plot_height / 2) + ")\">SSIM</text>\n";
  }
  const std::size_t tick_step = std::max<std::size_t>(1, (frames + 9) / 10);
  for (std::size_t n = 1; n <= frames; n += tick_step) {
    svg += "<text x=\"" + Number(x_of(n - 1)) + "\" y=\"" + Number(kHeight - kBottom + 16) +
           "\" text-anchor=\"middle\">" + std::to_string(n) + "</text>\n";
  }
  svg += "<text x=\"" + Number(kLeft + plot_width / 2) + "\" y=\"" + Number(kHeight - 10) +
         "\" text-anchor=\"middle\">frame</text>\n";
  svg += "<text x=\"14\" y=\"" + Number(kTop + plot_height / 2) +
         "\" text-anchor=\"middle\" transform=\"rotate(-90 14 " + Number(kTop + plot_height / 2) +
         ")\">PSNR (dB)</text>\n</g>\n";
  svg += "<rect x=\"" + Number(kLeft) + "\" y=\"" + Number(kTop) + "\" width=\"" +
         Number(plot_width) + "\" height=\"" + Number(plot_height) +
         "\" fill=\"none\" stroke=\"#333\"/>\n";

  // The series, their averages and the legend.
  double legend_x = kLeft;
  for (std::size_t i = 0; i < series.size(); ++i) {
    const PlotSeries& s = series[i];
    const Axis& axis = s.ssim ? right : left;
    const std::string colour = kColours[i % std::size(kColours)];
    svg += "<polyline class=\"series\" data-name=\"" + Escaped(s.name) +
           "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"1.5\" points=\"";
    for (std::size_t n = 0; n < s.values.size(); ++n) {
      if (n != 0) svg += ' ';
      svg += Number(x_of(n)) + "," + Number(y_of(s.values[n], axis));
    }
    svg += "\"/>\n";
    const double y = y_of(s.average, axis);
    svg += "<line x1=\"" + Number(kLeft) + "\" x2=\"" + Number(kWidth - kRight) + "\" y1=\"" +
           Number(y) + "\" y2=\"" + Number(y) + "\" stroke=\"" + colour +
           "\" stroke-dasharray=\"6 4\" stroke-width=\"1\"/>\n";
    const std::string label =
        Escaped(s.name) + " mean " + (s.ssim ? Number(s.average, 6) : Number(s.average, 2));
    svg += "<text x=\"" + Number(legend_x + 18) + "\" y=\"" + Number(kTop - 14) + "\" fill=\"" +
           colour + "\">" + label + "</text>\n";
    svg += "<line x1=\"" + Number(legend_x) + "\" x2=\"" + Number(legend_x + 14) + "\" y1=\"" +
           Number(kTop - 18) + "\" y2=\"" + Number(kTop - 18) + "\" stroke=\"" + colour +
           "\" stroke-width=\"3\"/>\n";
    legend_x += 30 + 7.0 * double(label.size());
  }
  svg += "</svg>\n";
  return svg;
}
