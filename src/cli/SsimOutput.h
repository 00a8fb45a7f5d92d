#pragma once

#include <optional>
#include <string>

#include "measure/Ssim.h"

class JsonObject;

// ssim, ssim_r, ssim_g, ssim_b added to a JSON object, null where there is none.
void AddSsimFigures(JsonObject& object, const SsimFigures& figures);

// The same four as lines of --all.
std::string SsimFiguresAsText(const SsimFigures& figures, const std::string& separator);

// The multi-scale SSIM as ms_ssim in a JSON object (null where there is none) and as its
// line of --all.
void AddMsSsim(JsonObject& object, const std::optional<double>& ms_ssim);
std::string MsSsimAsText(const std::optional<double>& ms_ssim, const std::string& separator);
