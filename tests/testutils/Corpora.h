#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace testutils {

// The folder of third-party picture files (or one below it), or nullopt when it is not beside
// the project.
inline std::optional<std::filesystem::path> CorporaDir(const std::string& sub = "") {
  std::filesystem::path dir = std::filesystem::path(ZT_CORPORA_DIR) / sub;
  std::error_code error;
  if (!std::filesystem::is_directory(dir, error)) return std::nullopt;
  return dir;
}

}  // namespace testutils

// Inside a GoogleTest body: skip with a message when a corpus folder is absent.
#define ZT_REQUIRE_CORPUS(var, sub)                                         \
  const auto var##_found = ::testutils::CorporaDir(sub);                    \
  if (!var##_found) GTEST_SKIP() << "corpus folder " << (sub) << " absent"; \
  const std::filesystem::path var = *var##_found
