// The drop target of the Manager list, the progress window and the tray:
// dropped URLs become downloads, dropped local files uploads. The drop is
// decided by core/drop_decision.h; what it asks of the user happens after
// the drop handler has returned, outside the drag-and-drop loop.
#pragma once

#include <wx/dnd.h>

#include <string>
#include <vector>

#include "core/drop_decision.h"

class ManagerWindows;
namespace fwexp {
class DropReader;
}

class EntryDropTarget : public wxDropTarget {
 public:
  explicit EntryDropTarget(ManagerWindows &host);
  wxDragResult OnDragOver(wxCoord, wxCoord, wxDragResult) override { return wxDragCopy; }
  wxDragResult OnEnter(wxCoord, wxCoord, wxDragResult) override { return wxDragCopy; }
  wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

 private:
  ManagerWindows &host_;
  // The explorer's formats, the same as its own windows read, and plain text.
  fwexp::DropReader *data_;
};
