#include "explorer/wx/drop_data.h"

#include <unistd.h>
#include <wx/app.h>
#include <wx/clipbrd.h>

#include <cstring>

#include <fwsdk/Error.h>

#include "dialogs/wx/folder_dialogs.h"
#include "explorer/drop_locator.h"
#include "explorer/shell_file_ops.h"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace fwexp {

namespace {

constexpr const char *kDirectSaveType = "XdndDirectSave0";

wxDataFormat direct_save_format() { return wxDataFormat(kDirectSaveType); }

std::string uri_list_of(const std::vector<std::string> &paths) {
  std::string list;
  for (const std::string &path : paths) list += fwc::FileUrlOfPath(path) + "\r\n";
  return list;
}

// The last element of the first name, as a file manager would name the
// saved file.
std::string proposed_name(const std::vector<uint8_t> &block) {
  auto names = fwc::ParseDropList(block);
  if (!names || names->empty()) return fwc::kSignatureFolderName;
  std::string name = names->front();
  while (!name.empty() && name.back() == '/') name.pop_back();
  size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  std::vector<fwc::UriItem> decoded = fwc::ParseUriList("file:///" + name);
  if (decoded.size() == 1) name = decoded[0].text.substr(1);
  return name.empty() || name.find('/') != std::string::npos ? fwc::kSignatureFolderName : name;
}

std::string host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

#ifdef __WXGTK__
// The drag's source window is only known once the toolkit began the drag:
// the property that proposes the file name goes on it then.
void on_drag_begin(GtkWidget *, GdkDragContext *context, gpointer user_data) {
  auto *data = static_cast<DropListData *>(user_data);
  GdkWindow *window = gdk_drag_context_get_source_window(context);
  if (window == nullptr) return;
  data->SetDirectSaveWindow(window);
  const std::string &name = data->direct_save_name();
  gdk_property_change(window, gdk_atom_intern(kDirectSaveType, FALSE),
                      gdk_atom_intern("text/plain", FALSE), 8, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar *>(name.data()),
                      static_cast<gint>(name.size()));
}

// What the drop target wrote into the property: the file URL it wants.
std::string direct_save_uri(void *window) {
  guchar *bytes = nullptr;
  gint length = 0;
  GdkAtom type;
  gint format = 0;
  std::string uri;
  if (gdk_property_get(static_cast<GdkWindow *>(window), gdk_atom_intern(kDirectSaveType, FALSE),
                       gdk_atom_intern("text/plain", FALSE), 0, 4096, FALSE, &type, &format,
                       &length, &bytes) &&
      bytes != nullptr && format == 8 && length > 0)
    uri.assign(reinterpret_cast<const char *>(bytes), static_cast<size_t>(length));
  g_free(bytes);
  return uri;
}
#endif

}  // namespace

wxDataFormat ExplorerDropFormat() { return wxDataFormat(kExplorerDropMimeType); }
wxDataFormat UriListFormat() { return wxDataFormat("text/uri-list"); }

DropListData::DropListData(std::vector<uint8_t> block, bool remote,
                           const std::string &signature_folder, bool direct_save)
    : block_(std::move(block)) {
  if (remote) {
    formats_.push_back(ExplorerDropFormat());
    if (!signature_folder.empty()) {
      uri_list_ = uri_list_of({signature_folder});
      formats_.push_back(UriListFormat());
    }
#ifdef __WXGTK__
    if (direct_save) {
      direct_save_name_ = proposed_name(block_);
      formats_.push_back(direct_save_format());
    }
#endif
  } else {
    auto names = fwc::ParseDropList(block_);
    uri_list_ = uri_list_of(names ? *names : std::vector<std::string>{});
    formats_.push_back(UriListFormat());
  }
  (void)direct_save;
}

DropListData::~DropListData() = default;

wxDataFormat DropListData::GetPreferredFormat(Direction) const { return formats_.front(); }

size_t DropListData::GetFormatCount(Direction dir) const {
  return dir == Get ? formats_.size() : 0;
}

void DropListData::GetAllFormats(wxDataFormat *formats, Direction dir) const {
  if (dir != Get) return;
  for (size_t i = 0; i < formats_.size(); ++i) formats[i] = formats_[i];
}

size_t DropListData::GetDataSize(const wxDataFormat &format) const {
  if (format == ExplorerDropFormat() && !block_.empty() && formats_.front() == format)
    return block_.size();
  if (format == UriListFormat() && !uri_list_.empty()) return uri_list_.size();
#ifdef __WXGTK__
  if (format == direct_save_format() && !direct_save_name_.empty()) {
    // The target asks once, after it wrote the file URL it wants: the
    // folder goes to the locator and the target is told the source saves
    // there (the download does, once the window takes the kept list).
    if (direct_save_reply_.empty()) {
      std::optional<std::string> folder;
      if (direct_save_window_ != nullptr)
        folder = fwc::DirectSaveFolder(direct_save_uri(direct_save_window_), host_name());
      if (folder) fwc::GetDropLocator().ReportDestination(*folder);
      // (assign of one character: GCC 12 takes a short literal here for
      // an overlapping copy)
      direct_save_reply_.assign(1, folder ? 'S' : 'E');
    }
    return direct_save_reply_.size();
  }
#endif
  return 0;
}

bool DropListData::GetDataHere(const wxDataFormat &format, void *buf) const {
  const size_t size = GetDataSize(format);
  if (size == 0) return false;
  if (format == ExplorerDropFormat())
    std::memcpy(buf, block_.data(), size);
  else if (format == UriListFormat())
    std::memcpy(buf, uri_list_.data(), size);
  else
    std::memcpy(buf, direct_save_reply_.data(), size);
  return true;
}

DropReader::DropReader(bool with_text) {
  explorer_ = new wxCustomDataObject(ExplorerDropFormat());
  uri_list_ = new wxCustomDataObject(UriListFormat());
  Add(explorer_, true);
  Add(uri_list_);
  if (with_text) {
    text_ = new wxTextDataObject;
    Add(text_);
  }
}

bool DropReader::SetData(const wxDataFormat &format, size_t len, const void *buf) {
  const bool ok = wxDataObjectComposite::SetData(format, len, buf);
  // A window of this program took remote items: no outside folder to find.
  if (ok && format == ExplorerDropFormat()) fwc::GetDropLocator().DropHandledHere();
  return ok;
}

fwc::DropOffer DropReader::Offer() const {
  fwc::DropOffer offer;
  const wxDataFormat format = GetReceivedFormat();
  if (format == explorer_->GetFormat()) {
    const auto *bytes = static_cast<const uint8_t *>(explorer_->GetData());
    offer.explorer_block.emplace(bytes, bytes + explorer_->GetSize());
  } else if (format == uri_list_->GetFormat()) {
    offer.uri_list.emplace(static_cast<const char *>(uri_list_->GetData()), uri_list_->GetSize());
  } else if (text_ != nullptr) {
    offer.text = text_->GetText().utf8_string();
  }
  return offer;
}

std::optional<std::vector<uint8_t>> DropListOf(const fwc::DropOffer &offer) {
  if (offer.explorer_block) {
    auto names = fwc::ParseDropList(*offer.explorer_block);
    if (names && !names->empty()) return *offer.explorer_block;
  }
  if (offer.uri_list) {
    std::vector<std::string> names;
    for (const fwc::UriItem &item : fwc::ParseUriList(*offer.uri_list))
      names.push_back(item.local ? item.text : item.url);
    if (!names.empty()) return fwc::BuildDropList(names);
  }
  return std::nullopt;
}

wxDragResult StartDropListDrag(wxWindow *source, const std::vector<uint8_t> &block, bool remote) {
  fwc::DropLocator &locator = fwc::GetDropLocator();
  DropListData data(block, remote, locator.signature_folder(), remote);
  wxDropSource drag(data, source);
  if (remote) locator.DragStarted();
#ifdef __WXGTK__
  // The toolkit begins the drag on the client-area widget of a window
  // that has one (a scrolled window such as a list or tree), else on its
  // widget.
  GtkWidget *dragged = source->m_wxwindow != nullptr ? source->m_wxwindow : source->m_widget;
  gulong handler = 0;
  if (remote) handler = g_signal_connect(dragged, "drag-begin", G_CALLBACK(on_drag_begin), &data);
#endif
  wxDragResult result = drag.DoDragDrop(remote ? wxDrag_CopyOnly : wxDrag_AllowMove);
#ifdef __WXGTK__
  if (handler != 0) g_signal_handler_disconnect(dragged, handler);
  // The toolkit reuses the source window for later drags: the proposal
  // must not outlive this one.
  if (data.direct_save_window() != nullptr)
    gdk_property_delete(static_cast<GdkWindow *>(data.direct_save_window()),
                        gdk_atom_intern(kDirectSaveType, FALSE));
#endif
  if (result == wxDragCancel || result == wxDragError) result = wxDragNone;
  // A target told that the source saves into its folder has taken the
  // drop, whatever the toolkit made of the drag's end: it reads the action
  // as the data is asked for, and a status message still on its way then
  // leaves it empty. The promised download must follow.
  if (remote && result == wxDragNone && data.direct_save_promised()) result = wxDragCopy;
  if (remote) {
    Error("A remote drag ended: result %d, direct save %s", static_cast<int>(result),
          data.direct_save_promised() ? "promised" : "not promised");
    locator.DragEnded(result != wxDragNone);
  }
  return result;
}

bool PutDropListOnClipboard(const std::vector<uint8_t> &block, bool remote) {
  wxClipboardLocker lock;
  if (!lock) return false;
  wxTheClipboard->Clear();
  return wxTheClipboard->SetData(
      new DropListData(block, remote, fwc::GetDropLocator().signature_folder()));
}

namespace {

// A clipboard read waits for the owner's answer in a loop of the toolkit's
// own, where timers and idle handlers still run: the program's quit must
// not delete the window that is reading (it waits for ClipboardReading()).
int clipboard_reads = 0;

struct ClipboardRead {
  ClipboardRead() { ++clipboard_reads; }
  ~ClipboardRead() { --clipboard_reads; }
  ClipboardRead(const ClipboardRead &) = delete;
  ClipboardRead &operator=(const ClipboardRead &) = delete;
};

}  // namespace

bool ClipboardReading() { return clipboard_reads > 0; }

// A read asked from inside another one's wait (a menu's Paste check run by
// the toolkit's loop) would open the open clipboard again: it finds nothing,
// and the read that waits gives the answer.
std::optional<std::vector<uint8_t>> ClipboardDropList() {
  if (ClipboardReading() || wxTheClipboard->IsOpened()) return std::nullopt;
  ClipboardRead reading;
  wxClipboardLocker lock;
  if (!lock) return std::nullopt;
  DropReader reader;
  if (!wxTheClipboard->GetData(reader)) return std::nullopt;
  return DropListOf(reader.Offer());
}

bool ClipboardHasDropData() {
  if (ClipboardReading() || wxTheClipboard->IsOpened()) return false;
  ClipboardRead reading;
  wxClipboardLocker lock;
  if (!lock) return false;
  return wxTheClipboard->IsSupported(ExplorerDropFormat()) ||
         wxTheClipboard->IsSupported(UriListFormat());
}

void InstallDropFolderAsker() {
  fwc::GetDropLocator().SetFolderAsker([]() -> std::optional<std::string> {
    fwc::FolderChooserRequest request;
    const char *home = std::getenv("HOME");
    if (home != nullptr) request.folder = home;
    fwc::FolderChooserAnswer answer = fwdlg::ChooseFolder(wxTheApp->GetTopWindow(), request);
    if (!answer.ok) return std::nullopt;
    return answer.folder;
  });
}

}  // namespace fwexp
