#pragma once

#include <optional>
#include <string>

#include "measure/Ssim.h"

class JsonObject;

// ssim, ssim_r, ssim_g, ssim_b added to a JSON object, null where there is none.
void AddSsimFigures(JsonObject& object, const SsimFigures& figures);

// The same four as lines of --all.
std::string SsimFiguresAsText(const SsimFigures& figures, const std::string& separator);
