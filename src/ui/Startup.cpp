#include "ui/Startup.h"

#include <xcb/xcb.h>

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

enum class Display { Found, None, Dead };

Display FindDisplay(const std::vector<std::string>& arguments,
                    const std::function<const char*(const char*)>& environment,
                    const std::function<bool(const char*)>& reachable) {
  bool dead = false;
  for (const std::string& platform : Platforms(arguments, environment)) {
    if (platform == "xcb") {
      if (!IsSet(environment, "DISPLAY")) continue;
      if (!reachable || reachable(environment("DISPLAY"))) return Display::Found;
      dead = true;
      continue;
    }
    if (platform.rfind("wayland", 0) == 0) {
      if (IsSet(environment, "WAYLAND_DISPLAY")) return Display::Found;
      continue;
    }
    return Display::Found;  // offscreen, vnc, eglfs, linuxfb...: Qt finds out for itself
  }
  return dead ? Display::Dead : Display::None;
}

const char kRunOnXvfb[] =
    "Run it on a virtual X display instead:\n"
    "  xvfb-run -a zento-tarnel\n";

}  // namespace

bool XDisplayAnswers(const char* name) {
  xcb_connection_t* connection = xcb_connect(name, nullptr);
  const bool answers = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answers;
}

StartDecision DecideStart(const std::vector<std::string>& arguments,
                          const std::function<const char*(const char*)>& environment,
                          const std::string& version,
                          const std::function<bool(const char*)>& reachable) {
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
    if (arguments[i] == "--version") {
      return {false, 0, false, "zento-tarnel " + version + "\n"};
    }
  }
  switch (FindDisplay(arguments, environment, reachable)) {
    case Display::Found:
      return {};
    case Display::None:
      return {false, 1, true,
              std::string("zento-tarnel: there is no display to open the window on (neither "
                          "DISPLAY nor WAYLAND_DISPLAY is set).\n") +
                  kRunOnXvfb};
    case Display::Dead:
      return {false, 1, true,
              std::string("zento-tarnel: there is no display to open the window on (the X "
                          "display DISPLAY=") +
                  environment("DISPLAY") + " does not answer).\n" + kRunOnXvfb};
  }
  return {};
}
