/*
 * Runs the program's main window: a frame around the list view, with menus, toolbar, list selector
 * and status bar that are built on first need. Menu ids are turned back into commands in
 * on_command, which switches lists, calls the host for windows and dialogs, or hands the rest to
 * the view. The selector's choice decides which list is shown and goes into the test of which
 * commands are enabled. Placement is read from the profile at the start and written back by Detach
 * or, for a window that was never made, by SaveUnmadeSettings. A close that can be refused hides
 * or minimises the window instead.
 */
#include "manager/wx/manager_frame.h"
#include "core/wx/menu_ids.h"
#include "manager/wx/manager_windows.h"

#include <fwsdk/Error.h>
#include <fwsdk/Schedule.h>
#include <wx/bitmap.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>

#include "browser/browser_startup.h"
#include "browser/wx/help_command.h"
#include "core/client_paths.h"
#include "core/file_types.h"
#include "core/formatting.h"
#include "core/product_texts.h"
#include "core/profile_settings.h"
#include "core/window_placement.h"
#include "explorer/explore_profile.h"
#include "prefs/prefs_pages.h"
#include "res/string_ids.h"
#include "res/string_table.h"
#include "res/wx/icons.h"

namespace {

wxString text_of(const std::string &text) { return wxString::FromUTF8(text); }
wxString res_text(int id) { return text_of(fwc::LoadResString(id)); }

}  // namespace

ManagerFrame::ManagerFrame(ManagerWindows &host, bool start_hidden)
    : wxFrame(nullptr, wxID_ANY, wxString()), host_(host) {
  SetTitle(text_of(fwc::FormatResString(fwc::kIdsFrameTitle, fwc::GetProductTitle().c_str())));
  // A hidden run gets its menus, toolbar and status bar only if the window
  // is ever shown: nothing of them is stored, and they are a good part of
  // the start-up cost of a hidden one-file call.
  if (!start_hidden) build_chrome();
  view_ = new ManagerListView(this, host_, [this] { ShowManager(); });

  const fwc::FramePlacement placement = StartPlacement();
  const fwc::FrameRect r = placement.rect;
  SetSize(r.left, r.top, r.right - r.left, r.bottom - r.top);

  view_->InitialUpdate();
  if (lists_ != nullptr) SelectListInCombo(view_->shown_mask());

  Bind(wxEVT_MENU, &ManagerFrame::on_command, this);
  Bind(wxEVT_TOOL, &ManagerFrame::on_command, this);
  Bind(wxEVT_UPDATE_UI, &ManagerFrame::on_update_ui, this);
  Bind(wxEVT_CLOSE_WINDOW, &ManagerFrame::on_close, this);
  Bind(wxEVT_SIZE, &ManagerFrame::on_size, this);

  // Whenever the window shows (restored from the tray too) the next start
  // shows it again.
  Bind(wxEVT_SHOW, [](wxShowEvent &event) {
    event.Skip();
    // Hiding writes nothing here; on_close stores the 0 itself, so a hide from elsewhere does not
    // change the next start.
    if (event.IsShown())
      fwc::WriteProfileIntById(fwc::kIdsSectionMainWindow, fwc::kIdsEntryVisible, 1);
  });
  // Closed to the tray last time, the window starts hidden; without a tray
  // to bring it back it shows.
  const bool visible =
      fwc::GetProfileIntById(fwc::kIdsSectionMainWindow, fwc::kIdsEntryVisible, 1) != 0;
  Bind(wxEVT_MOVE, [this](wxMoveEvent &event) {
    event.Skip();
    placer_.TakeMove(this);
  });
  // start_hidden wins over both: the stored setting and a missing tray count only without it.
  if (!start_hidden && (visible || !host_.HasTrayIcon())) {
    if (placement.show_state == fwc::kFrameMaximized) Maximize(true);
    if (placement.show_state == fwc::kFrameMinimized) Iconize(true);
    if (placement.show_state == fwc::kFrameNormal) placer_.Begin(this, wxPoint(r.left, r.top));
    Show(true);
    fwc::WriteProfileIntById(fwc::kIdsSectionMainWindow, fwc::kIdsEntryVisible, 1);
  }
}

ManagerFrame::~ManagerFrame() { Detach(); }

fwc::FramePlacement ManagerFrame::StartPlacement() {
  // The saved rectangle kept reachable on this screen, with the saved show
  // state.
  wxRect screen = wxDisplay(0u).GetGeometry();
  // Used when nothing usable is saved: 940 by 420 at 60, 60, later put through the same reach
  // check as a saved rectangle.
  fwc::FramePlacement placement{{60, 60, 1000, 480}, fwc::kFrameNormal};
  std::string saved =
      fwc::GetProfileStringById(fwc::kIdsSectionMainWindow, fwc::kIdsEntryPosition, "");
  if (auto parsed = fwc::ParseFramePlacement(saved)) placement = *parsed;
  placement.rect = fwc::KeepFrameReachable(placement.rect, screen.width, screen.height);
  return placement;
}

void ManagerFrame::SaveSettings(const fwc::FramePlacement &placement, ManagerListView *view) {
  fwc::GetExploreProfiles().Save();
  // After the browser integration was removed the window settings are not
  // written back.
  fwc::BrowserStartup *browsers = fwc::ApplicationBrowserStartup();
  // The explore profiles are saved before this test, so they are written even when the rest is
  // held back. With no browser object the window settings are saved as well.
  if (browsers != nullptr && !browsers->SaveSettings()) return;
  if (view != nullptr) view->SaveColumnWidths();
  fwc::WriteProfileStringById(fwc::kIdsSectionMainWindow, fwc::kIdsEntryPosition,
                              fwc::FormatFramePlacement(placement));
}

void ManagerFrame::SaveUnmadeSettings() {
  // A window never shown stands where it was placed, in its normal state.
  fwc::FramePlacement placement = StartPlacement();
  placement.show_state = fwc::kFrameNormal;
  SaveSettings(placement, nullptr);
}

void ManagerFrame::Detach() {
  // The destructor calls this too, so after an earlier explicit call the second one must do
  // nothing; otherwise settings would be saved again from a view already detached.
  if (detached_) return;
  detached_ = true;
  SaveSettings(current_placement(), view_);
  host_.CloseAllFileInfo();
  view_->Detach();
}

fwc::FramePlacement ManagerFrame::current_placement() const {
  wxRect r = GetRect();
  // Adds 1 to the inclusive edges so that reading back gives the same size: left 60 and width 940
  // end at pixel 999, saved as 1000.
  return {{r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1},
          IsMaximized()  ? fwc::kFrameMaximized
          : IsIconized() ? fwc::kFrameMinimized
                         : fwc::kFrameNormal};
}

void ManagerFrame::build_chrome() {
  // Called from the constructor, Show and on_command, whichever comes first; the later calls end
  // here.
  if (chrome_built_) return;
  chrome_built_ = true;
  SetIcons(ApplicationIcons());
  build_menus();
  // Makes lists_, so it must come before the choice binding below.
  build_toolbar();
  CreateStatusBar(4);
  const int panes[] = {-1, 40, 40, 40};
  SetStatusWidths(4, panes);
  SetStatusText("Ready", 0);
  // Bound after CreateStatusBar because on_idle uses the status bar without asking whether it
  // exists.
  Bind(wxEVT_IDLE, &ManagerFrame::on_idle, this);
  lists_->Bind(wxEVT_CHOICE, &ManagerFrame::on_list_choice, this);
  // Built around the list afterwards: the selector shows the list shown,
  // and the list gives the bars their room.
  if (view_ != nullptr) {
    SelectListInCombo(view_->shown_mask());
    SendSizeEvent();
  }
}

bool ManagerFrame::Show(bool show) {
  // Built before the base class shows the frame, so the bars are there at its first appearance;
  // hiding builds nothing.
  if (show) build_chrome();
  return wxFrame::Show(show);
}

// Gives the items ids from MenuIdOfCommand, which on_command and on_update_ui turn back into
// commands, so an item added here needs no binding of its own. The letters after & differ within
// each menu; keep that when adding one.
void ManagerFrame::build_menus() {
  auto *file = new wxMenu;
  file->Append(MenuIdOfCommand(fwc::kCmdExplore), "&Explore...");
  file->Append(MenuIdOfCommand(fwc::kCmdOpenURL), "&Open URL...");
  file->Append(MenuIdOfCommand(fwc::kCmdSendFiles), "&Send Files...");
  file->Append(MenuIdOfCommand(fwc::kCmdReceiveFiles), "&Receive Files...");
  file->AppendSeparator();
  file->Append(MenuIdOfCommand(fwc::kCmdTransferNow), "&Transfer Now");
  file->Append(MenuIdOfCommand(fwc::kCmdSchedule), "Sc&hedule...");
  file->Append(MenuIdOfCommand(fwc::kCmdChangeDestination), "Change &Destination...");
  file->Append(MenuIdOfCommand(fwc::kCmdInformation), "&Information...");
  file->Append(MenuIdOfCommand(fwc::kCmdRemove), "Re&move\tDel");
  file->AppendSeparator();
  file->Append(MenuIdOfCommand(fwc::kCmdProgressWindow), "&Progress Window");
  file->AppendSeparator();
  file->Append(MenuIdOfCommand(fwc::kCmdClose), "&Close");
  file->Append(MenuIdOfCommand(fwc::kCmdExit), "E&xit");
  auto *edit = new wxMenu;
  edit->Append(MenuIdOfCommand(fwc::kCmdSelectAll), "&Select All\tCtrl+A");
  edit->Append(MenuIdOfCommand(fwc::kCmdInvertSelection), "&Invert Selection");
  edit->AppendSeparator();
  edit->Append(MenuIdOfCommand(fwc::kCmdPreferences), "P&references...");
  auto *view = new wxMenu;
  view->AppendCheckItem(MenuIdOfCommand(fwc::kCmdFilesToReceive), "Files To &Receive");
  view->AppendCheckItem(MenuIdOfCommand(fwc::kCmdFilesToSend), "Files To S&end");
  view->AppendCheckItem(MenuIdOfCommand(fwc::kCmdFilesReceived), "Files Re&ceived");
  view->AppendCheckItem(MenuIdOfCommand(fwc::kCmdFilesSent), "Files Se&nt");
  view->AppendSeparator();
  view->AppendCheckItem(MenuIdOfCommand(fwc::kCmdAutoColumnResize), "&Auto Column Resize");
  auto *help = new wxMenu;
  help->Append(MenuIdOfCommand(fwc::kCmdQuickHelp), "Quick &Help");
  help->AppendSeparator();
  help->Append(MenuIdOfCommand(fwc::kCmdAbout),
               text_of("&About " + fwc::GetProductTitle() + "..."));
  auto *bar = new wxMenuBar;
  bar->Append(file, "&File");
  bar->Append(edit, "&Edit");
  bar->Append(view, "&View");
  bar->Append(help, "&Help");
  SetMenuBar(bar);
}

void ManagerFrame::build_toolbar() {
  wxToolBar *tools = CreateToolBar(wxTB_HORIZONTAL);
  lists_ = new wxChoice(tools, MenuIdOfCommand(fwc::kCmdListSelector), wxDefaultPosition,
                        wxSize(160, -1));
  // The list kind itself is stored as the client data, cast to a pointer. It points at nothing and
  // must not be dereferenced or freed; SelectListInCombo and GetSelectedListKind cast it back.
  for (const fwc::ListChoice &choice : fwc::ListChoices())
    lists_->Append(res_text(choice.text_id),
                   reinterpret_cast<void *>(static_cast<uintptr_t>(choice.kind)));
  lists_->SetSelection(0);
  tools->AddControl(lists_);
  tools->AddSeparator();
  auto art = [](ProgramImage image) { return ProgramImageBundle(image); };
  // Images with their names as tips: the commands of the list first, the
  // windows, then the new transfers.
  auto add = [&](int command, const char *name, ProgramImage image) {
    tools->AddTool(MenuIdOfCommand(command), name, art(image), name);
  };
  add(fwc::kCmdTransferNow, "Transfer Now", ProgramImage::kToolTransferNow);
  add(fwc::kCmdSchedule, "Schedule", ProgramImage::kToolSchedule);
  add(fwc::kCmdChangeDestination, "Change Destination", ProgramImage::kToolChangeDestination);
  add(fwc::kCmdInformation, "Information", ProgramImage::kToolInformation);
  add(fwc::kCmdRemove, "Remove", ProgramImage::kToolRemove);
  tools->AddSeparator();
  add(fwc::kCmdExplore, "Explore", ProgramImage::kToolExplore);
  add(fwc::kCmdProgressWindow, "Progress", ProgramImage::kToolProgress);
  add(fwc::kCmdPreferences, "Preferences", ProgramImage::kToolPreferences);
  tools->AddSeparator();
  add(fwc::kCmdOpenURL, "Open URL", ProgramImage::kToolOpenURL);
  add(fwc::kCmdSendFiles, "Send Files", ProgramImage::kToolSendFiles);
  add(fwc::kCmdReceiveFiles, "Receive Files", ProgramImage::kToolReceiveFiles);
  // wxToolBar shows added tools after Realize, so this follows the last add.
  tools->Realize();
  // The toolbar's caption names it where it floats; it is no tip over the
  // whole bar.
  tools->SetName(res_text(fwc::kIdsToolsTitle));
}

// Moves the selector without showing the list: SetSelection sends no choice event, so callers call
// ShowList themselves when the view must follow. A kind not in the selector leaves the old choice.
// Returns the number of lists offered, or 0 without a selector.
int ManagerFrame::SelectListInCombo(uint32_t kind) {
  if (lists_ == nullptr) return 0;
  for (unsigned i = 0; i < lists_->GetCount(); ++i)
    if (reinterpret_cast<uintptr_t>(lists_->GetClientData(i)) == kind) lists_->SetSelection(i);
  return static_cast<int>(lists_->GetCount());
}

uint32_t ManagerFrame::GetSelectedListKind() const {
  // Without the selector yet (a hidden run), the list shown is the one
  // selected.
  if (lists_ == nullptr) return view_ != nullptr ? view_->shown_mask() : 0;
  int selection = lists_->GetSelection();
  if (selection == wxNOT_FOUND) return 0;
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lists_->GetClientData(selection)));
}

void ManagerFrame::ShowManager() {
  if (IsIconized()) Iconize(false);
  Show(true);
  Raise();
}

void ManagerFrame::on_list_choice(wxCommandEvent &) { view_->ShowList(GetSelectedListKind()); }

void ManagerFrame::on_command(wxCommandEvent &event) {
  // A command that reaches a window not shown yet (from the tray's menu)
  // finds the selector it may change.
  build_chrome();
  const int id = CommandOfMenuId(event.GetId());
  // A list command answers with a non-zero kind. The view is given the selector's kind, not the
  // command's, so a kind the selector lacks shows the list already chosen there.
  if (uint32_t kind = fwc::ListKindOfCommand(id)) {
    SelectListInCombo(kind);
    view_->ShowList(GetSelectedListKind());
    return;
  }
  switch (id) {
    case fwc::kCmdProgressWindow:
      host_.ShowProgressWindow();
      break;
    case fwc::kCmdManager:
      ShowManager();
      break;
    case fwc::kCmdClose:
      // Not forced, so on_close may veto it and hide or minimise the window.
      Close(false);
      break;
    case fwc::kCmdAbout:
      host_.ShowAbout();
      break;
    case fwc::kCmdPreferences:
      // The state is asked for again because a command from elsewhere, such as the tray's menu,
      // has not passed through on_update_ui. The dialog is given the stored page, and the value it
      // returns is stored for next time.
      if (fwc::GetCommandState(id, view_->CommandContextNow(GetSelectedListKind())).enabled)
        fwc::StorePrefsPage(host_.ShowPreferences(fwc::StoredPrefsPage()));
      break;
    case fwc::kCmdQuickHelp:
    case fwc::kCmdHelpPage:
    case fwc::kCmdReport:
    case fwc::kCmdFrontPage:
      RunHelpCommandIn(this, id);
      break;
    case fwc::kCmdExplore:
      host_.Explore();
      break;
    case fwc::kCmdOpenURL:
      host_.OpenURL();
      break;
    case fwc::kCmdSendFiles:
      host_.SendFiles();
      break;
    case fwc::kCmdReceiveFiles:
      host_.ReceiveFiles();
      break;
    case fwc::kCmdExit:
      // The order matters: a disabled command asks nothing, and the host is told to exit after the
      // confirmation has succeeded.
      if (fwc::GetCommandState(id, view_->CommandContextNow(GetSelectedListKind())).enabled &&
          host_.ConfirmExit())
        host_.RequestExit();
      break;
    default:
      // Commands without a case here, such as Transfer Now, Remove and Select All, are the view's.
      view_->RunCommand(id);
      break;
  }
}

void ManagerFrame::on_update_ui(wxUpdateUIEvent &event) {
  const int id = CommandOfMenuId(event.GetId());
  if (id == fwc::kCmdListSelector || id < 20000) {
    event.Skip();
    return;
  }
  fwc::CommandState state =
      fwc::GetCommandState(id, view_->CommandContextNow(GetSelectedListKind()));
  event.Enable(state.enabled);
  if (event.IsCheckable()) event.Check(state.checked);
}

void ManagerFrame::on_close(wxCloseEvent &event) {
  // A close that cannot be refused goes on to wxWidgets' own handler, which destroys the frame.
  if (!event.CanVeto()) {
    event.Skip();
    return;
  }
  event.Veto();
  // The program lives on in the tray; without a tray the window is only
  // minimised so that it can always be reached.
  if (host_.HasTrayIcon()) {
    Hide();
    // Makes the next start stay hidden as long as there is a tray icon then. Minimising leaves the
    // setting as it was.
    fwc::WriteProfileIntById(fwc::kIdsSectionMainWindow, fwc::kIdsEntryVisible, 0);
  } else {
    Iconize(true);
  }
}

void ManagerFrame::on_idle(wxIdleEvent &event) {
  event.Skip();
  // The lock keys' panes, as the keyboard stands; written only when one
  // changed.
  const bool on[] = {wxGetKeyState(WXK_CAPITAL), wxGetKeyState(WXK_NUMLOCK),
                     wxGetKeyState(WXK_SCROLL)};
  // Key 0 belongs to status pane 1, because pane 0 holds the message text.
  for (int pane = 0; pane < 3; ++pane) {
    const wxString text = on[pane] ? wxString(fwc::kLockKeyPaneTexts[pane]) : wxString();
    if (GetStatusBar()->GetStatusText(pane + 1) != text) SetStatusText(text, pane + 1);
  }
}

void ManagerFrame::on_size(wxSizeEvent &event) {
  event.Skip();
  // A minimised frame's size is of no use to the columns; last_width_ keeps its old value, so
  // restoring at the same width causes no resize.
  if (IsIconized()) return;
  int width = event.GetSize().GetWidth();
  if (width != last_width_) {
    last_width_ = width;
    // Put off until this event is done, when the list has taken its new width from the frame's
    // layout.
    if (view_) CallAfter([this] { view_->AutoSizeColumns(true); });
  }
}
