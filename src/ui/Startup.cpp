#include "ui/Startup.h"

#include <sstream>

namespace {

bool IsSet(const std::function<const char*(const char*)>& environment, const char* name) {
  const char* value = environment(name);
  return value != nullptr && *value != '\0';
}

// The platform plugins Qt would try, in order: those of -platform or QT_QPA_PLATFORM (a list
// separated by semicolons, each name perhaps followed by ":options"), else Wayland first in a
// Wayland session and X11 (xcb) otherwise.
std::vector<std::string> Platforms(const std::vector<std::string>& arguments,
                                   const std::function<const char*(const char*)>& environment) {
  std::string chosen;
  if (const char* variable = environment("QT_QPA_PLATFORM")) chosen = variable;
  for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "-platform" || arguments[i] == "--platform") chosen = arguments[i + 1];
  }
  if (chosen.empty()) {
    const char* session = environment("XDG_SESSION_TYPE");
    chosen = session != nullptr && std::string(session) == "wayland" ? "wayland;xcb" : "xcb";
  }
  std::vector<std::string> platforms;
  std::stringstream list(chosen);
  for (std::string entry; std::getline(list, entry, ';');) {
    platforms.push_back(entry.substr(0, entry.find(':')));
  }
  return platforms;
}

bool HasDisplay(const std::vector<std::string>& arguments,
                const std::function<const char*(const char*)>& environment) {
  for (const std::string& platform : Platforms(arguments, environment)) {
    if (platform == "xcb") {
      if (IsSet(environment, "DISPLAY")) return true;
      continue;
    }
    if (platform.rfind("wayland", 0) == 0) {
      if (IsSet(environment, "WAYLAND_DISPLAY")) return true;
      continue;
    }
    return true;  // offscreen, vnc, eglfs, linuxfb...: Qt finds out for itself
  }
  return false;
}

}  // namespace

StartDecision DecideStart(const std::vector<std::string>& arguments,
                          const std::function<const char*(const char*)>& environment,
                          const std::string& version) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--help" || arguments[i] == "-h") {
      return {false, 0, false,
              "Usage: zento-tarnel [--help] [--version]\n"
              "\n"
              "ZENTO TARNEL shows the peak signal-to-noise ratio (PSNR) between a picture and its\n"
              "distorted copy: load one into each pane with \"Image 1\" and \"Image 2\" (bitmaps,\n"
              "icons and metafiles: .bmp, .ico, .emf, .wmf), then press the button beside PSNR.\n"
              "The command-line tool zento-psnr measures the same way.\n"
              "\n"
              "The window needs a display. Without one, run it on a virtual X display:\n"
              "  xvfb-run -a zento-tarnel\n"
              "\n"
              "  -h, --help     show this text and end\n"
              "  --version      show the version and end\n"};
    }
    if (arguments[i] == "--version") return {false, 0, false, "zento-tarnel " + version + "\n"};
  }
  if (!HasDisplay(arguments, environment)) {
    return {false, 1, true,
            "zento-tarnel: there is no display to open the window on (neither DISPLAY nor "
            "WAYLAND_DISPLAY is set).\n"
            "Run it on a virtual X display instead:\n"
            "  xvfb-run -a zento-tarnel\n"};
  }
  return {};
}
