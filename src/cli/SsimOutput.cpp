/*
 * Writes SSIM values in two forms, members of a JSON object and lines of text, with the same names
 * and order in both. A value that is absent still gets its member or line.
 */
#include "cli/SsimOutput.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "cli/Json.h"

namespace {

// The result goes to Add, not AddString, which would quote null into a string.
std::string JsonOrNull(const std::optional<double>& value) {
  return value ? JsonNumber(*value) : std::string("null");
}

// A line of --all: the name in a column of 11, the value as a person reads it.
std::string TextLine(const char* name, const std::optional<double>& value,
                     const std::string& separator) {
  std::string line = name;
  // Pads "ssim" with seven spaces; a name longer than 11 characters would be cut.
  line.resize(11, ' ');
  return line + FormatSsim(value, separator) + "\n";
}

}  // namespace

void AddSsimFigures(JsonObject& object, const SsimFigures& figures) {
  object.Add("ssim", JsonOrNull(figures.luma))
      .Add("ssim_r", JsonOrNull(figures.channels[0]))
      .Add("ssim_g", JsonOrNull(figures.channels[1]))
      .Add("ssim_b", JsonOrNull(figures.channels[2]));
}

void AddMsSsim(JsonObject& object, const std::optional<double>& ms_ssim) {
  object.Add("ms_ssim", JsonOrNull(ms_ssim));
}

std::string SsimFiguresAsText(const SsimFigures& figures, const std::string& separator) {
  // The rows point into `figures`, which outlives them.
  const std::pair<const char*, const std::optional<double>*> rows[] = {
      {"ssim", &figures.luma},
      {"ssim_r", &figures.channels[0]},
      {"ssim_g", &figures.channels[1]},
      {"ssim_b", &figures.channels[2]},
  };
  std::string text;
  for (const auto& [name, value] : rows) text += TextLine(name, *value, separator);
  return text;
}

std::string MsSsimAsText(const std::optional<double>& ms_ssim, const std::string& separator) {
  return TextLine("ms_ssim", ms_ssim, separator);
}
