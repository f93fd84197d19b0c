// Entry of fwclient: the display is checked before anything is started,
// then the wxWidgets application runs.
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ferrowyn_app.h"
#include "core/command_line.h"
#include "core/toolkit_start.h"
#include "core/wx/toolkit_state.h"

namespace {

bool set(const char *name) {
  const char *value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

int main(int argc, char **argv) {
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
    std::fprintf(stderr,
                 "fwclient: no display: DISPLAY (or WAYLAND_DISPLAY) names no graphical "
                 "session to open windows on\n");
    return 2;
  }
  // The arguments as given: the toolkit's own option parsing must not
  // reinterpret the program's switches or paths.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  wxLog::EnableLogging(false);
  // The toolkit is given the program name alone: it would take its own
  // options out of the words (and the "--" that ends the switches with
  // them).
  int toolkit_argc = 1;
  fwc::HiddenToolkitStart toolkit_start(fwc::AsksForHiddenRun(arguments));
  if (!wxEntryStart(toolkit_argc, argv)) {
    std::fprintf(stderr, "fwclient: the display %s cannot be opened\n",
                 set("DISPLAY") ? std::getenv("DISPLAY") : std::getenv("WAYLAND_DISPLAY"));
    return 2;
  }
  toolkit_start.Restore();
  wxLog::EnableLogging(true);
  // Through wxGetApp, defined beside the application class: the reference
  // makes the linker take that object from the static library, and with it
  // the initializer that makes the application object (without it an
  // optimised build starts a plain wxApp).
  FerrowynApp *app = &wxGetApp();
  app->SetArguments(std::move(arguments));
  int code = 1;
  if (app->CallOnInit()) {
    app->OnRun();
    app->OnExit();
  }
  code = app->ExitCode();
  fwc::LeaveOutUnusedToolkitTeardown();
  wxEntryCleanup();
  return code;
}
