// ЗЕНТО ТАРНЕЛ: the application object, the one main window, the event loop. The program takes
// no arguments of its own and ends with 0 however it ends.
#include <exception>

#include "ui/Application.h"
#include "ui/Main.h"

int main(int argc, char* argv[]) {
  Application application(argc, argv);
  try {
    application.CreateForm(Form1);
    application.Run();
  } catch (...) {
    Application::HandleException(std::current_exception());
  }
  return 0;
}
