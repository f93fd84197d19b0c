// fwclient on a display with a window manager (openbox) and a tray host
// (trayer), as a person meets it on a desktop: windows come back where they
// were left, the Manager closed to the tray stays there at the next start,
// the progress window after a restart and at a transfer's end, the status
// bar's lock-key panes. Screenshots of each go into the build folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "client_test_files.h"
#include "common/fw_test.h"
#include "gui/gui_session.h"
#include "peers/real_peers.h"
#include "program_runner.h"

namespace {

namespace fs = std::filesystem;

class DesktopSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    const std::map<std::string, std::optional<std::string>> env = {{"DISPLAY", display_.name()}};
    window_manager_ = fwtest::start_program("/usr/bin/openbox", {}, env);
    ASSERT_GT(window_manager_.pid, 0);
    // The window manager manages windows once it has announced itself on
    // the root window.
    ASSERT_TRUE(wait_until([&] {
      return root_property("_NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
    })) << "the window manager did not start";
    tray_ = fwtest::start_program(
        "/usr/bin/trayer",
        {"--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "120",
         "--heighttype", "pixel", "--height", "24", "--transparent", "false"},
        env);
    ASSERT_GT(tray_.pid, 0);
    ASSERT_TRUE(wait_until([&] {
      return !xdotool(display_.name(), {"search", "--name", "panel"}).empty();
    })) << "the tray host did not show";
  }
  void TearDown() override {
    for (fwtest::ProgramRun *run : {&tray_, &window_manager_}) {
      if (run->pid <= 0) continue;
      ::kill(run->pid, SIGTERM);
      fwtest::wait_program(*run, kPatienceMs);
    }
  }
  std::map<std::string, std::optional<std::string>> environment(const std::string &log) {
    return program_environment(display_.name(), sandbox_ + "/" + log);
  }
  fwtest::ProgramRun start(const std::vector<std::string> &arguments, const std::string &log) {
    fwtest::ProgramRun run = fwtest::start_program(FWCLIENT_PATH, arguments, environment(log));
    EXPECT_TRUE(wait_until([&] { return fs::exists(socket_); }))
        << fwtest::read_whole_file(sandbox_ + "/" + log);
    return run;
  }
  fwtest::ProgramResult quit(fwtest::ProgramRun &running) {
    fwtest::ProgramRun stop = fwtest::start_program(FWCLIENT_PATH, {"/quit"}, environment("q.log"));
    EXPECT_EQ(fwtest::wait_program(stop, kPatienceMs).exit_code, 0);
    fwtest::ProgramResult result = fwtest::wait_program(running, kPatienceMs);
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_TRUE(wait_until([&] { return !fs::exists(socket_); }));
    return result;
  }
  // The visible window whose name holds the text; "" when none within the
  // time given.
  std::string visible_window(const std::string &name, int timeout_ms = kPatienceMs) {
    return visible_window_on(display_.name(), name, timeout_ms);
  }
  // Waits until the window stands where it was left (the program places
  // it as it shows): its geometry then.
  Geometry geometry_once_at(const std::string &window, const Geometry &left) {
    wait_until([&] { return geometry(window) == left; });
    return geometry(window);
  }
  // A property of the root window as xprop prints it.
  std::string root_property(const std::string &name) {
    return fwpeers::run_program(
               {"/usr/bin/env", "DISPLAY=" + display_.name(), "/usr/bin/xprop", "-root", name})
        .output;
  }
  // The program's visible windows (its tips and menus are windows of
  // their own). A search that meets a window going away fails and prints
  // nothing: it is asked again (the program always has a window here).
  long program_windows() {
    long count = 0;
    wait_until([&] {
      std::string ids =
          xdotool(display_.name(), {"search", "--onlyvisible", "--class", "fwclient"});
      count = std::count(ids.begin(), ids.end(), '\n');
      return count > 0;
    });
    return count;
  }
  // Opens the File menu of the window: keys go on to it once it holds the
  // keyboard, which may come a while after the program handled the key.
  void open_file_menu(const std::string &window) {
    EXPECT_TRUE(open_menu_by_key(display_.name(), window, "alt+f")) << "the File menu did not open";
  }
  // Holds a server's processes (SIGSTOP) or lets them go on: a transfer
  // from it is still running while it is held.
  static void hold(const fwpeers::ServerProcess &server, bool held) {
    std::vector<pid_t> pids = {server.pid()};
    std::istringstream children(fwtest::read_whole_file("/proc/" + std::to_string(server.pid()) +
                                                        "/task/" + std::to_string(server.pid()) +
                                                        "/children"));
    for (pid_t child; children >> child;) pids.push_back(child);
    for (pid_t pid : pids) ::kill(pid, held ? SIGSTOP : SIGCONT);
  }
  // Starts the program on a download from a throttled nginx (100 KB/s, so
  // it runs for a minute) into sandbox/downloads; returns once the progress
  // window shows.
  fwtest::ProgramRun start_slow_download(const std::string &log) {
    const std::string url = slow_download_url();
    fs::create_directories(sandbox_ + "/downloads");
    fwtest::ProgramRun run =
        start({"-prefNoAskSched", "-prefDefPath", sandbox_ + "/downloads", url}, log);
    EXPECT_FALSE(visible_window("Progress - ").empty())
        << fwtest::read_whole_file(sandbox_ + "/" + log);
    return run;
  }
  // A download from a throttled nginx (100 KB/s, so it runs for a minute)
  // that the server started here serves.
  std::string slow_download_url() {
    fwpeers::NginxOptions options;
    options.extra_server_config = "location /slow/ { limit_rate 100k; }";
    slow_server_ = fwpeers::start_nginx(options);
    fwtest::write_random_file(slow_server_->root() + "/slow/payload.bin", 6000 * 1024, 11);
    return "http://127.0.0.1:" + std::to_string(slow_server_->port()) + "/slow/payload.bin";
  }
  // Whether the window manager stacks the window `upper` above `lower`.
  bool stacked_above(const std::string &upper, const std::string &lower) {
    auto hex = [](const std::string &id) {
      char text[32];
      std::snprintf(text, sizeof text, "0x%lx", std::stoul(id));
      return std::string(text) + ",";
    };
    std::string order = root_property("_NET_CLIENT_LIST_STACKING");
    while (!order.empty() && std::isspace(static_cast<unsigned char>(order.back())))
      order.pop_back();
    order += ",";
    const size_t up = order.find(hex(upper)), low = order.find(hex(lower));
    return up != std::string::npos && low != std::string::npos && up > low;
  }
  // The window that has the focus, as a decimal id ("" when none).
  std::string active_window() {
    std::string active = xdotool(display_.name(), {"getactivewindow"});
    while (!active.empty() && std::isspace(static_cast<unsigned char>(active.back())))
      active.pop_back();
    return active;
  }
  // A click into the lower left of a window's inside, as a user brings it
  // in front.
  void click_inside(const std::string &window) {
    const Geometry place = geometry(window);
    xdotool(display_.name(), {"mousemove", std::to_string(place.x + 30),
                              std::to_string(place.y + place.height - 40), "click", "1"});
  }
  // A later start with these arguments, handed to the running program: it
  // ends with 0.
  void later_start(const std::vector<std::string> &arguments) {
    fwtest::ProgramRun later =
        fwtest::start_program(FWCLIENT_PATH, arguments, environment("later.log"));
    EXPECT_EQ(fwtest::wait_program(later, kPatienceMs).exit_code, 0);
  }
  // The Manager and the progress window of a slow download, the progress
  // window moved over the Manager's middle.
  struct DownloadWindows {
    std::string manager, progress;
  };
  DownloadWindows progress_over_manager() {
    DownloadWindows windows{visible_window("Manager - Nembrix"), visible_window("Progress - ")};
    EXPECT_FALSE(windows.manager.empty());
    EXPECT_FALSE(windows.progress.empty());
    if (windows.manager.empty() || windows.progress.empty()) return windows;
    const Geometry place = geometry(windows.manager);
    move_window(windows.progress, place.x + place.width / 2, place.y + 40);
    return windows;
  }
  // How many of the program's visible windows are of the type
  // (_NET_WM_WINDOW_TYPE_TOOLTIP, ..._POPUP_MENU).
  int windows_of_type(const std::string &type) {
    std::istringstream ids(
        xdotool(display_.name(), {"search", "--onlyvisible", "--class", "fwclient"}));
    int count = 0;
    for (std::string id; ids >> id;) {
      const std::string line =
          fwpeers::run_program({"/usr/bin/env", "DISPLAY=" + display_.name(), "/usr/bin/xprop",
                                "-id", id, "_NET_WM_WINDOW_TYPE"})
              .output;
      if (line.find(type + "\n") != std::string::npos) ++count;
    }
    return count;
  }
  Geometry geometry(const std::string &window) { return window_geometry(display_.name(), window); }
  // Moves a window once the window manager has framed it (a move before
  // would be taken as the place of the frame's inside).
  void move_window(const std::string &window, int x, int y) {
    EXPECT_TRUE(wait_until([&] {
      return fwpeers::run_program({"/usr/bin/env", "DISPLAY=" + display_.name(), "/usr/bin/xprop",
                                   "-id", window, "_NET_FRAME_EXTENTS"})
                 .output.find(" = ") != std::string::npos;
    })) << "the window manager did not frame the window";
    EXPECT_TRUE(move_window_on(display_.name(), window, x, y)) << "the window did not move";
  }

  VirtualDisplay display_;
  const std::string sandbox_ = fwtest::sandbox();
  const std::string socket_ = sandbox_ + "/runtime/Ferrowyn/instance.sock";
  fwtest::ProgramRun window_manager_, tray_;
  std::unique_ptr<fwpeers::ServerProcess> slow_server_;
};

// Closed to the tray, the Manager stays hidden at the next start; shown
// again from the tray, the next start shows it.
TEST_F(DesktopSession, TheManagerClosedToTheTrayStartsHiddenUntilShownAgain) {
  fwtest::ProgramRun first = start({}, "first.log");
  std::string manager = visible_window("Manager - Nembrix");
  ASSERT_FALSE(manager.empty()) << fwtest::read_whole_file(sandbox_ + "/first.log");
  // The toolbar's free end shows no tip (a tip is a window of its own).
  // Counted once the Manager is drawn, the start-up window gone with the
  // start's work (it may still be mapped when the Manager shows); a tip
  // would add one.
  window_drawn(display_.name(), manager);
  const auto windows_before = program_windows();
  xdotool(display_.name(), {"mousemove", "--window", manager, "860", "45"});
  events_handled(display_.name(), manager, kPatienceMs);
  // A tip that is not there cannot be waited for: the pointer rests over
  // the free end for longer than the toolkit's tip delay (half a second)
  // once the program has taken the move in. The pause only proves that no
  // tip comes: a slow machine can make it show too late to be seen (the
  // test then passes without proof), never make one show wrongly.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  events_handled(display_.name(), manager, kPatienceMs);
  EXPECT_LE(program_windows(), windows_before) << "a tip over the toolbar";
  screenshot(display_.name(), "fwclient_toolbar_hovered");
  xdotool(display_.name(), {"windowactivate", "--sync", manager});
  xdotool(display_.name(), {"key", "alt+F4"});
  EXPECT_TRUE(wait_until([&] { return visible_window("Manager - Nembrix", 0).empty(); }))
      << "the Manager did not go to the tray";
  screenshot(display_.name(), "fwclient_manager_closed_to_tray");
  quit(first);

  fwtest::ProgramRun second = start({}, "second.log");
  // Looked at once the program has handled what the start gave it to do.
  EXPECT_TRUE(events_handled(display_.name(), program_window_on(display_.name()), kPatienceMs));
  EXPECT_TRUE(visible_window("Manager - Nembrix", 0).empty()) << "it was closed to the tray";
  // A double click on the tray icon (the tray host's rightmost slot) brings
  // it back.
  xdotool(display_.name(),
          {"mousemove", "1012", "756", "click", "--repeat", "2", "--delay", "120", "1"});
  EXPECT_FALSE(visible_window("Manager - Nembrix").empty()) << "the tray icon did not restore it";
  quit(second);

  fwtest::ProgramRun third = start({}, "third.log");
  const std::string shown = visible_window("Manager - Nembrix");
  EXPECT_FALSE(shown.empty()) << "restored, it shows again";
  // Pictured once the start's work is done and the window is drawn.
  EXPECT_TRUE(window_drawn(display_.name(), shown));
  screenshot(display_.name(), "fwclient_manager_shown_again");
  quit(third);
}

// The progress window follows a download from nginx, is moved, and the
// program is stopped half-way; the next start takes the transfer up and the
// window comes back where it was left, laid out as before (labels on its
// buttons, the same size at the same level); at the end it shows 100 % and
// the completion for a while before it goes. The tray tip is hovered over
// meanwhile, and the file arrives whole.
TEST_F(DesktopSession, TheProgressWindowAfterARestartAndAtTheEnd) {
  fwpeers::NginxOptions options;
  options.extra_server_config = "location /slow/ { limit_rate 200k; }";
  std::unique_ptr<fwpeers::ServerProcess> server = fwpeers::start_nginx(options);
  const std::string content =
      fwtest::write_random_file(server->root() + "/slow/payload.bin", 2400 * 1024, 7);
  const std::string downloads = sandbox_ + "/downloads";
  fs::create_directories(downloads);
  const std::string url =
      "http://127.0.0.1:" + std::to_string(server->port()) + "/slow/payload.bin";

  fwtest::ProgramRun first =
      start({"-prefNoAskSched", "-prefDefPath", downloads, url}, "first.log");
  // Held there (the server stopped) from a quarter of its bytes (they go
  // into the program's working file) until the program has quit, so that
  // the transfer stops half-way however long the steps below take.
  std::error_code error;
  auto received = [&] {
    uintmax_t total = 0;
    std::error_code ignored;
    for (const auto &entry : fs::recursive_directory_iterator(downloads, ignored))
      if (entry.is_regular_file(ignored)) total += entry.file_size(ignored);
    return total;
  };
  // A quarter in: the window shows the transfer at its full level (the
  // bar and percentage), the level the next start comes back at.
  ASSERT_TRUE(wait_until([&] { return received() >= content.size() / 4; }, kPatienceMs, 1))
      << "the download did not get a quarter in";
  hold(*server, true);
  std::string progress = visible_window("Progress - ");
  ASSERT_FALSE(progress.empty()) << fwtest::read_whole_file(sandbox_ + "/first.log");
  const Geometry centred = geometry(progress);
  EXPECT_GT(centred.x, 100) << "a first use is centred, not in the corner";
  EXPECT_GT(centred.y, 100);
  move_window(progress, 600, 400);
  // Taken in by the program once it has handled the move.
  EXPECT_TRUE(window_drawn(display_.name(), progress));
  const Geometry moved = geometry(progress);
  // The tray tip while the transfer runs: a window of its own.
  const int windows_before_tip = override_redirect_windows(display_.name());
  xdotool(display_.name(), {"mousemove", "1012", "756"});
  EXPECT_TRUE(wait_until([&] {
    return override_redirect_windows(display_.name()) > windows_before_tip;
  })) << "no tip over the tray icon";
  screenshot(display_.name(), "fwclient_tray_tip");
  xdotool(display_.name(), {"mousemove", "300", "600"});
  const auto before_quit = fs::file_size(downloads + "/payload.bin", error);
  fwtest::ProgramResult first_result = quit(first);
  hold(*server, false);
  ASSERT_NE(fs::file_size(downloads + "/payload.bin", error), content.size())
      << "stopped half-way; before quitting it had " << before_quit << "\n"
      << fwtest::read_whole_file(sandbox_ + "/first.log") << first_result.stderr_text;

  fwtest::ProgramRun second = start({}, "second.log");
  progress = visible_window("Progress - ");
  ASSERT_FALSE(progress.empty()) << fwtest::read_whole_file(sandbox_ + "/second.log");
  const Geometry restarted = geometry_once_at(progress, moved);
  EXPECT_EQ(restarted.x, moved.x);
  EXPECT_EQ(restarted.y, moved.y);
  EXPECT_EQ(restarted.width, moved.width) << "the same level has the same size";
  EXPECT_EQ(restarted.height, moved.height);
  screenshot(display_.name(), "fwclient_progress_after_restart");

  // A picture of the window while the transfer still runs (taken before
  // the file is found short, so it shows 99 % at most), until the last
  // byte is in. The pictures are read on the test's own X connection: the
  // end stays in sight for a few seconds only, which a picture taken by a
  // program started for it can miss on a busy machine.
  std::string running;
  ASSERT_TRUE(wait_until(
      [&] {
        const std::string now =
            viewable_window_pixels(display_.name(), progress).value_or(std::string());
        std::error_code error;
        if (fs::file_size(downloads + "/payload.bin", error) == content.size()) return true;
        running = now;
        return false;
      },
      120000));
  // The end (100 %, the completion) is the window's last frame: another
  // picture than the running one, standing still while the window shows.
  std::string last = running;
  bool end_shown = false;
  wait_until([&] {
    const std::optional<std::string> now = viewable_window_pixels(display_.name(), progress);
    if (!now) return true;
    end_shown = !now->empty() && *now != running && *now == last;
    last = *now;
    return end_shown;
  });
  EXPECT_TRUE(end_shown) << "the window did not show the end, or went before it stood still";
  screenshot(display_.name(), "fwclient_progress_completed");
  EXPECT_TRUE(visible_window("Progress - ", 0).empty() ||
              wait_until([&] { return visible_window("Progress - ", 0).empty(); }))
      << "it goes once the queue is idle";
  fwtest::ProgramResult second_result = quit(second);
  EXPECT_TRUE(fwtest::read_whole_file(downloads + "/payload.bin") == content);
  // GTK says so when a window is laid out smaller than its controls need.
  for (const fwtest::ProgramResult *result : {&first_result, &second_result}) {
    EXPECT_EQ(result->stderr_text.find("Negative content height"), std::string::npos)
        << result->stderr_text;
  }
}

// The Manager comes back where it was left; maximised, with an entry whose
// schedule text is long; the lock keys show in the status bar.
TEST_F(DesktopSession, TheManagerPlacedMaximisedAndItsLockKeyPanes) {
  fs::create_directories(sandbox_ + "/dl");
  fwtest::ProgramRun first =
      start({"ftp://127.0.0.1:9/pub/a-file-with-a-long-name.zip", sandbox_ + "/dl"}, "first.log");
  std::string manager = visible_window("Manager - Nembrix");
  ASSERT_FALSE(manager.empty());
  // Left at a size of the user's: one the program had not given it.
  EXPECT_TRUE(resize_window_on(display_.name(), manager, 640, 360)) << "the window kept its size";
  move_window(manager, 150, 120);
  const Geometry left = geometry(manager);
  quit(first);

  fwtest::ProgramRun second = start({}, "second.log");
  manager = visible_window("Manager - Nembrix");
  ASSERT_FALSE(manager.empty());
  const Geometry back = geometry_once_at(manager, left);
  EXPECT_EQ(back.x, left.x);
  EXPECT_EQ(back.y, left.y);

  // The lock keys: the status bar's right end differs with Num Lock on
  // (its pixels, taken from the window itself).
  auto status_bar = [&](const std::string &name) {
    Geometry g = geometry(manager);
    return window_pixels(
        display_.name(), manager, sandbox_ + "/bar-" + name + ".rgb",
        "160x22+" + std::to_string(g.width - 160) + "+" + std::to_string(g.height - 22));
  };
  xdotool(display_.name(), {"windowactivate", "--sync", manager});
  window_drawn(display_.name(), manager);
  const std::string off = status_bar("off");
  EXPECT_FALSE(off.empty());
  xdotool(display_.name(), {"key", "Num_Lock"});
  xdotool(display_.name(), {"mousemove", "--window", manager, "300", "200"});
  EXPECT_TRUE(wait_until([&] { return status_bar("on") != off; }))
      << "Num Lock on shows in its pane";
  screenshot(display_.name(), "fwclient_manager_num_lock");
  xdotool(display_.name(), {"key", "Num_Lock"});
  xdotool(display_.name(), {"mousemove", "--window", manager, "310", "200"});
  EXPECT_TRUE(wait_until([&] { return status_bar("off-again") == off; })) << "and goes with it";

  // Maximised by a double click on its title bar (xdotool counts the
  // frame's top twice: the title bar lies 20-40 pixels above its y).
  xdotool(display_.name(), {"mousemove", std::to_string(back.x + 200), std::to_string(back.y - 30),
                            "click", "--repeat", "2", "--delay", "120", "1"});
  EXPECT_TRUE(wait_until([&] { return geometry(manager).width >= 1000; }));
  // The pointer now rests on the toolbar: moved to the empty list, so no
  // tip covers the columns in the picture.
  xdotool(display_.name(), {"mousemove", "500", "600"});
  window_drawn(display_.name(), manager);
  screenshot(display_.name(), "fwclient_manager_maximised");
  quit(second);
}

// A user who starts the program without arguments adds a transfer with
// File > Open URL; Exit then warns that a transfer is due, Escape stays,
// and the warning's Exit button ends the program.
TEST_F(DesktopSession, OpenURLFromTheFileMenuAndTheExitWarning) {
  fwtest::ProgramRun run = start({}, "run.log");
  std::string manager = visible_window("Manager - Nembrix");
  ASSERT_FALSE(manager.empty()) << fwtest::read_whole_file(sandbox_ + "/run.log");
  xdotool(display_.name(), {"windowactivate", "--sync", manager});
  open_file_menu(manager);
  xdotool(display_.name(), {"key", "o"});
  std::string open_url = visible_window("Open URL");
  ASSERT_FALSE(open_url.empty()) << "File > Open URL opened no dialog";
  xdotool(display_.name(), {"type", "--delay", "20", "ftp://127.0.0.1:9/pub/report.pdf"});
  window_drawn(display_.name(), open_url);
  screenshot(display_.name(), "fwclient_open_url");
  xdotool(display_.name(), {"key", "Return"});
  EXPECT_TRUE(wait_until([&] { return visible_window("Open URL", 0).empty(); }));
  EXPECT_TRUE(wait_until([&] { return entry_cache_files(sandbox_).size() == 1; }))
      << "the URL became no entry";

  // The entry is ready, runs or waits for its next attempt (nothing
  // listens on port 9): in each of these Exit warns.
  auto ask_exit = [&] {
    xdotool(display_.name(), {"windowactivate", "--sync", manager});
    open_file_menu(manager);
    xdotool(display_.name(), {"key", "x"});
    return visible_window("Exit Warning");
  };
  std::string warning = ask_exit();
  ASSERT_FALSE(warning.empty()) << "Exit gave no warning";
  screenshot(display_.name(), "fwclient_exit_warning");
  xdotool(display_.name(), {"key", "Escape"});
  EXPECT_TRUE(wait_until([&] { return visible_window("Exit Warning", 0).empty(); }));
  EXPECT_TRUE(events_handled(display_.name(), manager, kPatienceMs)) << "Escape stays";
  EXPECT_FALSE(visible_window("Manager - Nembrix", 0).empty()) << "Escape stays";
  warning = ask_exit();
  ASSERT_FALSE(warning.empty());
  xdotool(display_.name(), {"key", "Return"});
  fwtest::ProgramResult result = fwtest::wait_program(run, kPatienceMs);
  EXPECT_EQ(0, result.exit_code) << result.stderr_text;
  EXPECT_EQ(1u, entry_cache_files(sandbox_).size()) << "the queue is kept";
}

// A download into a folder that was removed: "Destination Directory Not
// Found" asks, and Change Destination lets it finish in another folder.
TEST_F(DesktopSession, ADownloadIntoARemovedFolderFinishesInAnotherOne) {
  fwpeers::NginxOptions options;
  std::unique_ptr<fwpeers::ServerProcess> server = fwpeers::start_nginx(options);
  ASSERT_TRUE(server) << "nginx did not start";
  const std::string content =
      fwtest::write_random_file(server->root() + "/payload.bin", 256 * 1024, 6);
  const std::string gone = sandbox_ + "/gone";
  const std::string other = sandbox_ + "/other";
  fs::create_directories(other);
  const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/payload.bin";
  fwtest::ProgramRun run =
      start({"-quitWhenDone", "-prefNoAskSched", "-prefDefPath", gone, url}, "run.log");
  std::string ask = visible_window("Destination Directory Not Found");
  ASSERT_FALSE(ask.empty()) << fwtest::read_whole_file(sandbox_ + "/run.log");
  screenshot(display_.name(), "fwclient_destination_not_found");
  xdotool(display_.name(), {"windowactivate", "--sync", ask});
  xdotool(display_.name(), {"key", "Return"});
  // The save dialog: the whole path typed into its name field.
  std::string save = visible_window("Receive File");
  ASSERT_FALSE(save.empty()) << "Change Destination opened no chooser";
  xdotool(display_.name(), {"windowactivate", "--sync", save});
  window_drawn(display_.name(), save);
  xdotool(display_.name(), {"key", "ctrl+a"});
  xdotool(display_.name(), {"type", "--delay", "10", other + "/payload.bin"});
  window_drawn(display_.name(), save);
  screenshot(display_.name(), "fwclient_receive_destination");
  xdotool(display_.name(), {"key", "Return"});
  fwtest::ProgramResult result = fwtest::wait_program(run, kPatienceMs);
  EXPECT_EQ(0, result.exit_code) << result.stderr_text;
  EXPECT_EQ(content, fwtest::read_whole_file(other + "/payload.bin"));
  EXPECT_FALSE(fs::exists(gone)) << "the removed folder stays removed";
}

// A download from an FTP server without anonymous access: the program
// asks for a user name and password (after the server refused the
// anonymous names and ended the session), and what the user types there
// finishes the download.
TEST_F(DesktopSession, TypedCredentialsFinishTheDownload) {
  fwpeers::PyFtpdOptions options;
  options.anonymous = false;
  options.python = "Handler.auth_failed_timeout = 0.2\n";
  std::unique_ptr<fwpeers::ServerProcess> server = fwpeers::start_pyftpdlib(options);
  ASSERT_TRUE(server) << "pyftpdlib did not start";
  const std::string content =
      fwtest::write_random_file(server->root() + "/report.bin", 128 * 1024, 8);
  const std::string downloads = sandbox_ + "/downloads";
  fs::create_directories(downloads);
  const std::string url = "ftp://127.0.0.1:" + std::to_string(server->port()) + "/report.bin";
  fwtest::ProgramRun run =
      start({"-quitWhenDone", "-prefNoAskSched", "-prefDefPath", downloads, url}, "run.log");
  std::string ask = visible_window("Requires Authorization");
  ASSERT_FALSE(ask.empty()) << fwtest::read_whole_file(sandbox_ + "/run.log");
  xdotool(display_.name(), {"windowactivate", "--sync", ask});
  window_drawn(display_.name(), ask);
  xdotool(display_.name(), {"type", "--delay", "20", fwpeers::kUser});
  xdotool(display_.name(), {"key", "Tab"});
  xdotool(display_.name(), {"type", "--delay", "20", fwpeers::kPassword});
  window_drawn(display_.name(), ask);
  screenshot(display_.name(), "fwclient_requires_authorization");
  xdotool(display_.name(), {"key", "Return"});
  fwtest::ProgramResult result = fwtest::wait_program(run, kPatienceMs);
  EXPECT_EQ(0, result.exit_code) << result.stderr_text;
  EXPECT_TRUE(fwtest::read_whole_file(downloads + "/report.bin") == content)
      << fwtest::read_whole_file(sandbox_ + "/run.log");
}

// A folder URL from the command line: the folder's files and those of its
// subfolder arrive in a folder of its name, and the program ends when the
// last of them is done.
TEST_F(DesktopSession, AFolderUrlDownloadsTheWholeTree) {
  std::unique_ptr<fwpeers::ServerProcess> server = fwpeers::start_pyftpdlib();
  ASSERT_TRUE(server) << "pyftpdlib did not start";
  const std::string top = fwtest::write_random_file(server->root() + "/pub/top.bin", 20000, 9);
  const std::string inner =
      fwtest::write_random_file(server->root() + "/pub/sub/inner.bin", 30000, 10);
  const std::string downloads = sandbox_ + "/downloads";
  fs::create_directories(downloads);
  const std::string url = "ftp://127.0.0.1:" + std::to_string(server->port()) + "/pub";
  fwtest::ProgramRun run =
      start({"-quitWhenDone", "-prefNoAskSched", "-prefDefPath", downloads, url}, "run.log");
  std::string manager = visible_window("Manager - Nembrix");
  ASSERT_FALSE(manager.empty()) << fwtest::read_whole_file(sandbox_ + "/run.log");
  fwtest::ProgramResult result = fwtest::wait_program(run, kPatienceMs);
  EXPECT_EQ(0, result.exit_code) << result.stderr_text;
  EXPECT_TRUE(fwtest::read_whole_file(downloads + "/pub/top.bin") == top)
      << fwtest::read_whole_file(sandbox_ + "/run.log");
  EXPECT_TRUE(fwtest::read_whole_file(downloads + "/pub/sub/inner.bin") == inner);
}

// The same from a hidden program: it asks nothing, but the folder still
// becomes its files (it once failed the folder's entry and ended with
// exit code 0 and nothing received).
TEST_F(DesktopSession, AHiddenProgramDownloadsAFolderUrlToo) {
  std::unique_ptr<fwpeers::ServerProcess> server = fwpeers::start_pyftpdlib();
  ASSERT_TRUE(server) << "pyftpdlib did not start";
  const std::string top = fwtest::write_random_file(server->root() + "/pub/top.bin", 20000, 11);
  const std::string inner =
      fwtest::write_random_file(server->root() + "/pub/sub/inner.bin", 30000, 12);
  const std::string downloads = sandbox_ + "/downloads";
  fs::create_directories(downloads);
  const std::string url = "ftp://127.0.0.1:" + std::to_string(server->port()) + "/pub";
  fwtest::ProgramRun run = start(
      {"-hidden", "-quitWhenDone", "-prefNoAskSched", "-prefDefPath", downloads, url}, "run.log");
  fwtest::ProgramResult result = fwtest::wait_program(run, kPatienceMs);
  EXPECT_EQ(0, result.exit_code) << result.stderr_text;
  EXPECT_TRUE(fwtest::read_whole_file(downloads + "/pub/top.bin") == top)
      << fwtest::read_whole_file(sandbox_ + "/run.log");
  EXPECT_TRUE(fwtest::read_whole_file(downloads + "/pub/sub/inner.bin") == inner);
}

// A program started hidden makes its Manager window only once it is asked
// for: a later start without -hidden shows it, laid out whole (menus,
// toolbar, list, status bar) and listing the download the hidden start is
// carrying out.
TEST_F(DesktopSession, AHiddenStartShowsItsManagerWhenALaterStartAsksForIt) {
  const std::string url = slow_download_url();
  const std::string downloads = sandbox_ + "/downloads";
  fs::create_directories(downloads);
  fwtest::ProgramRun run =
      start({"-hidden", "-prefNoAskSched", "-prefDefPath", downloads, url}, "hidden.log");
  ASSERT_TRUE(wait_until([&] { return fs::exists(downloads + "/payload.bin.qrtData"); }))
      << fwtest::read_whole_file(sandbox_ + "/hidden.log");
  EXPECT_TRUE(visible_window("Manager - Nembrix", 0).empty()) << "a hidden start showed it";

  later_start({});
  const std::string manager = visible_window("Manager - Nembrix");
  ASSERT_FALSE(manager.empty()) << fwtest::read_whole_file(sandbox_ + "/hidden.log");
  EXPECT_TRUE(window_drawn(display_.name(), manager));
  screenshot(display_.name(), "fwclient_hidden_start_manager_shown");
  quit(run);
}

// fwclient -explore NAME on a desktop: the Explore window opened at the
// start ends up in front of the Manager window (which shows first) and has
// the focus.
TEST_F(DesktopSession, TheExploreWindowOpenedAtStartIsInFrontOfTheManager) {
  write_sandbox_site_profile(sandbox_);
  fwtest::ProgramRun run = start({"-explore", "Sandbox Site"}, "explore.log");
  const std::string manager = visible_window("Manager - Nembrix");
  const std::string explore = visible_window("Sandbox Site");
  ASSERT_FALSE(manager.empty()) << fwtest::read_whole_file(sandbox_ + "/explore.log");
  ASSERT_FALSE(explore.empty()) << fwtest::read_whole_file(sandbox_ + "/explore.log");
  // The order of the window manager's stack, bottom first, as decimal ids.
  auto stack = [&] {
    std::vector<std::string> ids;
    const std::string text = root_property("_NET_CLIENT_LIST_STACKING");
    for (size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2))
      ids.push_back(std::to_string(std::stoul(text.substr(at), nullptr, 16)));
    return ids;
  };
  auto in_front = [&] {
    std::vector<std::string> ids = stack();
    auto m = std::find(ids.begin(), ids.end(), manager),
         e = std::find(ids.begin(), ids.end(), explore);
    return m != ids.end() && e != ids.end() && e > m;
  };
  // Whatever the start-up still does in its first moments, the order
  // holds: looked at once both windows are drawn.
  window_drawn(display_.name(), manager);
  window_drawn(display_.name(), explore);
  EXPECT_TRUE(wait_until(in_front)) << "the Explore window is behind the Manager";
  std::string active;
  wait_until([&] {
    active = xdotool(display_.name(), {"getactivewindow"});
    while (!active.empty() && (active.back() == '\n' || active.back() == ' ')) active.pop_back();
    return active == explore;
  });
  EXPECT_EQ(explore, active) << "the Explore window has the focus";
  screenshot(display_.name(), "fwclient_explore_in_front");
  quit(run);
}

// The tray menu opened while a transfer runs: the tip, which changes with
// the transfer and the animated icon, stays away while the menu is up (the
// pointer rests on the icon, so a new tip would cover the menu).
TEST_F(DesktopSession, TheTrayMenuStaysClearOfTheTipWhileATransferRuns) {
  fwtest::ProgramRun run = start_slow_download("tray.log");
  const std::string file = sandbox_ + "/downloads/payload.bin";
  ASSERT_TRUE(wait_until([&] {
    std::error_code error;
    return fs::exists(file, error) || fs::exists(file + ".qrtData", error);
  })) << "the transfer did not start";

  xdotool(display_.name(), {"mousemove", "1012", "756", "click", "3"});
  ASSERT_TRUE(wait_until([&] { return windows_of_type("_NET_WM_WINDOW_TYPE_POPUP_MENU") > 0; }))
      << "the tray menu did not open";
  // A tip that is not there cannot be waited for: the menu stays up for
  // longer than two steps of the icon's animation (1.5 s each), each of
  // which would show the tip anew, once the program has taken the click in.
  // The pause only proves that no tip comes: a slow machine can put the
  // animation's steps after it (the test then passes without proof), never
  // make a tip show wrongly.
  events_handled(display_.name(), program_window_on(display_.name()), kPatienceMs);
  std::this_thread::sleep_for(std::chrono::milliseconds(4000));
  screenshot(display_.name(), "fwclient_tray_menu_during_transfer");
  EXPECT_EQ(windows_of_type("_NET_WM_WINDOW_TYPE_TOOLTIP"), 0) << "a tip over the tray menu";
  EXPECT_EQ(windows_of_type("_NET_WM_WINDOW_TYPE_POPUP_MENU"), 1);

  xdotool(display_.name(), {"key", "Escape"});
  EXPECT_TRUE(wait_until([&] { return windows_of_type("_NET_WM_WINDOW_TYPE_POPUP_MENU") == 0; }))
      << "Escape did not close the tray menu";
  quit(run);
}

// The progress window is a window of its own beside the Manager, not a
// palette that stays over it: a click in the Manager brings the Manager in
// front of it.
TEST_F(DesktopSession, AClickInTheManagerBringsItInFrontOfTheProgressWindow) {
  fwtest::ProgramRun run = start_slow_download("front.log");
  const auto [manager, progress] = progress_over_manager();
  ASSERT_FALSE(manager.empty() || progress.empty());
  ASSERT_TRUE(wait_until([&] { return stacked_above(progress, manager); }))
      << "the progress window did not come up over the Manager";

  click_inside(manager);
  EXPECT_TRUE(wait_until([&] { return stacked_above(manager, progress); }))
      << "the Manager stayed behind the progress window";
  screenshot(display_.name(), "fwclient_manager_in_front_of_progress");
  quit(run);
}

// A transfer left running at the end brings the progress window back with
// the next start: it comes up in front of the Manager, which has the focus
// then, drawn whole; a click in the Manager still brings the Manager in
// front.
TEST_F(DesktopSession, TheProgressWindowBackAtAStartComesUpInFrontOfTheManager) {
  fwtest::ProgramRun first = start_slow_download("first.log");
  quit(first);

  fwtest::ProgramRun run = start({}, "second.log");
  const std::string manager = visible_window("Manager - Nembrix");
  const std::string progress = visible_window("Progress - ");
  ASSERT_FALSE(manager.empty()) << fwtest::read_whole_file(sandbox_ + "/second.log");
  ASSERT_FALSE(progress.empty()) << fwtest::read_whole_file(sandbox_ + "/second.log");
  // Once the Manager has come up with the focus, the start is over.
  EXPECT_TRUE(wait_until([&] {
    return active_window() == manager && stacked_above(progress, manager);
  })) << "the progress window stayed behind the Manager";
  EXPECT_TRUE(window_drawn(display_.name(), progress));
  EXPECT_EQ(active_window(), manager) << "the progress window took the focus";
  screenshot(display_.name(), "fwclient_progress_back_in_front_of_manager");

  click_inside(manager);
  EXPECT_TRUE(wait_until([&] { return stacked_above(manager, progress); }))
      << "the Manager stayed behind the progress window";
  quit(run);
}

// A later start without a request brings the running program's windows
// forward: the Manager, and the progress window in front of it when that
// is shown.
TEST_F(DesktopSession, ALaterStartBringsTheProgressWindowInFrontOfTheManager) {
  fwtest::ProgramRun run = start_slow_download("front.log");
  const auto [manager, progress] = progress_over_manager();
  ASSERT_FALSE(manager.empty() || progress.empty());
  click_inside(manager);
  ASSERT_TRUE(wait_until([&] { return stacked_above(manager, progress); }))
      << "the Manager did not come in front of the progress window";

  later_start({});
  EXPECT_TRUE(wait_until([&] { return stacked_above(progress, manager); }))
      << "the progress window stayed behind the Manager";
  screenshot(display_.name(), "fwclient_later_start_brings_progress");
  quit(run);
}

// A later start with -Progress, while the program shows none of its
// windows, shows the progress window: with the Manager in the tray the
// Manager comes back beside it, with -hidden the Manager stays away.
TEST_F(DesktopSession, ALaterStartWithProgressShowsItWhenNoWindowWasShown) {
  struct Case {
    std::vector<std::string> request;
    bool manager_shown;
  };
  const Case cases[] = {
      {{"-Progress"}, true},
      {{"-hidden", "-Progress"}, false},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.request.front());
    // Each case begins without the progress window (a window left shown
    // would open again with the start).
    ASSERT_EQ("", store_profile_value("Palette", "Visible", "0", true));
    fwtest::ProgramRun run = start({}, "first.log");
    ASSERT_FALSE(visible_window("Manager - Nembrix").empty())
        << fwtest::read_whole_file(sandbox_ + "/first.log");
    // A later start with -hidden alone puts the Manager away.
    later_start({"-hidden"});
    ASSERT_TRUE(wait_until([&] { return visible_window("Manager - Nembrix", 0).empty(); }))
        << "the Manager stayed on the screen";

    later_start(test.request);
    EXPECT_FALSE(visible_window("Progress - ").empty()) << "no progress window";
    // Once the progress window shows, the request has been handled whole.
    const std::string window = program_window_on(display_.name());
    EXPECT_TRUE(events_handled(display_.name(), window, kPatienceMs));
    EXPECT_EQ(!visible_window("Manager - Nembrix", 0).empty(), test.manager_shown);
    screenshot(display_.name(), "fwclient_later_start_progress_" + std::to_string(&test - cases));
    quit(run);
  }
}

}  // namespace
