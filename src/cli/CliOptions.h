#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the command line asked for.
// In --diff-map's name with --pairs: the pair's line in the list, from 1.
inline constexpr const char* kLinePlaceholder = "{line}";

// The usage error of --ms-ssim given for video, by its options or by its inputs.
inline constexpr const char* kMsSsimNotForVideo = "--ms-ssim is for pictures, not video";

struct CliOptions {
  std::string reference;  // picture 1
  std::string distorted;  // picture 2
  bool json = false;
  bool all = false;  // every figure as aligned text
  // --ssim: the SSIM figures too.
  bool ssim = false;
  // --ms-ssim: the multi-scale SSIM of the luminance too (pictures only).
  bool ms_ssim = false;
  // Video: raw frames' geometry (--video-size, 0 when not given, and --pixel-format), how many
  // frames to measure (--frames, 0 for all), where each frame's line goes (--frames-out) and
  // the plot (--plot).
  std::uint32_t video_width = 0;
  std::uint32_t video_height = 0;
  std::string pixel_format;
  std::uint64_t frames = 0;
  std::string frames_out;
  std::string plot;
  // --pairs: the list of pairs to measure as a batch ("-" for standard input), or empty.
  std::string pairs;
  unsigned jobs = 0;  // pairs measured at once; 0 for one per core
  // --diff-map: where to write the picture of the differences; with --pairs, a name in which
  // kLinePlaceholder stands for each pair's line in the list.
  std::string diff_map;
  bool help = false;
  bool version = false;
};

struct CliParse {
  CliOptions options;
  // Non-empty: a usage error, the first one met. The options seen are still filled in, so that
  // a usage error under --json is reported as JSON.
  std::string error;
};

// Parses the arguments after the program's name. "--" ends the options, so that a file whose
// name starts with "-" can still be named; an option's value may follow as the next argument
// or after "=".
CliParse ParseCliOptions(const std::vector<std::string>& args);

// The usage line, without a trailing newline.
std::string UsageLine(const std::string& program);

// The whole --help text, made from the same table the parser reads.
std::string HelpText(const std::string& program);
