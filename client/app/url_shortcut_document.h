// The Internet Shortcut document type (".url" files): a document without
// data of its own, opened in a window whose view draws nothing.
#pragma once

#include <wx/docview.h>

#include <memory>
#include <string>

class UrlShortcutDocument : public wxDocument {
 public:
  // Nothing is read or written: the document keeps no data.
  bool DoOpenDocument(const wxString &) override { return true; }
  bool DoSaveDocument(const wxString &) override { return true; }

 private:
  wxDECLARE_DYNAMIC_CLASS(UrlShortcutDocument);
};

class UrlShortcutView : public wxView {
 public:
  bool OnCreate(wxDocument *document, long flags) override;
  void OnDraw(wxDC *) override {}

 private:
  wxDECLARE_DYNAMIC_CLASS(UrlShortcutView);
};

// The program's document manager with the shortcut template, made from
// the type's document string (string 129).
class UrlShortcutDocuments {
 public:
  UrlShortcutDocuments();
  ~UrlShortcutDocuments();
  // Opens the file's document in a new, empty view; false when it cannot.
  bool Open(const std::string &path);

 private:
  std::unique_ptr<wxDocManager> manager_;
};
