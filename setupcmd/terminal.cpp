#include "terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace setupcmd {

namespace {

// The settings to put back; kept where a signal handler can reach them.
struct termios g_saved;
volatile sig_atomic_t g_saved_valid = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

void restore_and_reraise(int signal_number) {
  if (g_saved_valid) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

RawKeys::RawKeys() {
  if (::isatty(STDIN_FILENO) == 0 || ::tcgetattr(STDIN_FILENO, &g_saved) != 0) return;
  g_saved_valid = 1;
  struct sigaction action {};
  action.sa_handler = restore_and_reraise;
  sigemptyset(&action.sa_mask);
  for (int s : kEndingSignals) ::sigaction(s, &action, nullptr);
  struct termios raw = g_saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  changed_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0;
}

RawKeys::~RawKeys() {
  if (changed_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
  if (g_saved_valid) {
    for (int s : kEndingSignals) ::signal(s, SIG_DFL);
    g_saved_valid = 0;
  }
}

int RawKeys::next() {
  unsigned char key;
  for (;;) {
    ssize_t got = ::read(STDIN_FILENO, &key, 1);
    if (got == 1) return key;
    if (got < 0 && errno == EINTR) continue;
    return -1;
  }
}

}  // namespace setupcmd
