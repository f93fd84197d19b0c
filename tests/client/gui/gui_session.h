// What the tests of the program's windows share: an X server of their own,
// waits, screenshots into the build folder and xdotool.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"
#include "virtual_display.h"

extern char **environ;

// Waits until the program that owns the window (an id as xdotool prints
// it) has handled every X event sent to it before this call: keys, clicks,
// moves, focus. Whether it did within the time given.
bool events_handled(const std::string &display, const std::string &window, int timeout_ms);

// How many override-redirect windows (menus, tips) are mapped at the root.
int override_redirect_windows(const std::string &display);

// The pixels of the window while it is mapped and viewable (empty when they
// cannot be read); nothing once it is hidden or gone.
std::optional<std::string> viewable_window_pixels(const std::string &display,
                                                  const std::string &window);

namespace {

// The limit of every wait on the program: a busy machine may take long to
// get there, and a poll returns as soon as its condition holds.
constexpr int kPatienceMs = 90000;

// Polls the condition every poll_ms until it holds or timeout_ms pass.
inline bool wait_until(const std::function<bool()> &condition, int timeout_ms = kPatienceMs,
                       int poll_ms = 50) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
  }
  return condition();
}

// The environment of a program run on the display: its debug log in the
// sandbox, the leak suppressions of the toolkit's libraries.
inline std::map<std::string, std::optional<std::string>> program_environment(
    const std::string &display, const std::string &log_path) {
  return {{"DISPLAY", display},
          {"WAYLAND_DISPLAY", std::nullopt},
          {"NO_AT_BRIDGE", std::string("1")},
          {"FWSDK_DEBUG", log_path},
          {"LSAN_OPTIONS", std::string("suppressions=") + LSAN_SUPPRESSIONS}};
}

// A local folder below the sandbox (a folder "beta", a file "alpha.txt")
// as the explore profile "Sandbox Site", in the file the program reads at
// start.
inline void write_sandbox_site_profile(const std::string &sandbox) {
  const std::filesystem::path site = std::filesystem::path(sandbox) / "site";
  std::filesystem::create_directories(site / "beta");
  std::ofstream(site / "alpha.txt") << "alpha";
  const std::filesystem::path profiles =
      std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Nembrix";
  std::filesystem::create_directories(profiles);
  std::ofstream(profiles / "ExploreProfiles.txt")
      << "Name=Sandbox Site\nProtocol=file\nStartPath=" << site.string() << "\n";
}

// Runs a Python script on the registry store the environment names: the
// store's path is its first argument, the arguments given follow. How it
// ended (stderr "no FWSDK_REGISTRY" when there is no store).
inline fwtest::ProgramResult run_on_registry(const std::string &script,
                                             const std::vector<std::string> &arguments) {
  const char *registry = std::getenv("FWSDK_REGISTRY");
  if (registry == nullptr) return {-1, "no FWSDK_REGISTRY"};
  std::vector<std::string> words = {"-c", script, registry};
  words.insert(words.end(), arguments.begin(), arguments.end());
  fwtest::ProgramRun run = fwtest::start_program("/usr/bin/python3", words, {});
  return fwtest::wait_program(run, kPatienceMs);
}

// Writes a profile value of the program (section and name below its key
// HKEY_CURRENT_USER\Software\Nembrix\Ferrowyn) into the registry store the
// environment names, before the program starts: a number as REG_DWORD, a
// text as REG_SZ. What went wrong, or "" once it is written.
inline std::string store_profile_value(const std::string &section, const std::string &name,
                                       const std::string &value, bool number) {
  fwtest::ProgramResult result = run_on_registry(
      "import sqlite3, struct, sys\n"
      "db = sqlite3.connect(sys.argv[1])\n"
      "db.executescript('CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY "
      "AUTOINCREMENT, parent INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE, "
      "UNIQUE(parent, name)); CREATE TABLE IF NOT EXISTS vals(key INTEGER NOT NULL, name "
      "TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL, "
      "UNIQUE(key, name));')\n"
      "for root in ('HKEY_CLASSES_ROOT', 'HKEY_CURRENT_USER', 'HKEY_LOCAL_MACHINE', "
      "'HKEY_USERS'):\n"
      "    db.execute('INSERT OR IGNORE INTO keys(parent, name) VALUES(0, ?)', (root,))\n"
      "key = 0\n"
      "for part in ['HKEY_CURRENT_USER', 'Software', 'Nembrix', 'Ferrowyn', sys.argv[2]]:\n"
      "    db.execute('INSERT OR IGNORE INTO keys(parent, name) VALUES(?, ?)', (key, part))\n"
      "    key = db.execute('SELECT id FROM keys WHERE parent = ? AND name = ?',\n"
      "                     (key, part)).fetchone()[0]\n"
      "if sys.argv[5] == 'number':\n"
      "    kind, data = 4, struct.pack('<I', int(sys.argv[4]) & 0xFFFFFFFF)\n"
      "else:\n"
      "    kind, data = 1, sys.argv[4].encode() + b'\\0'\n"
      "db.execute('INSERT OR REPLACE INTO vals(key, name, type, data) VALUES(?, ?, ?, ?)',\n"
      "           (key, sys.argv[3], kind, data))\n"
      "db.commit()\n",
      {section, name, value, number ? "number" : "text"});
  return result.exit_code == 0 ? "" : "python3: " + result.stderr_text;
}

inline void screenshot(const std::string &display, const std::string &name) {
  std::string path = std::string(SCREENSHOT_FOLDER) + "/" + name + ".png";
  fwtest::ProgramRun run =
      fwtest::start_program("/usr/bin/import", {"-window", "root", path}, {{"DISPLAY", display}});
  fwtest::wait_program(run, kPatienceMs);
}

// The transfer entry cache files anywhere below a folder.
inline std::vector<std::filesystem::path> entry_cache_files(const std::string &root) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    if (it->path().filename().string().rfind("qrtEntry", 0) == 0) found.push_back(it->path());
  return found;
}

// Runs a program (looked up in PATH) with the environment given; its
// standard output.
inline std::string program_output(std::vector<std::string> words, char **envp) {
  int fds[2];
  if (::pipe(fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  char buffer[256];
  ssize_t n;
  while (pid > 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
  ::close(fds[0]);
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  return out;
}

// Runs xdotool on the display; its standard output.
inline std::string xdotool(const std::string &display, const std::vector<std::string> &arguments) {
  std::vector<std::string> words = {"xdotool"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env_words = {"DISPLAY=" + display};
  std::vector<char *> envp = {env_words[0].data(), nullptr};
  return program_output(std::move(words), envp.data());
}

// What a program that a test gives up waiting for leaves behind, for the
// failure message: it is ended, and how it ended, its standard error and
// its debug log are told (a program that died at start logs nothing).
inline std::string abandoned_program_report(fwtest::ProgramRun &run, const std::string &log_path) {
  fwtest::ProgramResult result = fwtest::wait_program(run, 0);
  std::ifstream log(log_path, std::ios::binary);
  std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  return "the program " +
         (result.exit_code < 0 ? std::string("was still running")
                               : "had ended with " + std::to_string(result.exit_code)) +
         "\n--- its standard error:\n" + result.stderr_text + "\n--- its debug log:\n" + logged;
}

// The first visible window on the display whose name holds the text; ""
// when none shows within the time given.
inline std::string visible_window_on(const std::string &display, const std::string &name,
                                     int timeout_ms = kPatienceMs) {
  std::string id;
  wait_until(
      [&] {
        std::istringstream lines(xdotool(display, {"search", "--onlyvisible", "--name", name}));
        std::getline(lines, id);
        return !id.empty();
      },
      timeout_ms);
  return id;
}

// Selects the Manager's first row and clicks the toolbar's Information
// button; the Information window whose title holds the text, "" when none
// shows within the time given. The button is enabled when the program next
// idles after the selection, which a busy machine can leave until after the
// click on it: then the row and the button are clicked again.
inline std::string open_first_rows_information(const std::string &display,
                                               const std::string &manager, const std::string &title,
                                               int timeout_ms = kPatienceMs) {
  std::string information;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (information.empty() && std::chrono::steady_clock::now() < deadline) {
    xdotool(display, {"mousemove", "--window", manager, "60", "102", "click", "1"});
    events_handled(display, manager, timeout_ms);
    xdotool(display, {"mousemove", "--window", manager, "307", "45", "click", "1"});
    events_handled(display, manager, timeout_ms);
    information = visible_window_on(display, title, 15000);
  }
  return information;
}

// Opens a window's menu by its key: once the menu is mapped and the program
// has handled what it did then (the menu takes the keyboard as it maps),
// keys go to the menu. A key that met no menu (it went to a window that
// was still in front, the start-up window) is pressed again. Whether the
// menu opened within the time given.
inline bool open_menu_by_key(const std::string &display, const std::string &window,
                             const std::string &key, int timeout_ms = kPatienceMs) {
  const int before = override_redirect_windows(display);
  auto open = [&] { return override_redirect_windows(display) > before; };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!open() && std::chrono::steady_clock::now() < deadline) {
    xdotool(display, {"key", key});
    events_handled(display, window, timeout_ms);
    wait_until(open, 10000);
  }
  return open() && events_handled(display, window, timeout_ms);
}

// The window's pixels (ImageMagick's import); "" when it cannot be read.
inline std::string window_pixels(const std::string &display, const std::string &window,
                                 const std::string &file, const std::string &crop = "") {
  std::vector<std::string> words = {"-window", window};
  if (!crop.empty()) words.insert(words.end(), {"-crop", crop, "+repage"});
  words.insert(words.end(), {"-depth", "8", "rgb:" + file});
  std::error_code error;
  std::filesystem::remove(file, error);
  fwtest::ProgramRun run = fwtest::start_program("/usr/bin/import", words, {{"DISPLAY", display}});
  fwtest::wait_program(run, kPatienceMs);
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits until the program has handled its input so far and the window
// stands drawn: two pictures of it in a row are the same. Whether it did
// within the time given.
inline bool window_drawn(const std::string &display, const std::string &window,
                         int timeout_ms = kPatienceMs) {
  if (!::events_handled(display, window, timeout_ms)) return false;
  const std::string file =
      std::filesystem::temp_directory_path() / ("fw-drawn-" + std::to_string(::getpid()) + ".rgb");
  std::string before = window_pixels(display, window, file);
  const bool drawn = wait_until(
      [&] {
        std::string now = window_pixels(display, window, file);
        const bool same = !now.empty() && now == before;
        before = std::move(now);
        return same;
      },
      timeout_ms);
  std::error_code error;
  std::filesystem::remove(file, error);
  return drawn;
}

struct Geometry {
  int x = -1, y = -1, width = -1, height = -1;
  bool operator==(const Geometry &other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
};

inline Geometry window_geometry(const std::string &display, const std::string &window) {
  std::istringstream lines(xdotool(display, {"getwindowgeometry", "--shell", window}));
  Geometry g;
  for (std::string line; std::getline(lines, line);) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    int value = std::atoi(line.c_str() + eq + 1);
    std::string key = line.substr(0, eq);
    if (key == "X") g.x = value;
    if (key == "Y") g.y = value;
    if (key == "WIDTH") g.width = value;
    if (key == "HEIGHT") g.height = value;
  }
  return g;
}

// Changes a window's place or size as a user would (the xdotool command
// given), until the window still shows the change once the program has
// handled it and all that followed. In the first moments after a window
// shows the program may undo such a change: its placer puts the window
// back where the window manager moved it, or before it has seen the window
// at its place (a few times at most), and the toolkit gives the window its
// own size once it is mapped. xdotool's --sync would wait for ever on a
// change undone. Whether the change held.
inline bool change_window_on(const std::string &display, const std::string &window,
                             const std::vector<std::string> &command,
                             const std::function<bool(const Geometry &)> &changed) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    xdotool(display, command);
    // Handled twice: the change, then whatever the program asked in turn.
    if (!events_handled(display, window, kPatienceMs) ||
        !events_handled(display, window, kPatienceMs) || !changed(window_geometry(display, window)))
      continue;
    // The window manager and the program may still place and lay it out
    // in answer: it is judged once the program has handled all that and the
    // window stands as before.
    Geometry last = window_geometry(display, window);
    Geometry now = last;
    const bool still = wait_until([&] {
      events_handled(display, window, kPatienceMs);
      now = window_geometry(display, window);
      const bool same = now == last;
      last = now;
      return same;
    });
    if (still && changed(now)) return true;
  }
  return false;
}

// Moves a window as a user would (see change_window_on). Whether it moved.
inline bool move_window_on(const std::string &display, const std::string &window, int x, int y) {
  const Geometry placed = window_geometry(display, window);
  return change_window_on(
      display, window, {"windowmove", window, std::to_string(x), std::to_string(y)},
      [&](const Geometry &now) { return now.x != placed.x || now.y != placed.y; });
}

// Gives a window's inside the size as a user would (see change_window_on).
// Whether it has that size.
inline bool resize_window_on(const std::string &display, const std::string &window, int width,
                             int height) {
  return change_window_on(
      display, window, {"windowsize", window, std::to_string(width), std::to_string(height)},
      [&](const Geometry &now) { return now.width == width && now.height == height; });
}

// A window of the program on the display, shown or not (the toolkit's own
// first window when the program shows none): "" when it has none.
inline std::string program_window_on(const std::string &display) {
  std::string id;
  wait_until([&] {
    std::istringstream lines(xdotool(display, {"search", "--class", "fwclient"}));
    std::getline(lines, id);
    return !id.empty();
  });
  return id;
}

}  // namespace
