// Drags of DropLists with real pointer input through the X server: between
// two windows of the program, as local files, to an X Direct Save drop
// target and to a file manager that copies the offered signature folder.
#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <signal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "client_test_files.h"
#include "dialog_driving.h"
#include "dialogs/wx/folder_dialogs.h"
#include "direct_save_target.h"
#include "explorer/drop_locator.h"
#include "explorer/shell_file_ops.h"
#include "explorer/wx/drop_data.h"
#include "gui/gui_session.h"
#include "pointer_drag.h"
#include "program_runner.h"
#include "widget_session.h"

namespace {

namespace fs = std::filesystem;
using fwwidget::display_name;
using fwwidget::PointerDrag;
using fwwidget::Pump;
using fwwidget::WaitFor;

// A window that drags its DropList when the mouse moves with the button
// down, like the explorer's panes.
class DragSource : public wxFrame {
 public:
  DragSource(const wxString &title, std::vector<uint8_t> block, bool remote, wxPoint at)
      : wxFrame(nullptr, wxID_ANY, title, at, wxSize(260, 160)),
        block_(std::move(block)),
        remote_(remote) {
    panel_ = new wxPanel(this);
    panel_->SetBackgroundColour(*wxWHITE);
    auto *sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(panel_, wxID_ANY, title), 0, wxALL, 8);
    sizer->Add(new wxStaticText(panel_, wxID_ANY, remote ? "remote items" : "local files"), 0,
               wxALL, 8);
    panel_->SetSizer(sizer);
    panel_->Bind(wxEVT_MOTION, [this](wxMouseEvent &event) {
      if (!event.LeftIsDown() || started_) return;
      started_ = true;
      result_ = fwexp::StartDropListDrag(panel_, block_, remote_);
      done_ = true;
    });
    Show();
  }
  wxPanel *panel() const { return panel_; }
  bool done() const { return done_; }
  wxDragResult result() const { return result_; }

 private:
  wxPanel *panel_;
  std::vector<uint8_t> block_;
  bool remote_;
  bool started_ = false;
  bool done_ = false;
  wxDragResult result_ = wxDragError;
};

// A window that takes drops as the explorer's panes read them; with copy_to
// it plays a file manager that knows only uri-lists: it copies what is
// named into its folder.
class DropWindow : public wxFrame {
 public:
  DropWindow(const wxString &title, wxPoint at, std::string copy_to = "")
      : wxFrame(nullptr, wxID_ANY, title, at, wxSize(260, 160)) {
    panel_ = new wxPanel(this);
    panel_->SetBackgroundColour(wxColour(230, 240, 255));
    auto *sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(panel_, wxID_ANY, title), 0, wxALL, 8);
    status_ = new wxStaticText(panel_, wxID_ANY, "nothing dropped yet");
    sizer->Add(status_, 0, wxALL, 8);
    panel_->SetSizer(sizer);
    panel_->SetDropTarget(new Target(*this, std::move(copy_to)));
    Show();
  }
  wxPanel *panel() const { return panel_; }
  const std::optional<std::vector<uint8_t>> &received() const { return received_; }
  const fwc::DropOffer &offer() const { return offer_; }

 private:
  class Target : public wxDropTarget {
   public:
    Target(DropWindow &window, std::string copy_to)
        : window_(window), copy_to_(std::move(copy_to)) {
      if (copy_to_.empty()) {
        reader_ = new fwexp::DropReader;
        SetDataObject(reader_);
      } else {
        uri_list_ = new wxCustomDataObject(fwexp::UriListFormat());
        SetDataObject(uri_list_);
      }
    }
    // Like the explorer's panes: a move where the source allows one and
    // Shift asks for it, else a copy.
    static wxDragResult effect(wxDragResult def) { return def == wxDragMove ? def : wxDragCopy; }
    wxDragResult OnDragOver(wxCoord, wxCoord, wxDragResult def) override { return effect(def); }
    wxDragResult OnData(wxCoord, wxCoord, wxDragResult def) override {
      if (!GetData()) return wxDragNone;
      if (reader_ != nullptr) {
        window_.offer_ = reader_->Offer();
      } else {
        window_.offer_ = {};
        window_.offer_.uri_list.emplace(static_cast<const char *>(uri_list_->GetData()),
                                        uri_list_->GetSize());
      }
      window_.received_ = fwexp::DropListOf(window_.offer_);
      const auto names = window_.received_ ? fwc::ParseDropList(*window_.received_) : std::nullopt;
      window_.status_->SetLabel(wxString::Format(
          "%s: %d name(s)", window_.offer_.explorer_block ? "private format" : "uri-list",
          names ? static_cast<int>(names->size()) : 0));
      if (!copy_to_.empty() && window_.received_)
        fwc::CopyDropList(*window_.received_, copy_to_, false);
      return effect(def);
    }

   private:
    DropWindow &window_;
    std::string copy_to_;
    fwexp::DropReader *reader_ = nullptr;
    wxCustomDataObject *uri_list_ = nullptr;
  };

  wxPanel *panel_;
  wxStaticText *status_;
  std::optional<std::vector<uint8_t>> received_;
  fwc::DropOffer offer_;
};

wxPoint middle_of(wxWindow *window) {
  wxSize size = window->GetClientSize();
  return window->ClientToScreen(wxPoint(size.x / 2, size.y / 2));
}

class ExplorerDrag : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fwtest::make_temp_folder("explorer_drag");
    ASSERT_FALSE(root_.empty());
    fs::create_directories(root_ / "program");
    fs::create_directories(root_ / "home");
    signature_ = fwc::MakeSignatureFolder((root_ / "program").string());
    ASSERT_FALSE(signature_.empty());
    fwc::GetDropLocator().SetSignatureDestFile(signature_);
    fwc::GetDropLocator().SetSearchFolders({(root_ / "home").string()});
    fwc::GetDropLocator().SetFolderAsker(nullptr);
    // Searched for as long as a file manager's copy may take on a busy
    // machine.
    fwc::GetDropLocator().SetSearchTime(std::chrono::milliseconds(fwwidget::kPatienceMs));
  }
  void TearDown() override {
    EXPECT_TRUE(fwwidget::CloseAndWaitGone({frames_.begin(), frames_.end()}));
    fwc::GetDropLocator().DragStarted();  // forgets this test's drop
    fwc::SetPendingDragList(std::nullopt);
    fs::remove_all(root_);
  }
  // The window, once it stands mapped and drawn: a drag's pointer then
  // meets it.
  template <class Frame> Frame *keep(Frame *frame) {
    frames_.push_back(frame);
    EXPECT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    EXPECT_FALSE(fwwidget::DrawnPixels(frame).empty()) << "not drawn";
    return frame;
  }
  // Drags from the source's middle to the point and waits for the drag's
  // end and what it posted; target_handled as for PointerDrag.
  void drag(DragSource *source, wxPoint to, const std::string &screenshot, bool shift = false,
            std::function<void()> target_handled = {}) {
    PointerDrag pointer(middle_of(source->panel()), to, screenshot, shift,
                        std::move(target_handled));
    ASSERT_TRUE(WaitFor([&] { return source->done() && pointer.finished(); }));
    fwwidget::Settle();
  }
  std::string most_recent() {
    char buffer[1024];
    fwc::GetDropLocator().GetMostRecentDestFile(buffer, sizeof buffer);
    return buffer;
  }
  fs::path root_;
  std::string signature_;
  std::vector<wxFrame *> frames_;
};

TEST_F(ExplorerDrag, RemoteItemsArriveAsTheSameBytes) {
  const std::vector<uint8_t> block = fwc::BuildDropList(
      {"ftp://files.example/pub/a.bin", "ftp://files.example/pub/docs/", "http://h/%20x"});
  auto *source = keep(new DragSource("Explore: files.example", block, true, wxPoint(20, 20)));
  auto *target = keep(new DropWindow("Explore: local folder", wxPoint(320, 20)));
  drag(source, middle_of(target->panel()), "explorer_drag_remote_during");
  fwwidget::Screenshot("explorer_drag_remote");
  EXPECT_EQ(source->result(), wxDragCopy);
  ASSERT_TRUE(target->offer().explorer_block);
  EXPECT_EQ(*target->offer().explorer_block, block);
  ASSERT_TRUE(target->received());
  EXPECT_EQ(*target->received(), block);
  // A window of the program took it: there is no outside folder to find.
  // Nothing would copy the signature folder anywhere, so a slow machine
  // gives no folder either; the pause only gives a wrong one its chance.
  Pump(500);
  EXPECT_EQ(most_recent(), "");
}

TEST_F(ExplorerDrag, LocalFilesTravelAsUriList) {
  const std::vector<std::string> paths = {(root_ / "home/a b.txt").string(),
                                          (root_ / "home/50% [x]#.dat").string(),
                                          (root_ / "home/folder").string()};
  for (const std::string &path : paths) std::ofstream(path) << "x";
  const std::vector<uint8_t> block = fwc::BuildDropList(paths);
  auto *source = keep(new DragSource("Explore: Local Computer", block, false, wxPoint(20, 20)));
  auto *target = keep(new DropWindow("Explore: files.example", wxPoint(320, 20)));
  drag(source, middle_of(target->panel()), "");
  fwwidget::Screenshot("explorer_drag_local");
  EXPECT_EQ(source->result(), wxDragCopy);
  EXPECT_FALSE(target->offer().explorer_block);
  ASSERT_TRUE(target->offer().uri_list);
  EXPECT_EQ(target->offer().uri_list->substr(0, 7), "file://");
  ASSERT_TRUE(target->received());
  EXPECT_EQ(fwc::ParseDropList(*target->received()), paths);
}

TEST_F(ExplorerDrag, ShiftMovesOnlyLocalItems) {
  // Remote items are offered for copying only: Shift, which asks for a
  // move, finds no action the source allows, and the drop does not happen.
  struct Case {
    bool remote;
    wxDragResult effect;
  } cases[] = {{false, wxDragMove}, {true, wxDragNone}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.remote ? "remote items" : "local files");
    const std::vector<uint8_t> block =
        fwc::BuildDropList({c.remote ? "ftp://h/pub/a.bin" : (root_ / "home/a.bin").string()});
    auto *source = keep(new DragSource("Explore", block, c.remote, wxPoint(20, 220)));
    auto *target = keep(new DropWindow("Explore: other", wxPoint(320, 220)));
    drag(source, middle_of(target->panel()), "", true);
    EXPECT_EQ(source->result(), c.effect);
    EXPECT_EQ(target->received().has_value(), c.effect != wxDragNone);
    if (target->received()) {
      EXPECT_EQ(*target->received(), block);
    }
  }
}

TEST(DropListOf, WhatADropBrings) {
  using Names = std::vector<std::string>;
  const std::vector<uint8_t> remote = fwc::BuildDropList({"ftp://h/a", "ftp://h/b/"});
  std::vector<uint8_t> wide = remote;
  wide[16] = 1;  // wide names are not read
  struct Case {
    const char *what;
    fwc::DropOffer offer;
    std::optional<Names> names;
  } cases[] = {
      {"the private format as it came",
       {remote, std::string("file:///tmp/x"), std::nullopt},
       Names{"ftp://h/a", "ftp://h/b/"}},
      {"a broken block falls back to the uri-list",
       {wide, std::string("file:///tmp/x"), std::nullopt},
       Names{"/tmp/x"}},
      {"files and URLs of a uri-list",
       {std::nullopt, std::string("# c\r\nfile:///tmp/a%20b\r\nhttp://h/c\r\n"), std::nullopt},
       Names{"/tmp/a b", "http://h/c"}},
      {"plain text is no DropList",
       {std::nullopt, std::nullopt, std::string("ftp://h/a")},
       std::nullopt},
      {"an empty uri-list",
       {std::nullopt, std::string("# only a comment\n"), std::nullopt},
       std::nullopt},
  };
  for (const Case &c : cases) {
    auto block = fwexp::DropListOf(c.offer);
    ASSERT_EQ(block.has_value(), c.names.has_value()) << c.what;
    if (block) {
      EXPECT_EQ(fwc::ParseDropList(*block), c.names) << c.what;
    }
  }
  EXPECT_EQ(fwexp::DropListOf({remote, std::nullopt, std::nullopt}), remote);
}

TEST_F(ExplorerDrag, FileManagerCopiesTheSignatureFolder) {
  fs::create_directories(root_ / "home/Downloads");
  const std::vector<uint8_t> block = fwc::BuildDropList({"ftp://files.example/pub/a.bin"});
  auto *source = keep(new DragSource("Explore: files.example", block, true, wxPoint(20, 20)));
  auto *manager = keep(new DropWindow("File manager: Downloads", wxPoint(320, 20),
                                      (root_ / "home/Downloads").string()));
  drag(source, middle_of(manager->panel()), "");
  ASSERT_EQ(source->result(), wxDragCopy);
  ASSERT_TRUE(manager->received());
  EXPECT_EQ(fwc::ParseDropList(*manager->received()), std::vector<std::string>{signature_});
  fwc::SetPendingDragList(block);
  std::string folder;
  ASSERT_TRUE(WaitFor([&] { return !(folder = most_recent()).empty(); }));
  EXPECT_EQ(folder, (root_ / "home/Downloads").string());
  EXPECT_TRUE(fs::is_empty(root_ / "home/Downloads"));  // the copy was taken away
  EXPECT_TRUE(fs::exists(signature_));
}

TEST_F(ExplorerDrag, DirectSaveTargetTellsTheFolder) {
  fs::create_directories(root_ / "home/Desktop");
  const std::vector<uint8_t> block =
      fwc::BuildDropList({"ftp://files.example/pub/report%202026.pdf", "ftp://files.example/b"});
  auto *source = keep(new DragSource("Explore: files.example", block, true, wxPoint(20, 20)));
  fwwidget::DirectSaveTarget target(320, 20, (root_ / "home/Desktop").string());
  ASSERT_TRUE(target.ok());
  drag(source, wxPoint(target.middle_x(), target.middle_y()), "explorer_drag_direct_save", false,
       [&] { events_handled(display_name(), target.window(), fwwidget::kPatienceMs); });
  ASSERT_TRUE(WaitFor([&] { return target.done(); }));
  EXPECT_EQ(source->result(), wxDragCopy);
  EXPECT_EQ(target.proposed(), "report 2026.pdf");
  EXPECT_EQ(target.reply(), "S");
  EXPECT_EQ(most_recent(), (root_ / "home/Desktop").string());
  // Nothing was copied there: the folder came from the protocol.
  EXPECT_TRUE(fs::is_empty(root_ / "home/Desktop"));
}

// Copy and Paste: the same DropList comes back from the clipboard.
TEST_F(ExplorerDrag, ClipboardKeepsTheDropList) {
  const std::vector<uint8_t> remote = fwc::BuildDropList({"ftp://h/pub/a.bin", "ftp://h/pub/d/"});
  const std::vector<std::string> paths = {(root_ / "home/a b.txt").string()};
  struct Case {
    const char *what;
    std::vector<uint8_t> block;
    bool remote;
    std::vector<uint8_t> back;
  } cases[] = {{"remote items", remote, true, remote},
               {"local files", fwc::BuildDropList(paths), false, fwc::BuildDropList(paths)}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(fwexp::PutDropListOnClipboard(c.block, c.remote));
    EXPECT_TRUE(fwexp::ClipboardHasDropData());
    EXPECT_EQ(fwexp::ClipboardDropList(), c.back);
  }
  {
    wxClipboardLocker lock;
    wxTheClipboard->SetData(new wxTextDataObject("ftp://h/plain"));
  }
  EXPECT_FALSE(fwexp::ClipboardHasDropData());
  EXPECT_FALSE(fwexp::ClipboardDropList());
}

// A drop nobody located: the user is asked with the folder chooser, which
// starts in the home folder; Escape answers nothing.
TEST_F(ExplorerDrag, TheUserIsAskedWhenNobodyTells) {
  fwexp::InstallDropFolderAsker();
  fwc::DropLocator &locator = fwc::GetDropLocator();
  locator.SetSearchTime(std::chrono::milliseconds(200));
  fwc::SetPendingDragList(fwc::BuildDropList({"ftp://files.example/pub/a.bin"}));
  const std::string home = fs::path(std::getenv("HOME")).lexically_normal().string();
  struct Case {
    const char *what;
    bool ok;
    std::string folder;
  } cases[] = {{"OK", true, home}, {"Escape", false, ""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    locator.DragStarted();
    locator.DragEnded(true);
    // The search ends without a copy.
    ASSERT_TRUE(WaitFor([&] { return !locator.Searching(); }));
    fwwidget::NextDialogWatch watch([&](wxDialog &dialog) {
      EXPECT_NE(dynamic_cast<fwdlg::SelectFolderDialog *>(&dialog), nullptr);
      fwwidget::Screenshot(std::string("explorer_drop_folder_asked_") + c.what);
      if (c.ok)
        fwwidget::Click(dialog.FindWindow(wxID_OK));
      else
        fwwidget::PressKey(WXK_ESCAPE);
    });
    std::string folder = most_recent();
    EXPECT_TRUE(watch.ran());
    EXPECT_TRUE(watch.closed());
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    EXPECT_EQ(folder, c.folder);
    locator.ClearMostRecentDestFile();
    EXPECT_EQ(most_recent(), "");  // asked once only
  }
}

// A real file manager as the drop target: Thunar, on this test's display
// only, with its home and settings in the test's folder.
class Thunar {
 public:
  Thunar(const fs::path &home, const fs::path &folder) {
    if (!fs::exists(kPath)) return;
    run_ = fwtest::start_program(kPath, {folder.string()},
                                 {{"HOME", home.string()},
                                  {"XDG_CONFIG_HOME", (home / ".config").string()},
                                  {"XDG_DATA_HOME", (home / ".local/share").string()},
                                  {"XDG_CACHE_HOME", (home / ".cache").string()},
                                  {"GIO_USE_VFS", "local"},
                                  {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}});
  }
  ~Thunar() {
    if (run_.pid <= 0) return;
    ::kill(run_.pid, SIGTERM);
    fwtest::wait_program(run_, fwwidget::kPatienceMs);
  }
  bool installed() const { return fs::exists(kPath); }
  bool started() const { return run_.pid > 0; }
  // The middle of its folder view, right of the side pane, once its window
  // shows with the folder listed (the window stands drawn); nothing when
  // it does not show.
  std::optional<wxPoint> folder_view() {
    WaitFor(
        [&] {
          window_ = xdotool(display_name(),
                            {"search", "--onlyvisible", "--pid", std::to_string(run_.pid)});
          return !window_.empty();
        },
        fwwidget::kPatienceMs);
    if (window_.empty()) return std::nullopt;
    window_ = window_.substr(0, window_.find('\n'));
    if (!window_drawn(display_name(), window_)) return std::nullopt;
    std::string geometry = xdotool(display_name(), {"getwindowgeometry", "--shell", window_});
    auto value = [&](const std::string &key) {
      size_t at = geometry.find(key + "=");
      return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + key.size() + 1);
    };
    const int x = value("X"), y = value("Y"), width = value("WIDTH"), height = value("HEIGHT");
    if (width <= 0 || height <= 0) return std::nullopt;
    return wxPoint(x + width * 7 / 10, y + height * 6 / 10);
  }
  // Returns once Thunar has handled the X events sent to it so far.
  void handled() { events_handled(display_name(), window_, fwwidget::kPatienceMs); }

 private:
  static constexpr const char *kPath = "/usr/bin/thunar";
  fwtest::ProgramRun run_;
  std::string window_;
};

// Thunar takes the text/uri-list before XdndDirectSave0 when a drag offers
// both, so it copies the signature folder and the locator finds the copy.
TEST_F(ExplorerDrag, ThunarDropIsLocated) {
  const fs::path desktop = root_ / "home/Desktop";
  fs::create_directories(desktop);
  Thunar thunar(root_ / "home", desktop);
  if (!thunar.installed()) GTEST_SKIP() << "thunar is not installed (scripts/install-deps.sh)";
  ASSERT_TRUE(thunar.started());
  std::optional<wxPoint> view = thunar.folder_view();
  ASSERT_TRUE(view) << "Thunar's window did not show";
  const std::vector<uint8_t> block = fwc::BuildDropList({"ftp://files.example/pub/report.pdf"});
  auto *source = keep(new DragSource("Explore: files.example", block, true, wxPoint(700, 20)));
  drag(source, *view, "explorer_drag_thunar", false, [&] { thunar.handled(); });
  EXPECT_EQ(source->result(), wxDragCopy);
  fwc::SetPendingDragList(block);
  // Thunar's copy arrives and is found.
  std::string folder;
  ASSERT_TRUE(WaitFor([&] { return !(folder = most_recent()).empty(); }));
  EXPECT_EQ(folder, desktop.string());
  // The copy was taken away again.
  EXPECT_TRUE(WaitFor([&] { return fs::is_empty(desktop); }));
  fwwidget::Screenshot("explorer_drag_thunar_after");
}

}  // namespace
