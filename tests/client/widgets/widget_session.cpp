#include "widget_session.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "gui/gui_session.h"

// Last: the X headers it brings define words other headers use.
#include <gdk/gdkx.h>

namespace fwwidget {

namespace {

// The X server and the toolkit, once for the test program.
class ToolkitEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    display_ = std::make_unique<VirtualDisplay>();
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", display_->name().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    static int argc = 1;
    static char name[] = "client_widget_tests";
    static char *argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp);
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "the toolkit did not start";
    ASSERT_TRUE(wxTheApp->CallOnInit());
    // A text cursor that blinks would keep a window from ever standing
    // drawn (DrawnPixels).
    g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, nullptr);
  }
  void TearDown() override {
    if (wxTheApp) wxTheApp->OnExit();
    wxEntryCleanup();
    display_.reset();
  }

 private:
  std::unique_ptr<VirtualDisplay> display_;
};

[[maybe_unused]] ::testing::Environment *const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

wxPoint screen_point(wxWindow *window, wxPoint at) {
  if (at == wxDefaultPosition) {
    wxSize size = window->GetClientSize();
    at = wxPoint(size.x / 2, size.y / 2);
  }
  return window->ClientToScreen(at);
}

// How many menus of this program stand mapped and take keys: each opens in
// a popup window of its own. A menu of the menu bar passes the keys it gets
// to the bar until one of its items is selected (as the toolkit does soon
// after it maps a menu opened by its key); a popup menu takes them at once.
int mapped_menus() {
  int mapped = 0;
  GList *windows = gtk_window_list_toplevels();
  for (GList *it = windows; it != nullptr; it = it->next) {
    GtkWidget *child = gtk_bin_get_child(GTK_BIN(it->data));
    if (child == nullptr || !GTK_IS_MENU(child) || !gtk_widget_get_mapped(child)) continue;
    GtkMenuShell *shell = GTK_MENU_SHELL(child);
    if (gtk_menu_shell_get_parent_shell(shell) == nullptr ||
        gtk_menu_shell_get_selected_item(shell) != nullptr)
      ++mapped;
  }
  g_list_free(windows);
  return mapped;
}

}  // namespace

void Pump(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    wxTheApp->ProcessPendingEvents();
    wxEventLoopBase *loop = wxEventLoopBase::GetActive();
    if (loop) {
      while (loop->Pending()) loop->Dispatch();
      loop->ProcessIdle();
    } else {
      wxTheApp->Yield(true);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
}

void Settle() {
  // A round trip to the X server: what it sent before is then in the
  // toolkit's queue, and handled below.
  gdk_display_sync(gdk_display_get_default());
  for (int round = 0; round < 3; ++round) Pump(0);
}

bool WaitFor(const std::function<bool()> &condition, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    Pump(20);
  }
  return condition();
}

// Each piece of input is sent on the simulator's own connection, which is
// closed (and so flushed to the server) before the events are handled.
void Click(wxWindow *window, wxPoint at, bool right) {
  wxUIActionSimulator().MouseMove(screen_point(window, at));
  Settle();
  wxUIActionSimulator().MouseClick(right ? wxMOUSE_BTN_RIGHT : wxMOUSE_BTN_LEFT);
  Settle();
}

void DoubleClick(wxWindow *window, wxPoint at) {
  wxUIActionSimulator().MouseMove(screen_point(window, at));
  Settle();
  wxUIActionSimulator().MouseDblClick();
  Settle();
}

void TypeText(const std::string &text) {
  wxUIActionSimulator().Text(text.c_str());
  Settle();
}

void PressKey(int key, int modifiers) {
  wxUIActionSimulator().Char(key, modifiers);
  Settle();
}

int RunModal(wxDialog &dialog, const std::function<void()> &script) {
  dialog.CallAfter([&dialog, script] {
    WaitFor([&dialog] { return dialog.IsShownOnScreen(); });
    Settle();
    script();
    if (dialog.IsModal()) dialog.EndModal(wxID_CANCEL);
  });
  return dialog.ShowModal();
}

bool InMenu(const std::function<void()> &open, const std::function<void()> &script) {
  const int before = mapped_menus();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  bool ran = false, closed = false;
  int reopened = 0;
  wxTimer watch;
  watch.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
    if (ran) {
      // A popup menu's loop holds open() until it ends: a menu mapped once
      // the scripted one closed is another one the same input opened. It
      // goes as a user sends it away, and the wait fails.
      if (mapped_menus() <= before) {
        closed = true;
      } else if (closed) {
        closed = false;
        ++reopened;
        Settle();
        PressKey(WXK_ESCAPE);
      }
      return;
    }
    if (mapped_menus() <= before) {
      if (std::chrono::steady_clock::now() > deadline) watch.Stop();
      return;
    }
    // The map request has reached the X server (the menu took the
    // keyboard before it asked), and what it sent in turn is handled.
    Settle();
    script();
    ran = true;
    closed = mapped_menus() <= before;
  });
  watch.Start(20);
  open();
  WaitFor([&] { return ran || !watch.IsRunning(); });
  watch.Stop();
  EXPECT_EQ(reopened, 0) << "the input opened another menu once the first closed";
  return ran && reopened == 0;
}

bool ChooseFromMenu(const std::function<void()> &open, int key, const std::function<bool()> &done) {
  if (!InMenu(open, [key] { PressKey(key); })) return false;
  return WaitFor(done);
}

QuickSecondClicks::QuickSecondClicks() {
  g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &before_, nullptr);
  g_object_set(gtk_settings_get_default(), "gtk-double-click-time", kPatienceMs, nullptr);
}

QuickSecondClicks::~QuickSecondClicks() {
  g_object_set(gtk_settings_get_default(), "gtk-double-click-time", before_, nullptr);
}

bool HasKeyboard(wxWindow *window) {
  GtkWidget *widget = window->GetHandle();
  GtkWidget *top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  if (top == nullptr || !GTK_IS_WINDOW(top)) return false;
  GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(top));
  return focus != nullptr && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

bool TypeInto(wxWindow *field, const std::string &text) {
  auto *edit = dynamic_cast<wxTextCtrl *>(field);
  if (edit == nullptr || !WaitFor([edit] { return HasKeyboard(edit); })) return false;
  const wxString before = edit->GetValue();
  long from = 0, to = 0;
  edit->GetSelection(&from, &to);
  // What the field holds once the keys are in: the selection replaced.
  const wxString expected = before.Left(from) + wxString::FromUTF8(text) + before.Mid(to);
  TypeText(text);
  return WaitFor([&] { return edit->GetValue() == expected; });
}

bool WaitGone(const wxWindow *window) {
  return WaitFor([window] {
    for (const wxWindow *top : wxTopLevelWindows)
      if (top == window) return false;
    return true;
  });
}

void Screenshot(const std::string &name) {
  const char *display = std::getenv("DISPLAY");
  screenshot(display ? display : "", name);
}

void DrawnScreenshot(wxWindow *window, const std::string &name) {
  EXPECT_FALSE(DrawnPixels(wxGetTopLevelParent(window)).empty()) << name << " was not drawn";
  Screenshot(name);
}

std::string WindowPixels(wxWindow *window) {
  GdkWindow *shown = gtk_widget_get_window(window->GetHandle());
  if (shown == nullptr || !GDK_IS_X11_WINDOW(shown)) return "";
  const char *display = std::getenv("DISPLAY");
  const std::string file = std::filesystem::temp_directory_path() /
                           ("fw-widget-pixels-" + std::to_string(::getpid()) + ".rgb");
  std::string pixels =
      window_pixels(display ? display : "", std::to_string(GDK_WINDOW_XID(shown)), file);
  std::error_code error;
  std::filesystem::remove(file, error);
  return pixels;
}

std::string DrawnPixels(wxWindow *window) {
  Settle();
  std::string before = WindowPixels(window), now;
  const bool drawn = WaitFor([&] {
    Settle();
    now = WindowPixels(window);
    const bool same = !now.empty() && now == before;
    before = now;
    return same;
  });
  return drawn ? now : "";
}

bool TakeKeyboard(wxWindow *window) {
  wxWindow *top = wxGetTopLevelParent(window);
  GtkWidget *widget = top != nullptr ? top->GetHandle() : nullptr;
  if (widget == nullptr || !GTK_IS_WINDOW(widget)) return false;
  auto holds = [widget] { return gtk_window_has_toplevel_focus(GTK_WINDOW(widget)) != FALSE; };
  if (!WaitFor([top] { return top->IsShownOnScreen(); })) return false;
  Settle();
  if (holds()) return true;
  // The middle of what the X server shows (a native dialog has no client
  // area of the toolkit's).
  GdkWindow *shown = gtk_widget_get_window(widget);
  if (shown == nullptr) return false;
  int x = 0, y = 0;
  gdk_window_get_origin(shown, &x, &y);
  wxUIActionSimulator().MouseMove(x + gdk_window_get_width(shown) / 2,
                                  y + gdk_window_get_height(shown) / 2);
  Settle();
  if (holds()) return true;
  // The pointer gives the keyboard only while the X server's focus follows
  // it. A window that had the focus and went (a dialog closed before the
  // next one showed) leaves it on the root window, where no window
  // manager runs to hand it on: the test gives it to the window, as a
  // window manager would.
  gdk_window_focus(shown, GDK_CURRENT_TIME);
  Settle();
  return WaitFor(holds);
}

bool CloseAndWaitGone(const std::vector<wxWindow *> &windows) {
  std::vector<wxWeakRef<wxWindow>> kept(windows.begin(), windows.end());
  for (wxWindow *window : windows) window->Close(true);
  return WaitFor([&kept] {
    for (const wxWeakRef<wxWindow> &window : kept)
      if (window) return false;
    return true;
  });
}

}  // namespace fwwidget
