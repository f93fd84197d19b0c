// Drags of DropLists with real pointer input through the X server: between
// two windows of the program, as local files, to an X Direct Save drop
// target and to a file manager that copies the offered signature folder.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "client_test_files.h"
#include "direct_save_target.h"
#include "explorer/drop_locator.h"
#include "explorer/shell_file_ops.h"
#include "explorer/wx/drop_data.h"
#include "gui/gui_session.h"
#include "widget_session.h"

namespace {

namespace fs = std::filesystem;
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

std::string display_name() {
  const char *display = std::getenv("DISPLAY");
  return display ? display : "";
}

// Presses the button over one point, moves in steps to another and lets go
// there, on its own thread: the drag's loop runs in this one meanwhile.
class PointerDrag {
 public:
  PointerDrag(wxPoint from, wxPoint to, const std::string &screenshot = "", bool shift = false) {
    thread_ = std::thread([this, from, to, screenshot, shift] {
      const std::string display = display_name();
      auto at = [](int x, int y) {
        return std::vector<std::string>{"mousemove", std::to_string(x), std::to_string(y)};
      };
      xdotool(display, at(from.x, from.y));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      xdotool(display, {"mousedown", "1"});
      if (shift) xdotool(display, {"keydown", "shift"});
      for (int step = 1; step <= 10; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        xdotool(display, at(from.x + (to.x - from.x) * step / 10, from.y + (to.y - from.y) * step / 10));
      }
      // A little more over the target, so that it answers the position.
      for (int wiggle : {3, -3, 0}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        xdotool(display, at(to.x + wiggle, to.y));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (!screenshot.empty()) ::screenshot(display, screenshot);
      xdotool(display, {"mouseup", "1"});
      if (shift) xdotool(display, {"keyup", "shift"});
      finished_ = true;
    });
  }
  ~PointerDrag() {
    if (thread_.joinable()) thread_.join();
  }
  bool finished() const { return finished_; }

 private:
  std::atomic<bool> finished_{false};
  std::thread thread_;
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
  }
  void TearDown() override {
    for (wxFrame *frame : frames_) frame->Destroy();
    Pump(100);
    fwc::GetDropLocator().DragStarted();  // forgets this test's drop
    fwc::SetPendingDragList(std::nullopt);
    fs::remove_all(root_);
  }
  template <class Frame>
  Frame *keep(Frame *frame) {
    frames_.push_back(frame);
    return frame;
  }
  // Drags from the source's middle to the point and waits for the drag's
  // end.
  void drag(DragSource *source, wxPoint to, const std::string &screenshot, bool shift = false) {
    ASSERT_TRUE(WaitFor([&] { return source->IsShownOnScreen(); }));
    Pump(300);
    PointerDrag pointer(middle_of(source->panel()), to, screenshot, shift);
    ASSERT_TRUE(WaitFor([&] { return source->done() && pointer.finished(); }, 30000));
    Pump(200);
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
      {"the private format as it came", {remote, std::string("file:///tmp/x"), std::nullopt},
       Names{"ftp://h/a", "ftp://h/b/"}},
      {"a broken block falls back to the uri-list", {wide, std::string("file:///tmp/x"), std::nullopt},
       Names{"/tmp/x"}},
      {"files and URLs of a uri-list",
       {std::nullopt, std::string("# c\r\nfile:///tmp/a%20b\r\nhttp://h/c\r\n"), std::nullopt},
       Names{"/tmp/a b", "http://h/c"}},
      {"plain text is no DropList", {std::nullopt, std::nullopt, std::string("ftp://h/a")},
       std::nullopt},
      {"an empty uri-list", {std::nullopt, std::string("# only a comment\n"), std::nullopt},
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
  WaitFor([&] { return !(folder = most_recent()).empty(); }, 15000);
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
  drag(source, wxPoint(target.middle_x(), target.middle_y()), "explorer_drag_direct_save");
  ASSERT_TRUE(WaitFor([&] { return target.done(); }, 10000));
  EXPECT_EQ(source->result(), wxDragCopy);
  EXPECT_EQ(target.proposed(), "report 2026.pdf");
  EXPECT_EQ(target.reply(), "S");
  EXPECT_EQ(most_recent(), (root_ / "home/Desktop").string());
  // Nothing was copied there: the folder came from the protocol.
  EXPECT_TRUE(fs::is_empty(root_ / "home/Desktop"));
}

}  // namespace
