// The drag-and-drop and clipboard formats of the explorer, for the Explore
// windows and the Manager's drop target alike:
// - remote items travel as the explorer's private format, the MIME type
//   application/x-cf-orvandel-ftp-browser, carrying the DropList block
//   unchanged; beside it the signature folder is offered as the
//   text/uri-list, and a drag also offers X Direct Save (XdndDirectSave0),
//   so that a file manager can tell where it was dropped
//   (explorer/drop_locator.h);
// - local items travel as text/uri-list, file URLs of their paths.
#pragma once

#include <wx/dataobj.h>
#include <wx/dnd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/drop_decision.h"

namespace fwexp {

// The private format's MIME type (the system's clipboard format
// "CF_ORVANDEL_FTP_BROWSER").
constexpr const char *kExplorerDropMimeType = "application/x-cf-orvandel-ftp-browser";
wxDataFormat ExplorerDropFormat();
wxDataFormat UriListFormat();

// The data a drag or the clipboard offers for a DropList.
class DropListData : public wxDataObject {
 public:
  // remote: the names are URLs (private format and the signature folder's
  // uri-list); else local paths (their uri-list). direct_save adds X
  // Direct Save, for drags of remote items.
  DropListData(std::vector<uint8_t> block, bool remote, const std::string &signature_folder,
               bool direct_save = false);
  ~DropListData() override;

  wxDataFormat GetPreferredFormat(Direction dir = Get) const override;
  size_t GetFormatCount(Direction dir = Get) const override;
  void GetAllFormats(wxDataFormat *formats, Direction dir = Get) const override;
  size_t GetDataSize(const wxDataFormat &format) const override;
  bool GetDataHere(const wxDataFormat &format, void *buf) const override;
  bool SetData(const wxDataFormat &, size_t, const void *) override { return false; }

  // The X Direct Save exchange of the current drag: the source window that
  // carries the XdndDirectSave0 property (a GdkWindow), set when the drag
  // begins.
  void SetDirectSaveWindow(void *window) { direct_save_window_ = window; }
  void *direct_save_window() const { return direct_save_window_; }
  // The name proposed to the drop target.
  const std::string &direct_save_name() const { return direct_save_name_; }
  // Whether a drop target asked for the direct save and was told that the
  // source saves into the folder it named.
  bool direct_save_promised() const { return direct_save_reply_ == "S"; }

 private:
  std::vector<wxDataFormat> formats_;
  std::vector<uint8_t> block_;
  std::string uri_list_;
  std::string direct_save_name_;
  void *direct_save_window_ = nullptr;
  // The answer to the drop target's request ("S" or "E"), made once.
  mutable std::string direct_save_reply_;
};

// What a drop target or the clipboard reads: the private format first,
// then a text/uri-list, and plain text when asked for.
class DropReader : public wxDataObjectComposite {
 public:
  explicit DropReader(bool with_text = false);
  // The format received last, as the drop decision takes it.
  fwc::DropOffer Offer() const;
  bool SetData(const wxDataFormat &format, size_t len, const void *buf) override;

 private:
  wxCustomDataObject *explorer_;
  wxCustomDataObject *uri_list_;
  wxTextDataObject *text_ = nullptr;
};

// The DropList a drop brings: the private format's block as it came, else
// the uri-list's items (local files as their paths, other URLs as they
// are) in a new block; nothing when it brings neither.
std::optional<std::vector<uint8_t>> DropListOf(const fwc::DropOffer &offer);

// Drags a DropList from a window (called from its mouse handler while the
// button is down). Local items may be copied or moved, remote items only
// copied; a drag of remote items tells the drop locator of its start, the
// folder an X Direct Save target names and its end. The effect the target
// chose (wxDragNone when refused or cancelled).
wxDragResult StartDropListDrag(wxWindow *source, const std::vector<uint8_t> &block, bool remote);

// Copy and Paste: puts a DropList on the clipboard; the DropList the
// clipboard holds; whether it holds one of the two formats.
bool PutDropListOnClipboard(const std::vector<uint8_t> &block, bool remote);
std::optional<std::vector<uint8_t>> ClipboardDropList();
bool ClipboardHasDropData();
// Whether one of the two above is waiting for the clipboard's owner.
bool ClipboardReading();

// Makes the folder chooser the drop locator's last resort.
void InstallDropFolderAsker();

}  // namespace fwexp
