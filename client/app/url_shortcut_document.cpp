/*
 * Opens Internet Shortcut files through the wxWidgets document/view classes. The constructor
 * registers one template, built from the parts of a single resource string. Open has the manager
 * match a path to it, which makes the document and its view, and the view's OnCreate puts up the
 * window.
 */
#include "app/url_shortcut_document.h"

#include <wx/docview.h>
#include <wx/frame.h>

#include "core/url_shortcut.h"
#include "res/string_ids.h"
#include "res/string_table.h"
#include "res/wx/icons.h"

// The template makes both classes by their class information, which these macros supply.
wxIMPLEMENT_DYNAMIC_CLASS(UrlShortcutDocument, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(UrlShortcutView, wxView);

namespace {

std::string document_string_part(fwc::DocumentStringField field) {
  return fwc::DocumentStringPart(fwc::LoadResString(fwc::kIdsUrlShortcutDocument), field);
}

// "*.url" of "Internet Shortcuts (*.url)".
std::string filter_pattern(const std::string &filter) {
  const size_t open = filter.rfind('(');
  const size_t close = filter.rfind(')');
  // Without a closed pair of brackets the whole text serves as the pattern.
  if (open == std::string::npos || close == std::string::npos || close < open) return filter;
  return filter.substr(open + 1, close - open - 1);
}

}  // namespace

bool UrlShortcutView::OnCreate(wxDocument *document, long flags) {
  if (!wxView::OnCreate(document, flags)) return false;
  // With no parent, it is a top-level window of its own; wxWidgets deletes it when it closes.
  auto *frame =
      new wxDocChildFrame(document, this, nullptr, wxID_ANY, document->GetUserReadableName(),
                          wxDefaultPosition, wxSize(400, 300));
  frame->SetIcons(ApplicationIcons());
  SetFrame(frame);
  frame->Show();
  return true;
}

UrlShortcutDocuments::UrlShortcutDocuments() : manager_(std::make_unique<wxDocManager>()) {
  std::string extension = document_string_part(fwc::kDocExtension);
  // The template wants the extension without its dot: ".url" becomes "url".
  if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
  // The manager owns its templates.
  new wxDocTemplate(manager_.get(), wxString::FromUTF8(document_string_part(fwc::kDocFileTypeName)),
                    wxString::FromUTF8(filter_pattern(document_string_part(fwc::kDocFilter))), "",
                    wxString::FromUTF8(extension),
                    wxString::FromUTF8(document_string_part(fwc::kDocName)),
                    wxString::FromUTF8(document_string_part(fwc::kDocTypeName)),
                    CLASSINFO(UrlShortcutDocument), CLASSINFO(UrlShortcutView));
}

// Forced, so no document can refuse to close while its manager goes.
UrlShortcutDocuments::~UrlShortcutDocuments() { manager_->CloseDocuments(true); }

bool UrlShortcutDocuments::Open(const std::string &path) {
  // Silent: the template is chosen from the path without asking the user.
  return manager_->CreateDocument(wxString::FromUTF8(path), wxDOC_SILENT) != nullptr;
}
