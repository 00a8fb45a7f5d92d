// ЗЕНТО ТАРНЕЛ: the application object, the one main window, the event loop. The program takes
// no arguments of its own besides --help and --version, and ends with 0 however the window
// ends; without a display it says so and ends with 1 before Qt would abort.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "ui/Application.h"
#include "ui/Main.h"
#include "ui/Startup.h"

int main(int argc, char* argv[]) {
  const StartDecision start = DecideStart(
      std::vector<std::string>(argv, argv + argc),
      [](const char* name) { return std::getenv(name); }, ZT_VERSION "\n" ZT_LICENCE,
      XDisplayAnswers);
  if (!start.run_window) {
    std::fputs(start.text.c_str(), start.to_error_stream ? stderr : stdout);
    return start.exit_code;
  }
  Application application(argc, argv);
  try {
    application.CreateForm(Form1);
    application.Run();
  } catch (...) {
    Application::HandleException(std::current_exception());
  }
  return 0;
}
