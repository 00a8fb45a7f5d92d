#pragma once

// Generators of crafted metafiles that try to buy as much work or memory as their bytes allow:
// one per kind of cost the player pays (segments, fills, glyphs, clip rectangles, bitmaps).
// Each is at most 16 MB and plays at its natural size.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace worst_metafiles {

struct Case {
  std::string name;
  bool emf;
  std::function<std::vector<std::uint8_t>()> make;
};

// Every case, in the order the benchmark plays them.
std::vector<Case> AllCases();

}  // namespace worst_metafiles
