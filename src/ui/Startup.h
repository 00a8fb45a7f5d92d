#pragma once

#include <functional>
#include <string>
#include <vector>

// What the program does before its application object is made: the window takes no arguments
// of its own, but answers --help and --version, and it needs a display, which Qt checks only by
// aborting. Both are settled here, where a plain message and an exit code are still possible.
struct StartDecision {
  bool run_window = true;  // false: print `text` and end with `exit_code`
  int exit_code = 0;
  bool to_error_stream = false;
  std::string text;
};

// `arguments` as main received them (the program's name first); `environment` reads one
// variable, nullptr when it is not set. `version` is what --version prints after the name (the
// version, and the licence on a line of its own).
// `reachable` tells whether an X display (DISPLAY's value) answers; Qt aborts on one that
// doesn't, so a display that is set but dead is no display. Without it, a set DISPLAY counts.
StartDecision DecideStart(const std::vector<std::string>& arguments,
                          const std::function<const char*(const char*)>& environment,
                          const std::string& version,
                          const std::function<bool(const char*)>& reachable = {});

// Whether the X display `name` accepts a connection (the X server answers and lets us in).
bool XDisplayAnswers(const char* name);
