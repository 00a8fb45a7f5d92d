#include "cli/CliOptions.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "cli/video/FrameSource.h"
#include "picture/PictureFormat.h"

namespace {

// One row per option: the parser and --help both read this table.
struct OptionRow {
  const char* name;
  const char* alias;     // a short form, or nullptr
  const char* argument;  // the value's name in --help when the option takes one, or nullptr
  const char* help;      // lines after the first are indented under it
  // Records the option; returns a usage error, or "".
  std::string (*apply)(CliOptions& options, const std::string& value);
};

const OptionRow kOptions[] = {
    {"--json", nullptr, nullptr,
     "one JSON object on one line: psnr, text, sse, width,\n"
     "height, mse, psnr_r, psnr_g, psnr_b, psnr_rgb, max_diff,\n"
     "differing;\n"
     "or error and code (usage errors too)",
     [](CliOptions& o, const std::string&) {
       o.json = true;
       return std::string();
     }},
    {"--all", nullptr, nullptr, "every figure of --json as aligned text, one a line",
     [](CliOptions& o, const std::string&) {
       o.all = true;
       return std::string();
     }},
    {"--ssim", nullptr, nullptr,
     "also the SSIM (as defined below) of the luminance (ssim)\n"
     "and of each 8-bit colour channel (ssim_r, ssim_g, ssim_b);\n"
     "alone, the luminance's on a second line with six decimals;\n"
     "with --json, --all and --pairs, as fields. A picture\n"
     "narrower or lower than 11 has none (null; \"—\" as text)",
     [](CliOptions& o, const std::string&) {
       o.ssim = true;
       return std::string();
     }},
    {"--ms-ssim", nullptr, nullptr,
     "also the multi-scale SSIM (as defined above) of the\n"
     "luminance (ms_ssim); alone, on a line of its own with six\n"
     "decimals, after --ssim's; with --json, --all and --pairs,\n"
     "as a field. A picture narrower or lower than 176 has none\n"
     "(null; \"—\" as text). Pictures only, not video",
     [](CliOptions& o, const std::string&) {
       o.ms_ssim = true;
       return std::string();
     }},
    {"--video-size", nullptr, "WxH",
     "video: both inputs that are not YUV4MPEG2 are raw planar\n"
     "frames of W x H pixels, back to back",
     [](CliOptions& o, const std::string& value) -> std::string {
       const std::size_t x = value.find('x');
       const auto side = [](const std::string& digits) -> std::uint32_t {
         if (digits.empty() || digits.size() > 5 || digits[0] == '0') return 0;
         std::uint32_t n = 0;
         for (const char c : digits) {
           if (c < '0' || c > '9') return 0;
           n = n * 10 + std::uint32_t(c - '0');
         }
         return n <= 65535 ? n : 0;
       };
       if (x == std::string::npos) return "--video-size needs WxH, each side from 1 to 65535";
       o.video_width = side(value.substr(0, x));
       o.video_height = side(value.substr(x + 1));
       if (o.video_width == 0 || o.video_height == 0) {
         return "--video-size needs WxH, each side from 1 to 65535";
       }
       return "";
     }},
    {"--pixel-format", nullptr, "FMT",
     "with --video-size: yuv420p (the default), yuv422p,\n"
     "yuv444p, gray, or their 10-bit little-endian forms\n"
     "yuv420p10le, yuv422p10le, yuv444p10le, gray10le",
     [](CliOptions& o, const std::string& value) -> std::string {
       if (!GeometryOfPixelFormat(value, 1, 1)) return "unknown pixel format " + value;
       o.pixel_format = value;
       return "";
     }},
    {"--frames", nullptr, "N",
     "video: measure the first N frames (both sequences must\n"
     "have them); without it, every frame, and both sequences\n"
     "must have as many",
     [](CliOptions& o, const std::string& value) -> std::string {
       std::uint64_t n = 0;
       for (const char c : value) {
         if (c < '0' || c > '9' || n > 100000000000u) return "--frames needs a number from 1";
         n = n * 10 + std::uint64_t(c - '0');
       }
       if (n == 0) return "--frames needs a number from 1";
       o.frames = n;
       return "";
     }},
    {"--frames-out", nullptr, "FILE",
     "video: one JSON line per frame to FILE (- for standard\n"
     "output) as it is measured: frame (from 1), psnr_y, psnr_u,\n"
     "psnr_v, psnr_yuv (of the three planes' pooled squared\n"
     "differences), sse_y, sse_u, sse_v, and ssim_y with --ssim",
     [](CliOptions& o, const std::string& value) {
       if (value.empty()) return std::string("option --frames-out needs a file");
       o.frames_out = value;
       return std::string();
     }},
    {"--plot", nullptr, "FILE.svg",
     "video: draw each plane's PSNR (and the SSIM of Y with\n"
     "--ssim) frame by frame into an SVG picture, the averages\n"
     "marked",
     [](CliOptions& o, const std::string& value) {
       if (value.empty()) return std::string("option --plot needs a file");
       o.plot = value;
       return std::string();
     }},
    {"--diff-map", nullptr, "FILE",
     "also write FILE, a PNG of where the pictures differ, at\n"
     "their size: each pixel's luminance difference d on the\n"
     "cubehelix colour scale (black where they agree, brighter\n"
     "as they differ more, placed by log(1 + d) / log(255)),\n"
     "with a bar of the scale from 0 to 254 at the bottom right;\n"
     "with --pairs, FILE names every pair's map by {line}, its\n"
     "line in the list (maps/{line}.png), and each object gives\n"
     "its map as diff_map. A FILE that is one of the pictures is\n"
     "refused (exit 2); FILE is written under a temporary name\n"
     "and renamed when whole",
     [](CliOptions& o, const std::string& value) {
       if (value.empty()) return std::string("option --diff-map needs a file");
       o.diff_map = value;
       return std::string();
     }},
    {"--pairs", nullptr, "LIST",
     "measure every pair of LIST (a file, or - for standard\n"
     "input): one line per pair, REFERENCE<TAB>DISTORTED; prints\n"
     "one JSON object per line (JSON Lines) in the list's order,\n"
     "with reference and distorted and the figures of --json, or\n"
     "error and code, each as soon as those before it are. Exit 0\n"
     "when every pair was measured, 3 when some picture could not\n"
     "be loaded (or memory ran out), else 1 when some pair could\n"
     "not be measured; 2 when the list itself can't be read on",
     [](CliOptions& o, const std::string& value) {
       if (value.empty()) return std::string("option --pairs needs a list");
       o.pairs = value;
       return std::string();
     }},
    {"--jobs", nullptr, "N", "with --pairs: measure N pairs at once (default: one\nper core)",
     [](CliOptions& o, const std::string& value) -> std::string {
       unsigned jobs = 0;
       for (const char c : value) {
         if (c < '0' || c > '9' || jobs > 1000) return "--jobs needs a number from 1 to 1024";
         jobs = jobs * 10 + unsigned(c - '0');
       }
       if (jobs < 1 || jobs > 1024) return "--jobs needs a number from 1 to 1024";
       o.jobs = jobs;
       return "";
     }},
    {"--help", "-h", nullptr, "this text",
     [](CliOptions& o, const std::string&) {
       o.help = true;
       return std::string();
     }},
    {"--version", nullptr, nullptr, "the version",
     [](CliOptions& o, const std::string&) {
       o.version = true;
       return std::string();
     }},
};

const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : kOptions) {
    if (name == row.name || (row.alias != nullptr && name == row.alias)) return &row;
  }
  return nullptr;
}

}  // namespace

CliParse ParseCliOptions(const std::vector<std::string>& args) {
  CliParse parse;
  const auto fail = [&](const std::string& error) {
    if (parse.error.empty()) parse.error = error;
  };
  std::vector<std::string> files;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const OptionRow* row = FindOption(name);
    if (row == nullptr) {
      fail("unknown option " + name);
      continue;
    }
    std::string value;
    if (row->argument == nullptr) {
      if (equals != std::string::npos) fail("option " + name + " takes no value");
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      fail("option " + name + " needs a value");
      continue;
    }
    fail(row->apply(parse.options, value));
  }
  if (parse.options.help || parse.options.version) return parse;
  const CliOptions& o = parse.options;
  const bool video_options =
      o.video_width != 0 || o.frames != 0 || !o.frames_out.empty() || !o.plot.empty();
  if (video_options && o.ms_ssim) fail(kMsSsimNotForVideo);
  if (!parse.options.pairs.empty()) {
    if (!files.empty()) fail("--pairs takes no picture files beside the list");
    if (video_options) fail("--pairs measures pictures, not video");
    if (!parse.options.diff_map.empty() &&
        parse.options.diff_map.find(kLinePlaceholder) == std::string::npos) {
      fail("with --pairs, --diff-map needs {line} in its FILE, for a map of each pair");
    }
    return parse;
  }
  if (parse.options.jobs != 0) fail("--jobs goes with --pairs");
  if (!parse.options.pixel_format.empty() && parse.options.video_width == 0) {
    fail("--pixel-format goes with --video-size");
  }
  if (files.size() != 2) {
    fail(files.size() < 2 ? "two picture files are needed" : "too many arguments");
    return parse;
  }
  parse.options.reference = files[0];
  parse.options.distorted = files[1];
  if (files[0] == "-" && files[1] == "-") fail("only one input can be standard input");
  if (video_options && !parse.options.diff_map.empty()) fail("--diff-map is for pictures");
  return parse;
}

std::string UsageLine(const std::string& program) {
  return "usage: " + program +
         " [--json | --all] [--ssim] [--ms-ssim] [--diff-map FILE]\n"
         "         REFERENCE DISTORTED\n"
         "       " +
         program +
         " --pairs LIST [--jobs N] [--ssim] [--ms-ssim]\n"
         "       " +
         program +
         " [--json] [--ssim] [--frames N] [--frames-out FILE] [--plot FILE.svg]\n"
         "         [--video-size WxH [--pixel-format FMT]] REFERENCE DISTORTED   (video)";
}

namespace {

// The holder's formats by their extensions, as the help names formats: BMP, ICO.
std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string HelpText(const std::string& program) {
  std::string text = UsageLine(program) + "\n\n";
  text +=
      "Prints the PSNR of DISTORTED against REFERENCE in decibels, computed on the\n"
      "8-bit luminance of every pixel, peak 255, with one decimal. The luminance is\n"
      "((R x 0.3) + (G x 0.59)) + (B x 0.11) with the IEEE doubles nearest to 0.3,\n"
      "0.59 and 0.11, summed in 80-bit extended precision in that order, then\n"
      "truncated. The doubles add up to just under 1, so grey k gives k - 1:\n"
      "(255,255,255) gives 254, (10,10,10) gives 9, and (255,0,0) gives 76.\n"
      "\n"
      "Pictures are known by their content, whatever their names: " +
      Upper(JoinedExtensions("", ", ")) +
      ",\n"
      "PNG, JPEG, TIFF, WebP, and netpbm's PBM, PGM, PPM and PAM. What is measured:\n"
      "8-bit channels as they are; 16-bit channels (and netpbm samples of any maxval)\n"
      "rounded to 8 bits, v x 255 / 65535 to the nearest; grey as equal red, green and\n"
      "blue; alpha laid over opaque white, as icons and metafiles are drawn; no gamma\n"
      "or colour profile applied. JPEG in CMYK is not read. BMP, netpbm and JPEG\n"
      "files, PNG files that are not interlaced and TIFF files of 8- or 16-bit grey\n"
      "or RGB in strips are read a row at a time, so that their size is not limited\n"
      "by memory.\n"
      "\n"
      "The figures: psnr and text (the PSNR, in full and as printed), sse (the sum of\n"
      "squared luminance differences), mse (sse over the pixel count), psnr_r, psnr_g,\n"
      "psnr_b (the same formula on each 8-bit colour channel), psnr_rgb (the same\n"
      "formula on the mean squared difference over all three channels), max_diff (the\n"
      "largest luminance difference), differing (pixels whose luminances differ), width\n"
      "and height. A PSNR is 100 when its sum of squares is 0 or 1.\n"
      "\n"
      "The SSIM (Wang, Bovik, Sheikh and Simoncelli 2004): at every position where an\n"
      "11 x 11 window lies wholly inside the picture, with Gaussian weights of sigma\n"
      "1.5 normalised to sum 1, the weighted means mx, my, variances vx, vy (mean of\n"
      "the squares less the square of the mean) and covariance cxy give\n"
      "  (2 mx my + C1)(2 cxy + C2) / ((mx^2 + my^2 + C1)(vx + vy + C2)),\n"
      "C1 = (0.01 L)^2, C2 = (0.03 L)^2, L = 255; the SSIM is the mean of these over\n"
      "those positions, with no downsampling (scikit-image's structural_similarity\n"
      "with gaussian_weights=True, sigma=1.5, use_sample_covariance=False,\n"
      "data_range=255).\n"
      "\n"
      "The multi-scale SSIM (Wang, Simoncelli and Bovik 2003), on the luminance: five\n"
      "scales, scale 1 the picture and scale j + 1 the means of scale j's 2 x 2 blocks\n"
      "from the top-left corner (a last odd row or column left out). At each scale the\n"
      "windows above give cs_j, the mean of (2 cxy + C2) / (vx + vy + C2), and at scale\n"
      "5 the SSIM; MS-SSIM = cs_1^0.0448 cs_2^0.2856 cs_3^0.3001 cs_4^0.2363\n"
      "SSIM_5^0.1333, a mean below 0 counting as 0 (a fractional power of a negative\n"
      "number has no real value). A picture whose scale 5 is narrower or lower than 11\n"
      "(a side under 176) has none.\n"
      "\n"
      "Video: two YUV4MPEG2 streams (known by their content: 4:2:0 in any chroma\n"
      "siting, 4:2:2, 4:4:4 and mono, 8 to 16 bits) or raw planar frames\n"
      "(--video-size), either of them - for standard input, are compared frame by\n"
      "frame as they are read: each plane's PSNR (Y, U, V; peak 255, or 2^bits - 1)\n"
      "and the PSNR of the three planes' pooled squared differences (yuv), each 100\n"
      "when its sum of squares is 0 or 1, and with --ssim the SSIM of Y (L the same\n"
      "peak). The sequences must have the same geometry and as many frames. Printed:\n"
      "one line of the frames' mean PSNRs; with --json, one object: frames, width,\n"
      "height, pixel_format, and for y, u, v and yuv psnr_mean (of the frames'),\n"
      "psnr_of_mean_mse, psnr_min and worst_frame (from 1); ssim_y's mean, min and\n"
      "worst_frame. A broken or short sequence ends the run with exit status 3 and\n"
      "the frame's number; no figure is given for a frame not read whole.\n"
      "\n"
      "A metafile the player drew in part (drawing operations skipped for the work\n"
      "limit, bitmaps refused for memory, records too short or cut off) is measured as\n"
      "drawn; a line on standard error names it and what it lacks, and JSON results\n"
      "add \"incomplete\" with the sides drawn in part.\n\n";
  constexpr std::size_t kColumn = 20;
  for (const OptionRow& row : kOptions) {
    std::string left = "  ";
    if (row.alias != nullptr) left += std::string(row.alias) + ", ";
    left += row.name;
    if (row.argument != nullptr) left += std::string(" ") + row.argument;
    left.resize(std::max(left.size() + 2, kColumn), ' ');
    std::string_view help = row.help;
    for (bool first = true; !help.empty(); first = false) {
      const std::size_t end = help.find('\n');
      text += (first ? left : std::string(kColumn, ' ')) + std::string(help.substr(0, end)) + "\n";
      help.remove_prefix(end == std::string_view::npos ? help.size() : end + 1);
    }
  }
  text +=
      "\n"
      "Text in the JSON output is always valid UTF-8: bytes of a file name that are not\n"
      "UTF-8 are each replaced by U+FFFD there. Numbers always use a full stop.\n"
      "\n"
      "Exit status:\n"
      "  0  measured\n"
      "  1  the pictures can't be measured: their sizes differ (the sequences' frames\n"
      "     differ in size or format)\n"
      "  2  usage error\n"
      "  3  a picture can't be loaded: it can't be opened (the reason is given), it is\n"
      "     not valid, its type is unknown, or it exceeds a fixed limit (which is named);\n"
      "     a video frame can't be read whole, or one sequence ends before the other\n"
      "  4  the output or the difference map can't be written (a full disk, a closed\n"
      "     output, a pipe whose reader has gone: SIGPIPE is ignored)\n"
      "  5  out of memory, while loading a picture (which is named) or measuring\n"
      "With --pairs the exit status sums up the batch, as told above.\n";
  return text;
}
