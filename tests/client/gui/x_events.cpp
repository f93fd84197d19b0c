// The wait for a program's X events handled, on a connection of its own to
// the X server.
#include <X11/Xlib.h>
#include <poll.h>

#include <X11/Xutil.h>

#include <chrono>
#include <optional>
#include <string>

#include "gui/gui_session.h"

// A window manager's ping (_NET_WM_PING) goes to the window; the toolkit
// answers it on the root window when it reads it, and it reads further
// events only once those read before are handled.
bool events_handled(const std::string &display, const std::string &window, int timeout_ms) {
  // A window gone meanwhile is no reason to end the test program.
  XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
  Display *x = XOpenDisplay(display.c_str());
  if (x == nullptr || window.empty()) {
    if (x != nullptr) XCloseDisplay(x);
    return false;
  }
  const Window target = std::stoul(window);
  const Window root = DefaultRootWindow(x);
  XSelectInput(x, root, SubstructureNotifyMask);
  const Atom protocols = XInternAtom(x, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(x, "_NET_WM_PING", False);
  static long stamp = 1;
  const long mine = ++stamp;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(ping);
  event.xclient.data.l[1] = mine;
  event.xclient.data.l[2] = static_cast<long>(target);
  XSendEvent(x, target, False, NoEventMask, &event);
  XFlush(x);
  bool answered = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    while (!answered && XPending(x) > 0) {
      XEvent reply;
      XNextEvent(x, &reply);
      answered = reply.type == ClientMessage && reply.xclient.message_type == protocols &&
                 static_cast<Atom>(reply.xclient.data.l[0]) == ping &&
                 reply.xclient.data.l[1] == mine;
    }
    pollfd fd{ConnectionNumber(x), POLLIN, 0};
    if (!answered) ::poll(&fd, 1, 50);
  }
  XCloseDisplay(x);
  return answered;
}

// Menus and tips are override-redirect windows at the root: counted while
// they are mapped. Nothing is asked of the program that owns them.
int override_redirect_windows(const std::string &display) {
  XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
  Display *x = XOpenDisplay(display.c_str());
  if (x == nullptr) return -1;
  Window root_return, parent;
  Window *children = nullptr;
  unsigned count = 0;
  int mapped = 0;
  if (XQueryTree(x, DefaultRootWindow(x), &root_return, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(x, children[i], &attributes) != 0 && attributes.override_redirect &&
          attributes.map_state == IsViewable)
        ++mapped;
    }
  }
  if (children != nullptr) XFree(children);
  XCloseDisplay(x);
  return mapped;
}

// Read on a connection of the test's own, with no program started, so a
// picture takes milliseconds also on a busy machine.
std::optional<std::string> viewable_window_pixels(const std::string &display,
                                                  const std::string &window) {
  XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
  Display *x = XOpenDisplay(display.c_str());
  if (x == nullptr) return std::nullopt;
  std::optional<std::string> pixels;
  XWindowAttributes attributes;
  const Window target = window.empty() ? 0 : std::stoul(window);
  if (target != 0 && XGetWindowAttributes(x, target, &attributes) != 0 &&
      attributes.map_state == IsViewable) {
    pixels = std::string();
    if (XImage *image =
            XGetImage(x, target, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap)) {
      pixels->assign(image->data, static_cast<size_t>(image->bytes_per_line) * image->height);
      XDestroyImage(image);
    }
  }
  XCloseDisplay(x);
  return pixels;
}
