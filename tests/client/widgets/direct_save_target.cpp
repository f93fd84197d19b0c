/*
 * Plays the receiving end of an X drag and drop that ends in a direct save. The constructor opens
 * a display connection, maps the window and starts a thread, and from then on that thread alone
 * reads the connection's events. Position messages are accepted as they come, the drop starts the
 * exchange of name and URL, and the source's selection answer ends it. The two strings learnt on
 * the way cross to the test under a mutex, while atomic flags tell it that the exchange is over
 * and tell the thread to stop.
 */
#include "direct_save_target.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cstdlib>

#include "explorer/shell_file_ops.h"

namespace fwwidget {

struct DirectSaveTarget::X {
  Display *display = nullptr;
  Window window = 0;
  Atom aware, enter, position, status, drop, finished, selection, action_copy, direct_save,
      text_plain, protocols, ping;

  // Slot 0 carries this window's id, by which the source knows who answers; the four arguments
  // fill the slots whose meaning depends on the message type.
  void Send(Window to, Atom type, long l1, long l2, long l3, long l4) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = to;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(window);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, to, False, NoEventMask, &event);
    XFlush(display);
  }
  // Gives an empty string for a missing property or one that is not made of bytes. The length
  // limit counts 32-bit units, so 4096 reads at most 16384 bytes.
  std::string Property(Window of, Atom property) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, of, property, 0, 4096, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 8)
      text.assign(reinterpret_cast<char *>(data), count);
    // The data is Xlib's and is freed even when its format was not accepted.
    if (data != nullptr) XFree(data);
    return text;
  }
};

DirectSaveTarget::DirectSaveTarget(int x, int y, std::string folder)
    : folder_(std::move(folder)), x_(x), y_(y), x11_(std::make_unique<X>()) {
  const char *name = std::getenv("DISPLAY");
  X &x11 = *x11_;
  x11.display = XOpenDisplay(name);
  if (x11.display == nullptr) return;
  auto atom = [&x11](const char *atom_name) { return XInternAtom(x11.display, atom_name, False); };
  x11.aware = atom("XdndAware");
  x11.enter = atom("XdndEnter");
  x11.position = atom("XdndPosition");
  x11.status = atom("XdndStatus");
  x11.drop = atom("XdndDrop");
  x11.finished = atom("XdndFinished");
  x11.selection = atom("XdndSelection");
  x11.action_copy = atom("XdndActionCopy");
  x11.direct_save = atom("XdndDirectSave0");
  x11.text_plain = atom("text/plain");
  x11.protocols = atom("WM_PROTOCOLS");
  x11.ping = atom("_NET_WM_PING");
  XSetWindowAttributes attributes = {};
  // The window manager leaves such a window alone, so it stays at x, y and middle_x() and
  // middle_y() keep pointing into it.
  attributes.override_redirect = True;
  attributes.background_pixel = 0xF0E0C0;
  x11.window =
      XCreateWindow(x11.display, DefaultRootWindow(x11.display), x, y, 260, 160, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  // A long, because Xlib takes format 32 data as an array of longs even where a long has 64 bits.
  long version = 5;
  XChangeProperty(x11.display, x11.window, x11.aware, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char *>(&version), 1);
  XMapRaised(x11.display, x11.window);
  // The server has handled the window's creation before the thread takes over the connection.
  XSync(x11.display, False);
  thread_ = std::thread([this] { Run(); });
}

DirectSaveTarget::~DirectSaveTarget() {
  // The thread must be joined before the display is closed, as it uses the connection until its
  // loop ends. Without a display it was never started, hence the joinable() check.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (x11_->display != nullptr) {
    XDestroyWindow(x11_->display, x11_->window);
    XCloseDisplay(x11_->display);
  }
}

bool DirectSaveTarget::ok() const { return x11_->display != nullptr; }

std::string DirectSaveTarget::window() const { return std::to_string(x11_->window); }

std::string DirectSaveTarget::proposed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return proposed_;
}

std::string DirectSaveTarget::reply() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reply_;
}

void DirectSaveTarget::Run() {
  X &x11 = *x11_;
  Window source = 0;
  // Until the end, so that pings are answered after the drop too.
  while (!stop_) {
    // With nothing queued the wait is at most 50 ms, so stop_ is noticed soon even when no event
    // comes.
    if (!XPending(x11.display)) {
      struct pollfd fd = {ConnectionNumber(x11.display), POLLIN, 0};
      ::poll(&fd, 1, 50);
      continue;
    }
    XEvent event;
    XNextEvent(x11.display, &event);
    if (event.type == ClientMessage) {
      const XClientMessageEvent &message = event.xclient;
      if (message.message_type == x11.protocols &&
          static_cast<Atom>(message.data.l[0]) == x11.ping) {
        // Back to the root, where the pinger listens.
        XEvent pong = event;
        const Window root = DefaultRootWindow(x11.display);
        pong.xclient.window = root;
        XSendEvent(x11.display, root, False, SubstructureNotifyMask | SubstructureRedirectMask,
                   &pong);
        XFlush(x11.display);
      } else if (message.message_type == x11.enter) {
        source = static_cast<Window>(message.data.l[0]);
      } else if (message.message_type == x11.position) {
        // The 1 accepts the drop at this position; the two zeros give an empty rectangle, so the
        // source goes on reporting moves.
        x11.Send(source, x11.status, 1, 0, 0, static_cast<long>(x11.action_copy));
      } else if (message.message_type == x11.drop) {
        const std::string name = x11.Property(source, x11.direct_save);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          proposed_ = name;
        }
        const std::string uri = fwc::FileUrlOfPath(folder_ + "/" + name);
        // The URL must be in place before the selection is asked for, since the source reads it
        // when that request reaches it.
        XChangeProperty(x11.display, source, x11.direct_save, x11.text_plain, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(uri.data()),
                        static_cast<int>(uri.size()));
        XConvertSelection(x11.display, x11.selection, x11.direct_save, x11.direct_save, x11.window,
                          static_cast<Time>(message.data.l[2]));
        XFlush(x11.display);
      }
    } else if (event.type == SelectionNotify) {
      // A refused conversion names no property and leaves the reply empty, yet still finishes the
      // drop.
      const std::string answer =
          event.xselection.property == None ? "" : x11.Property(x11.window, x11.direct_save);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        reply_ = answer;
      }
      x11.Send(source, x11.finished, 1, static_cast<long>(x11.action_copy), 0, 0);
      // Set last, so that a test which sees done() also finds the reply stored.
      done_ = true;
    }
  }
}

}  // namespace fwwidget
