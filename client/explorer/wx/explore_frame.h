// An Explore window: explore profiles as roots of a folder tree on the
// left, the selected folder's content on the right, and the commands that
// browse, download, upload, delete, rename and create folders. Each window
// runs its own explore request queue; the Manager document keeps the list
// of open windows, which the explorer walks whenever it must reach every
// window.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "explorer/explore_commands.h"
#include "explorer/explore_drops.h"
#include "explorer/explore_queue.h"
#include "explorer/explorer_settings.h"
#include "explorer/wx/explore_panes.h"
#include "explorer/wx/explore_status_window.h"
#include "queue/queue_events.h"

class wxSplitterWindow;

namespace fwc {
class CMorvexDoc;
class TransferQueue;
}  // namespace fwc

namespace fwexplore {

// The document of an Explore window: the profile it was opened for, until
// the tree made its root.
class CShellViewDoc {
 public:
  CShellViewDoc() = default;
  ~CShellViewDoc() { SetProfile(nullptr); }
  CShellViewDoc(const CShellViewDoc &) = delete;
  CShellViewDoc &operator=(const CShellViewDoc &) = delete;
  // Holds a reference to the profile in place of the one held.
  void SetProfile(fwc::CExploreProfile *profile);
  fwc::CExploreProfile *profile() const { return profile_; }

 private:
  fwc::CExploreProfile *profile_ = nullptr;
};

// What the window asks of the program around it.
struct ExplorerHooks {
  std::function<void()> show_manager;                // Manager
  std::function<void(int command)> manager_command;  // Preferences, help, About
  // The profiles dialog: New Explore (no window) or Explore More (this
  // window). None: the commands do nothing.
  std::function<void(CFtpBrowser *window)> profiles_dialog;
};

// Every Explore window the Manager document lists, as the request queue
// reaches them.
class ExploreWindowSet : public fwc::ExploreWindows {
 public:
  explicit ExploreWindowSet(fwc::FolderBrowserCalls &calls) : calls_(calls) {}
  std::vector<CFtpBrowser *> Windows() const;

  bool HasRootForUrl(const std::string &url) override;
  FluxBrowser *FindListingInMemory(const std::string &url) override;
  FluxBrowser *FindNodeListing(const std::string &url) override;
  void ListingPending(FluxBrowser *browser, const std::string &url, bool force) override;
  void ListingDone(FluxBrowser *browser, const std::string &url) override;
  void RestoreListing(const std::string &url) override;
  void MarkSecured(const std::string &url) override;
  void StopBusyAnimations(const std::string &url) override;
  void StoreChangedPassword(const std::string &url) override;
  void DisconnectServerIfUnused(const std::string &server_url) override;

 private:
  fwc::FolderBrowserCalls &calls_;
};

class CFtpBrowser : public wxFrame, public fwc::QueueObserver {
 public:
  // A window for the profile (none: an empty tree), among the open Explore
  // windows and subscribed to the transfer queue's events.
  CFtpBrowser(fwc::TransferQueue &transfers, fwc::CExploreProfile *profile,
              ExplorerHooks hooks = {},
              fwc::FolderBrowserCalls &calls = fwc::SdkFolderBrowserCalls());
  ~CFtpBrowser() override;

  CShellViewTreeList *GetTreeView() const { return tree_; }
  CShellViewListView *GetListView() const { return list_; }
  fwc::CExploreStatusDlg &queue() { return *queue_; }
  fwc::TransferQueue &transfers() { return transfers_; }
  ExploreWindowSet &windows() { return windows_; }
  fwc::FolderBrowserCalls &calls() { return calls_; }
  const fwc::ExplorerSettings &settings() const { return settings_; }
  ExploreImages &images() { return images_; }

  // An empty text shows the list's row count.
  void SetStatusText(const std::string &text);
  void RefreshFolder(const std::string &url);
  void RenameItem(fwc::CExploreItem &item, const std::string &new_name);
  void DownloadSelection(const std::string *folder);
  // The automatic refresh's clock restarts.
  void ResetRefreshTick();
  // The automatic refresh as the preferences now say (its clock restarts).
  void SetAutoRefresh(bool on, uint32_t interval_seconds);
  // What the enabling rules see now.
  fwc::ExploreCommandFacts CommandFacts();
  // The command target: the list's context row, else its first selected
  // row (containers only), else the tree's context or selected node. take
  // forgets the context row or node.
  fwc::CExploreItem *GetCommandTarget(bool take, bool *root = nullptr);
  // Runs a command as the menu would (when it is enabled).
  void RunCommand(int command);
  // The title: the product's, and the selected folder's path when there is one.
  void SetDocumentTitle(const std::string &title);
  bool CanClose() const;

  // Drops, drags, the clipboard and opened files (explore_drops_wx.cpp).
  // A drop of names on a local folder (native path) or a remote folder URL.
  void ProcessDrop(const fwc::DropList &names, const std::string &destination);
  void DropOnItem(const fwc::DropList &names, const fwc::CExploreItem &target);
  // The folder a drop at the screen point goes into, or null.
  fwc::CExploreItem *DropTargetAt(const wxPoint &screen);
  // The effect of dropping the names (null: files from outside the program
  // whose names are not known yet) at the screen point.
  fwc::DropEffect GetDropEffect(const std::vector<std::string> *names, uint32_t key_state,
                                const wxPoint &screen);
  // The schedule of a transfer when the preferences ask for one (null
  // otherwise); false when the user cancelled.
  bool AskSchedule(Schedule **schedule);
  // Opens a file row (the first selected one without an item).
  void OnOpen(fwc::CExploreItem *item = nullptr);
  // Opens a local file with the desktop's application; a box of this
  // window tells when that fails (also when the opener ends later).
  void OpenLocalFile(const std::string &path);
  // fwc::QueueObserver: a completed transfer may be a file the user opened.
  void OnFileCompleted(const fwc::CompletedFile &file) override;
  // Lists the folder again when the selected node shows it.
  void RelistIfSelected(const std::string &folder_url);
  void CopySelection();
  void PasteSelection();
  // Whether the clipboard holds drop data that may be dropped on the item
  // (fresh: read again now).
  bool ClipboardDropsOn(const fwc::CExploreItem &item, bool fresh);

 private:
  void CreateMenus();
  void CreateToolbar();
  void OnCommand(wxCommandEvent &event);
  void OnUpdateCommand(wxUpdateUIEvent &event);
  void OnClose(wxCloseEvent &event);
  void OnTimer(wxTimerEvent &event);
  void DeleteSelection();
  // False when the user cancelled or a name could not be deleted.
  bool DeleteLocal(const std::vector<fwc::CExploreItem *> &items, bool from_list);
  void RemoveTreeNodeAndRefresh(const std::string &url);
  void StartRename();
  void DownloadTo();
  void Upload();
  void ViewLog();
  void ShowProperties();
  void Quote();
  void ChangePassword();
  void SaveOnDestroy();
  void InstallDragAndDrop();
  void OnListBeginDrag(wxListEvent &event);
  void OnTreeBeginDrag(wxTreeEvent &event);
  // Drags the items; the source list or tree node tells what a move
  // refreshes afterwards.
  void DragItems(const std::vector<fwc::CExploreItem *> &items, wxWindow *source,
                 const wxTreeItemId &node);
  // The kept drag list dropped where the drop locator says.
  void DropKeptDragList();
  // What Paste and the enabling of Paste see.
  fwc::CExploreItem *PasteTarget();
  std::optional<fwc::DropList> ClipboardList(bool fresh);

  fwc::TransferQueue &transfers_;
  fwc::FolderBrowserCalls &calls_;
  ExplorerHooks hooks_;
  fwc::ExplorerSettings settings_;
  ExploreImages images_;
  CShellViewDoc document_;
  ExploreWindowSet windows_;
  ExploreStatusWindowWx status_window_;
  std::unique_ptr<fwc::CExploreStatusDlg> queue_;
  wxSplitterWindow *splitter_ = nullptr;
  CShellViewTreeList *tree_ = nullptr;
  CShellViewListView *list_ = nullptr;
  wxTimer timer_;
  fwc::AutoRefreshState refresh_;
  bool registered_ = false;
  std::unique_ptr<fwc::DropActions> drop_actions_;
  // The clipboard's drop data as last read, and when (milliseconds).
  std::optional<fwc::DropList> clipboard_;
  uint32_t clipboard_read_ms_ = 0;
  bool clipboard_read_ = false;
};

// The Explore windows open now (the Manager document's list).
std::vector<CFtpBrowser *> OpenExploreWindows();

}  // namespace fwexplore
