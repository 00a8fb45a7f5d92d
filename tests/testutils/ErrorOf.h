#pragma once

#include <functional>
#include <string>

#include "picture/PictureError.h"

namespace testutils {

// The message a load raises, or "(loaded)" when it raises none.
inline std::string ErrorOf(const std::function<void()>& load) {
  try {
    load();
  } catch (const PictureError& error) {
    return error.what();
  }
  return "(loaded)";
}

}  // namespace testutils
