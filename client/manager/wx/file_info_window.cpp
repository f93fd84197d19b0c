/*
 * Shows the information log of a transfer entry in a small frame of its own. The free functions at
 * the end find, open, refresh and close the frames through one shared list, which the constructor
 * joins and the destructor leaves. A refresh asks the entry's client for its log, builds the text
 * and replaces the control's contents when the text's size calls for it. A new window goes through
 * ShowPlaced, which puts it over the main window before showing it.
 */
#include "manager/wx/file_info_window.h"

#include <fwsdk/QRTClient.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "core/window_placement.h"
#include "manager/file_info_model.h"
#include "res/wx/icons.h"

namespace {

fwc::FileInfoWindowList<fwc::CTransferEntry, FileInfoWindow> &open_windows() {
  static fwc::FileInfoWindowList<fwc::CTransferEntry, FileInfoWindow> list;
  return list;
}

// The information log the entry's client collected.
bool read_info(fwc::CTransferEntry *entry, std::string *text, uint32_t *size) {
  if (entry == nullptr || entry->client() == nullptr) return false;
  char *info = nullptr;
  if (QRTClient_GetInfo(entry->client(), &info) != 0 || info == nullptr) return false;
  const int state = entry->state();
  // While the entry transfers or is done, a failure cause still set on it is ignored and no status
  // text is passed.
  const bool failed = !entry->failure_cause().empty() && state != fwc::kStateTransferring &&
                      state != fwc::kStateDone;
  *text = fwc::FileInfoText(failed ? entry->GetStatusText(false) : "", info);
  *size = static_cast<uint32_t>(text->size());
  return true;
}

}  // namespace

FileInfoWindow::FileInfoWindow(fwc::CTransferEntry *entry)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(fwc::FileInfoCaption("", false)),
              wxDefaultPosition, wxSize(520, 360)),
      entry_(entry) {
  SetIcons(ApplicationIcons());
  // The log's box, sunken and grey, holds the text a margin away from its
  // edges (GTK's multi-line text has no margins of its own).
  const wxColour grey(192, 192, 192);
  auto *box = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN);
  box->SetBackgroundColour(grey);
  text_ = new wxTextCtrl(box, 666, "", wxDefaultPosition, wxDefaultSize,
                         wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxHSCROLL | wxBORDER_NONE);
  text_->SetBackgroundColour(grey);
  auto *inside = new wxBoxSizer(wxVERTICAL);
  inside->Add(text_, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
  inside->AddSpacer(4);
  box->SetSizer(inside);
  inside->PrependSpacer(4);
  Bind(wxEVT_SIZE, [this, box](wxSizeEvent &event) {
    wxSize client = GetClientSize();
    box->SetSize(0, 3, client.GetWidth(), client.GetHeight() - 6);
    box->Layout();
    // Not skipped, so wxFrame's own size handler does not stretch its one child over the whole
    // client area and swallow the 3-pixel strips above and below.
    event.Skip(false);
  });
  // Escape closes the window, as its close box does.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent &event) {
    // The hook sees the key before the text control has it; Escape with a modifier goes on as
    // usual.
    if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers())
      Close();
    else
      event.Skip();
  });
  Bind(wxEVT_MOVE, [this](wxMoveEvent &event) {
    event.Skip();
    placer_.TakeMove(this);
  });
  open_windows().Add(entry, this);
  Refresh();
  text_->SetFocus();
}

void FileInfoWindow::ShowPlaced() {
  // Centred over the program's main window where it shows, and wholly on
  // the screen that holds it, panels left free.
  wxWindow *main = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
  std::optional<fwc::FrameRect> over;
  if (main != nullptr && main != this && main->IsShownOnScreen()) {
    // wxRect's right and bottom are the last pixels inside, while the edges passed on lie one past
    // them: left 100 and width 520 give 619, stored as 620.
    const wxRect r = main->GetScreenRect();
    over = fwc::FrameRect{r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1};
  }
  // With no main window, or one that is on no display, the first display is used.
  const int display = main != nullptr ? wxDisplay::GetFromWindow(main) : wxNOT_FOUND;
  const wxRect client =
      wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
  const fwc::FrameRect area{client.GetLeft(), client.GetTop(), client.GetRight() + 1,
                            client.GetBottom() + 1};
  const wxSize size = GetSize();
  const fwc::FrameRect place = fwc::CentreWithin(size.GetWidth(), size.GetHeight(), over, area);
  if (place.right - place.left < size.GetWidth() || place.bottom - place.top < size.GetHeight())
    SetSize(place.right - place.left, place.bottom - place.top);
  placer_.Begin(this, wxPoint(place.left, place.top));
  Show();
}

FileInfoWindow::~FileInfoWindow() { open_windows().Remove(this); }

void FileInfoWindow::Refresh() {
  std::string text;
  uint32_t size = 0;
  bool has_text = read_info(entry_.get(), &text, &size);
  if (!fwc::FileInfoNeedsRefresh(has_text, size, last_size_)) return;
  last_size_ = size;
  SetTitle(wxString::FromUTF8(fwc::FileInfoCaption(entry_->GetDisplayName(false), true)));
  text_->Freeze();
  text_->SetValue(wxString::FromUTF8(text));
  // SetValue resets the caret, so it is put at the end again to keep the end of the log in sight;
  // the freeze hides the jump.
  text_->SetInsertionPointEnd();
  text_->ShowPosition(text_->GetLastPosition());
  text_->Thaw();
}

bool ShowFileInfo(fwc::CTransferEntry *entry) {
  if (FileInfoWindow *window = open_windows().Find(entry)) {
    window->Iconize(false);
    window->Show();
    window->Raise();
    return true;
  }
  auto *window = new FileInfoWindow(entry);
  window->ShowPlaced();
  return window->IsShown();
}

void RefreshFileInfo(fwc::CTransferEntry *entry) {
  for (FileInfoWindow *window : open_windows().WindowsOf(entry)) window->Refresh();
}

void CloseFileInfo(fwc::CTransferEntry *entry) {
  for (FileInfoWindow *window : open_windows().WindowsOf(entry)) {
    if (entry && entry->client()) QRTClient_FreeInfoMem(entry->client());
    // Taken off the list at once, because Destroy may delete a frame only later, when pending
    // events are done; until then a lookup would still find it.
    open_windows().Remove(window);
    window->Destroy();
  }
}

void CloseAllFileInfo() {
  for (FileInfoWindow *window : open_windows().All()) {
    open_windows().Remove(window);
    window->Destroy();
  }
}

FileInfoWindow *FindFileInfoWindow(wxWindow *window) {
  // Climbs the parents, so a control inside the window, such as its text box, finds it too.
  for (wxWindow *w = window; w != nullptr; w = w->GetParent())
    for (FileInfoWindow *open : open_windows().All())
      if (open == w) return open;
  return nullptr;
}
