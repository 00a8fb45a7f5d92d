#include "cli/SsimOutput.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "cli/Json.h"

namespace {

std::string JsonOrNull(const std::optional<double>& value) {
  return value ? JsonNumber(*value) : std::string("null");
}

}  // namespace

void AddSsimFigures(JsonObject& object, const SsimFigures& figures) {
  object.Add("ssim", JsonOrNull(figures.luma))
      .Add("ssim_r", JsonOrNull(figures.channels[0]))
      .Add("ssim_g", JsonOrNull(figures.channels[1]))
      .Add("ssim_b", JsonOrNull(figures.channels[2]));
}

std::string SsimFiguresAsText(const SsimFigures& figures, const std::string& separator) {
  const std::pair<const char*, const std::optional<double>*> rows[] = {
      {"ssim", &figures.luma},
      {"ssim_r", &figures.channels[0]},
      {"ssim_g", &figures.channels[1]},
      {"ssim_b", &figures.channels[2]},
  };
  std::string text;
  for (const auto& [name, value] : rows) {
    std::string line = name;
    line.resize(11, ' ');
    text += line + FormatSsim(*value, separator) + "\n";
  }
  return text;
}
