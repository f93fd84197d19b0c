#include "manager/wx/entry_drop_target.h"
#include "manager/wx/manager_windows.h"

#include <wx/app.h>
#include <wx/dataobj.h>

EntryDropTarget::EntryDropTarget(ManagerWindows &host) : host_(host) {
  composite_ = new wxDataObjectComposite;
  explorer_ = new wxCustomDataObject(wxDataFormat(fwc::kExplorerDropFormat));
  uri_list_ = new wxCustomDataObject(wxDataFormat("text/uri-list"));
  text_ = new wxTextDataObject;
  // The order of preference: the explorer's own format, the URI list, then
  // plain text.
  composite_->Add(explorer_, true);
  composite_->Add(uri_list_);
  composite_->Add(text_);
  SetDataObject(composite_);
}

wxDragResult EntryDropTarget::OnData(wxCoord, wxCoord, wxDragResult def) {
  if (!GetData()) return wxDragNone;
  fwc::DropOffer offer;
  const wxDataFormat format = composite_->GetReceivedFormat();
  if (format == explorer_->GetFormat()) {
    const auto *bytes = static_cast<const uint8_t *>(explorer_->GetData());
    offer.explorer_block.emplace(bytes, bytes + explorer_->GetSize());
  } else if (format == uri_list_->GetFormat()) {
    offer.uri_list.emplace(static_cast<const char *>(uri_list_->GetData()), uri_list_->GetSize());
  } else {
    offer.text = text_->GetText().utf8_string();
  }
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
