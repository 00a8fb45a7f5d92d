#pragma once

#include <optional>
#include <string>

#include "measure/Ssim.h"

class JsonObject;

// An SSIM as a person reads it: six decimals with the locale's separator, or "—" for a picture
// too small for the window, which has none.
std::string FormatSsim(const std::optional<double>& ssim, const std::string& separator);

// ssim, ssim_r, ssim_g, ssim_b added to a JSON object, null where there is none.
void AddSsimFigures(JsonObject& object, const SsimFigures& figures);

// The same four as lines of --all.
std::string SsimFiguresAsText(const SsimFigures& figures, const std::string& separator);
