/*
 * Builds a property sheet with a single "General" page for one explorer item, in a local or a
 * remote form. The sheet's constructor asks the item whether it is local, has the matching fill
 * function turn it into a struct of values, and passes that to the page, which copies them into
 * controls while it is constructed. Both pages stack their groups in one vertical sizer through
 * the shared helpers, and finish_page then installs that sizer. The values are display only: they
 * go into static texts, read-only edits and disabled boxes, and nothing is written back to the
 * item.
 */
#include "explorer/wx/properties_sheet.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <string>
#include <utility>

#include "dialogs/wx/dialog_layout.h"
#include "explorer/wx/explore_status_window.h"

namespace fwexplore {

namespace {

using fwdlg::wx_text;

constexpr int kIconSize = 32;
// In device-independent pixels, so each use goes through FromDIP: where the toolkit scales these,
// 6 becomes 12 at 200%.
constexpr int kGap = 6;

// The desktop theme's icon of the name, else the explorer's image of the
// role.
wxBitmap icon_bitmap(const fwc::PropertiesIcon &icon) {
  if (!icon.theme_name.empty()) {
    wxBitmap themed = wxArtProvider::GetBitmap(wx_text(icon.theme_name), wxART_OTHER,
                                               wxSize(kIconSize, kIconSize));
    // The art provider returns an invalid bitmap for a name it can't supply; the role's image then
    // stands in, as it does for an empty name.
    if (themed.IsOk()) return themed;
  }
  return ProgramImageBitmap(ExploreIconImage(icon.role), kIconSize);
}

// The head of a page: the icon and the item's name beside it.
void add_head(wxWindow *page, wxSizer *content, const fwc::PropertiesIcon &icon,
              const std::string &name) {
  auto *head = new wxBoxSizer(wxHORIZONTAL);
  head->Add(new wxStaticBitmap(page, fwc::kIdPropIcon, icon_bitmap(icon)), 0,
            wxALIGN_CENTER_VERTICAL | wxRIGHT, page->FromDIP(12));
  head->Add(new wxStaticText(page, fwc::kIdPropName, wx_text(name)), 1, wxALIGN_CENTER_VERTICAL);
  content->Add(head, 0, wxEXPAND | wxBOTTOM, page->FromDIP(kGap));
}

void add_divider(wxWindow *page, wxSizer *content) {
  content->Add(new wxStaticLine(page), 0, wxEXPAND | wxTOP | wxBOTTOM, page->FromDIP(kGap));
}

// Rows of a label and its value; a read-only edit where the value may be
// long and worth copying (location, URL).
class FieldGrid {
 public:
  // The content sizer owns the grid from here on, so a FieldGrid can be a short-lived local that
  // only adds rows.
  FieldGrid(wxWindow *page, wxSizer *content) : page_(page) {
    grid_ = new wxFlexGridSizer(2, page->FromDIP(kGap), page->FromDIP(12));
    // Column 1, the values, takes all the spare width; the labels keep theirs.
    grid_->AddGrowableCol(1, 1);
    content->Add(grid_, 0, wxEXPAND);
  }
  void Text(const char *label, int id, const std::string &value) {
    add_label(label);
    grid_->Add(new wxStaticText(page_, id, wx_text(value)), 1, wxALIGN_CENTER_VERTICAL);
  }
  void Edit(const char *label, int id, const std::string &value) {
    add_label(label);
    auto *edit = new wxTextCtrl(page_, id, wx_text(value), wxDefaultPosition,
                                page_->FromDIP(wxSize(300, -1)), wxTE_READONLY);
    grid_->Add(edit, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
  }

 private:
  // Every label column as wide as the widest label of the pages, so the
  // values line up from one group to the next.
  void add_label(const char *label) {
    auto *text = new wxStaticText(page_, wxID_ANY, label);
    int width = 0;
    // Which of the two is wider depends on the page's font, so both are measured: at 80 and 74
    // pixels every label gets 80. A new label wider than both belongs in this list, since the
    // minimum set below also limits the room it gets.
    for (const char *widest : {"MS-DOS name:", "Permissions:"})
      width = std::max(width, page_->GetTextExtent(widest).x);
    text->SetMinSize(wxSize(width, -1));
    grid_->Add(text, 0, wxALIGN_CENTER_VERTICAL);
  }
  wxWindow *page_;
  wxFlexGridSizer *grid_;
};

// What both pages open with: the icon and name, then type, location (a
// read-only edit where asked) and size between dividers.
void add_summary(wxWindow *page, wxSizer *content, const fwc::PropertiesIcon &icon,
                 const std::string &name, const std::string &type, const std::string &location,
                 bool location_edit, const std::string &size) {
  add_head(page, content, icon, name);
  add_divider(page, content);
  FieldGrid about(page, content);
  about.Text("Type:", fwc::kIdPropType, type);
  // The local page asks for the edit; the remote one passes false and offers its URL in an edit
  // instead.
  if (location_edit)
    about.Edit("Location:", fwc::kIdPropLocation, location);
  else
    about.Text("Location:", fwc::kIdPropLocation, location);
  about.Text("Size:", fwc::kIdPropSize, size);
  add_divider(page, content);
}

// Adds the outer margin and gives the page its sizer, which takes ownership of the whole tree;
// without this the controls would never be laid out.
void finish_page(wxPanel *page, wxSizer *content) {
  auto *outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(content, 1, wxEXPAND | wxALL, page->FromDIP(10));
  page->SetSizer(outer);
}

}  // namespace

CPropertiesGeneralLocal::CPropertiesGeneralLocal(wxWindow *book, const fwc::LocalProperties &page)
    : wxPanel(book) {
  auto *content = new wxBoxSizer(wxVERTICAL);
  add_summary(this, content, page.icon, page.name, page.type, page.location, true, page.size);
  FieldGrid names(this, content);
  names.Text("MS-DOS name:", fwc::kIdPropShortName, page.short_name);
  names.Text("Created:", fwc::kIdPropCreated, page.created);
  names.Text("Modified:", fwc::kIdPropModified, page.modified);
  add_divider(this, content);
  // The attributes are shown, not changed: the boxes take no clicks.
  auto *attributes = new wxBoxSizer(wxHORIZONTAL);
  attributes->Add(new wxStaticText(this, wxID_ANY, "Attributes:"), 0,
                  wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(12));
  const std::pair<int, std::pair<const char *, bool>> boxes[] = {
      {fwc::kIdPropReadOnly, {"&Read-only", page.read_only}},
      {fwc::kIdPropHidden, {"H&idden", page.hidden}},
      {fwc::kIdPropArchive, {"&Archive", page.archive}}};
  for (const auto &[id, box] : boxes) {
    auto *check = new wxCheckBox(this, id, box.first);
    check->SetValue(box.second);
    check->Disable();
    attributes->Add(check, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(12));
  }
  content->Add(attributes, 0, wxEXPAND);
  finish_page(this, content);
}

CPropertiesGeneralRemote::CPropertiesGeneralRemote(wxWindow *book,
                                                   const fwc::RemoteProperties &page)
    : wxPanel(book) {
  auto *content = new wxBoxSizer(wxVERTICAL);
  add_summary(this, content, page.icon, page.name, page.type, page.location, false, page.size);
  FieldGrid server(this, content);
  server.Edit("URL:", fwc::kIdPropUrl, page.url);
  server.Text("Date:", fwc::kIdPropDate, page.date);
  server.Text("Owner:", fwc::kIdPropOwner, page.owner);
  server.Text("Group:", fwc::kIdPropGroup, page.group);
  server.Text("Permissions:", fwc::kIdPropPermissions, page.permissions);
  finish_page(this, content);
}

CPropertiesSheet::CPropertiesSheet(const fwc::CExploreItem &item, wxWindow *parent, int start_page,
                                   std::function<void()> help) {
  // Create makes the book control, so it has to run before GetBookCtrl.
  Create(parent, wxID_ANY, "Properties");
  wxBookCtrlBase *book = GetBookCtrl();
  if (item.IsLocal())
    book->AddPage(new CPropertiesGeneralLocal(book, fwc::FillLocalProperties(item)), "General");
  else
    book->AddPage(new CPropertiesGeneralRemote(book, fwc::FillRemoteProperties(item)), "General");
  // An empty help function leaves out the Help button as well as its handler below.
  CreateButtons(wxOK | wxCANCEL | (help ? wxHELP : 0));
  SetEscapeId(wxID_CANCEL);
  if (help) {
    // Posted, as the Manager's own command: it runs once this click is done.
    Bind(
        wxEVT_BUTTON, [help](wxCommandEvent &) { wxTheApp->CallAfter(help); }, wxID_HELP);
  }
  // The sign is tested before the cast, which would turn -1 into a huge index. With one page only
  // 0 passes; other values leave the selection as it is.
  if (start_page >= 0 && static_cast<size_t>(start_page) < book->GetPageCount())
    book->SetSelection(static_cast<size_t>(start_page));
  // Fits the sheet to its pages and buttons, so it follows them all, and centring comes after it
  // to use the final size.
  LayoutDialog();
  CentreOnParent();
}

}  // namespace fwexplore
