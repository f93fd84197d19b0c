#include "manager/wx/entry_drop_target.h"
#include "manager/wx/manager_windows.h"

#include <wx/app.h>
#include <wx/dataobj.h>

#include "explorer/wx/drop_data.h"

EntryDropTarget::EntryDropTarget(ManagerWindows &host) : host_(host) {
  // The order of preference: the explorer's own format, the URI list, then
  // plain text.
  data_ = new fwexp::DropReader(true);
  SetDataObject(data_);
}

wxDragResult EntryDropTarget::OnData(wxCoord, wxCoord, wxDragResult def) {
  if (!GetData()) return wxDragNone;
  fwc::DropOffer offer = data_->Offer();
  fwc::DropDecision decision = fwc::DecideDrop(offer, fwc::ParsesAsURL);
  if (decision.kind == fwc::DropKind::kNone) return wxDragNone;
  // Dialogs (destination, schedule) must not open inside the drag loop.
  ManagerWindows *host = &host_;
  wxTheApp->CallAfter([host, decision] {
    if (decision.kind == fwc::DropKind::kReceive)
      host->ReceiveDropped(decision.items, decision.from_text);
    else
      host->SendDropped(decision.items);
  });
  return def == wxDragMove ? wxDragCopy : def;
}
