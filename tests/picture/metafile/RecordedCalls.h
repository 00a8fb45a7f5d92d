// The calls a reader makes of a small file written by a test, as the recording output lists
// them: what decoding tests compare.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doubles/RecordingOutput.h"
#include "picture/metafile/records/Bytes.h"
#include "picture/metafile/records/emf/EmfReader.h"
#include "picture/metafile/records/wmf/WmfReader.h"

namespace testing_metafile {

inline std::vector<std::string> DecodeEmf(const std::vector<std::uint8_t>& file) {
  const Bytes bytes(file.data(), file.size());
  const auto header = ReadEmfHeader(bytes);
  if (!header) return {"not an EMF"};
  RecordingOutput out;
  PlayEmf(bytes, *header, out);
  return out.Calls();
}

inline std::vector<std::string> DecodeWmf(const std::vector<std::uint8_t>& file) {
  const Bytes bytes(file.data(), file.size());
  const auto header = ReadWmfHeader(bytes);
  if (!header) return {"not a WMF"};
  RecordingOutput out;
  PlayWmf(bytes, *header, out);
  return out.Calls();
}

}  // namespace testing_metafile
