// The "Properties" sheet of an Explore window: one page, "General", that
// shows what properties_fill.h works out for a local or a remote item.
// Nothing on it is written back, so it has OK, Cancel and (when the program
// offers Quick Help) Help, but no Apply.
#pragma once

#include <wx/panel.h>
#include <wx/propdlg.h>

#include <functional>

#include "explorer/properties_fill.h"

namespace fwexplore {

// The local page: icon and name, type, location, size, the short name and
// dates, the attribute check boxes (shown, not changed).
class CPropertiesGeneralLocal : public wxPanel {
 public:
  CPropertiesGeneralLocal(wxWindow *book, const fwc::LocalProperties &page);
};

// The remote page: icon and name, type, location, size, URL, date, owner,
// group and permissions.
class CPropertiesGeneralRemote : public wxPanel {
 public:
  CPropertiesGeneralRemote(wxWindow *book, const fwc::RemoteProperties &page);
};

class CPropertiesSheet : public wxPropertySheetDialog {
 public:
  // The page that fits the item (local for a file URL); help runs for the
  // Help button, which is left out without it.
  CPropertiesSheet(const fwc::CExploreItem &item, wxWindow *parent, int start_page = 0,
                   std::function<void()> help = {});
};

}  // namespace fwexplore
