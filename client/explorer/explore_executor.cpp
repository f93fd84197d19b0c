// One step of the explore request queue: the head request opens its folder
// browser, waits for it (the open, the login or the listing), performs its
// operation and waits for that, one stage per step; folder requests expand
// into one request per listed item.
#include <dirent.h>
#include <fwsdk/Schedule.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "explorer/explore_paths.h"
#include "explorer/explore_profile.h"
#include "explorer/explore_queue.h"
#include "queue/status_file.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace fwc {

namespace {

// The status code a status file gets when the source does not exist.
constexpr int kStatusNoSource = 9;
// The connection classes' answer for an HTTP server that is not the
// maker's.
constexpr Err kNotMakerServer = 1010;

bool contains_ignoring_case(const std::string &text, const char *word) {
  return strcasestr(text.c_str(), word) != nullptr;
}

// A range test: it relies on the HTTP and HTTPS types, uploads included, standing next to each
// other in the enum.
bool is_http_type(ProtocolType type) {
  return type >= ProtocolType_HTTP && type <= ProtocolType_HTTPSUpload;
}

// ftpu names an upload to an FTP server; the server's own URL is ftp.
std::string without_upload_scheme(const std::string &url) {
  if (strncasecmp(url.c_str(), "ftpu:", 5) == 0) return "ftp:" + url.substr(5);
  return url;
}

// Trailing slashes are dropped first, so "/pub/docs/" gives "docs"; the root "/" gives an empty
// name.
std::string last_path_element(const std::string &path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Whether a listed item's URL lies directly inside the folder URL, so that
// acting on it never leaves the folder (a link that points elsewhere is
// not followed into).
bool directly_inside(const std::string &folder_url, const std::string &item_url) {
  ExploreUrl folder = ParseExploreUrl(folder_url), item = ParseExploreUrl(item_url);
  if (!folder.ok || !item.ok || strcasecmp(folder.host.c_str(), item.host.c_str()) != 0)
    return false;
  // The closing slash keeps neighbours out: with the folder "/pub" the base is "/pub/", which
  // "/public/x" does not start with, while "/pub/a/" leaves "a". Hosts are compared without regard
  // to case, paths exactly.
  std::string base = folder.path.empty() ? "/" : folder.path;
  if (base.back() != '/') base += '/';
  // An item no longer than the base is the folder itself or lies outside it.
  if (item.path.size() <= base.size() || item.path.compare(0, base.size(), base) != 0) return false;
  std::string rest = item.path.substr(base.size());
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  return IsSafeListedName(rest);
}

}  // namespace

// Several calls keep their order: A and then B leaves A, B, current. The expansion of folders
// depends on this.
void CExploreStatusDlg::insert_before(ExploreRequest *request) {
  pending_.insert(current_, request);
}

// Several calls come out reversed: A and then B leaves current, B, A.
void CExploreStatusDlg::insert_after(ExploreRequest *request) {
  pending_.insert(std::next(current_), request);
}

// Reading a folder again is worth a request only when a window shows it.
void CExploreStatusDlg::queue_refresh_after_if_shown(const std::string &url) {
  if (IsUrlShown(url)) insert_after(new_request(kExploreRefresh, url));
}

void CExploreStatusDlg::add_info(ExploreRequest &request, const std::string &text) {
  if (request.entry() != nullptr) request.entry()->AddInfo(text.c_str());
}

// Does nothing for a request without a status file. The file's name is also remembered in
// failed_status_files_, and the code written is the same for each failure.
void CExploreStatusDlg::write_status(const ExploreRequest &request) {
  if (request.status_file.empty()) return;
  failed_status_files_.insert(request.status_file);
  WriteStatusFile(request.status_file, kStatusNoSource);
}

// A hidden run shows no boxes; its callers have to leave the outcome in last_result_ or a status
// file.
void CExploreStatusDlg::message(const std::string &text, const std::string &title,
                                ExploreStatusWindow::Icon icon) {
  if (!hidden_) window_.ShowMessage(text, title, icon);
}

void CExploreStatusDlg::disconnect(const std::string &url) {
  calls_.Disconnect(url.c_str(), nullptr, nullptr);
}

// The hook is taken off only if this call put it on. The result is that of Sync, with Err_Block
// meaning that the browser is still busy.
Err CExploreStatusDlg::SyncWithHook(FluxBrowser *browser) {
  const bool hooked = set_progress_hook(browser, true);
  Err result = calls_.Sync(browser);
  if (hooked) set_progress_hook(browser, false);
  // A listing read for a transfer or a deletion fills no list that would
  // show its count: the status bar's own text comes back.
  if (hooked && parsing_shown_) {
    parsing_shown_ = false;
    window_.SetStatusText("");
  }
  return result;
}

// A finished listing marks its browser with kBrowserNotified, and a second call for the same
// browser returns early. Pending notices set no mark, so the later finish still gets through.
void CExploreStatusDlg::notify_folder_listing(FluxBrowser *browser, const std::string &url,
                                              bool pending, bool force) {
  if (!pending && browser != nullptr) {
    // The windows hear of a finished listing once per browser.
    const uintptr_t word = calls_.GetUserData(browser);
    if (word & kBrowserNotified) return;
    calls_.SetUserData(browser, word | kBrowserNotified);
  }
  if (pending)
    windows_.ListingPending(browser, url, force);
  else
    windows_.ListingDone(browser, url);
}

// A request can pass through several stages in one step when nothing blocks. Each stage method
// either moves the stage on, leaves it to wait, sets it back to kStageNew or marks the request for
// removal, and the tests after each call let only the first case continue. An operation once
// started is waited for in a later step.
void CExploreStatusDlg::execute_request() {
  ExploreRequest &request = **current_;
  if (request.stage == kStageNew) {
    stage_open(request);
    if (remove_current_ || request.stage != kStageWaitOpen) return;
  }
  if (request.stage == kStageWaitOpen) {
    stage_wait_open(request);
    if (remove_current_ || request.stage != kStageOperate) return;
  }
  if (request.stage == kStageOperate) {
    stage_operate(request);
    return;
  }
  if (request.stage == kStageWaitOperation) stage_wait_operation(request);
}

// Chooses how to open the browser, reuses a listing in memory where that is allowed, and otherwise
// creates one. Success leads to kStageWaitOpen; a browser that cannot be created ends the request
// at once.
void CExploreStatusDlg::stage_open(ExploreRequest &request) {
  const int32_t kind = request.kind;
  FluxBrowserOpenType type = FluxBrowserOpen_Nothing;
  std::string open_url = request.url;
  bool own_handle = false;  // a browser of its own for one operation
  switch (kind) {
    case kExploreRemoveFolder:
    case kExploreNewFolder:
    case kExploreChangeFolder:
    case kExploreCheckSecured:
    case kExploreSendCommand:
      own_handle = true;
      break;
    case kExploreDeleteFile:
    case kExploreRename:
      // The browser opens on the parent folder, because stage_operate passes the last element of
      // the URL as the name to act on.
      own_handle = true;
      open_url = UrlFolderPart(request.url);
      break;
    default:
      // A password change has to be part of the open itself, so it goes before the type the kind
      // would get.
      if (!request.password_change.empty())
        type = FluxBrowserOpen_ChangePassword;
      else if (kind == kExploreSendFolder || kind == kExploreReceiveFolder ||
               kind == kExploreRefresh)
        type = FluxBrowserOpen_Refresh;
      else if (kind == kExploreDeleteFolderTree || kind == kExploreListFolder)
        type = FluxBrowserOpen_CacheOrRefresh;
      else if (kind == kExploreConnect)
        type = FluxBrowserOpen_InitialFolder;
      break;
  }
  if (!own_handle && kind != kExploreChangePassword) {
    // A listing some tree node holds in memory serves the request.
    if (FluxBrowser *shown = windows_.FindListingInMemory(request.url))
      request.set_browser(calls_.Reference(shown), true);
  }
  // A refresh must not be answered from the borrowed listing, so the browser is dropped and a new
  // one created below.
  if (type == FluxBrowserOpen_Refresh && request.borrowed) {
    // A refresh reads again; after a cancelled read the cache serves.
    if (calls_.GetLoadStatus(request.browser()) == FluxBrowserLoad_Cancelled)
      type = FluxBrowserOpen_CacheOrRefresh;
    request.drop_browser();
  }
  if (request.browser() == nullptr) {
    FluxBrowser *browser = nullptr;
    const void *data = request.password_change.empty() ? nullptr : request.password_change.data();
    Err result = calls_.New(open_url.c_str(), type, data, &browser);
    if (result != 0) {
      // A failed New may still hand back a browser, which belongs to this code and would leak.
      if (browser != nullptr) calls_.Delete(browser);
      windows_.RestoreListing(request.url);
      last_result_ = result;
      remove_current();
      return;
    }
    request.set_browser(browser);
  }
  FluxBrowser *browser = request.browser();
  calls_.SetNotifyUserData(browser, reinterpret_cast<uintptr_t>(this), 0);
  calls_.SetUserData(browser, kBrowserOpened);
  if (kind == kExploreListFolder || kind == kExploreRefresh) {
    // Replaces the whole word instead of adding a bit, so that a kBrowserNotified mark from an
    // earlier use of the browser does not silence the notice of this listing.
    calls_.SetUserData(browser, kBrowserListing);
    // A listing may be complete at once, from a cache for instance, and then ends here. While it
    // blocks, the windows are told that it is pending; errors are left to stage_wait_open, which
    // syncs again and can ask for credentials.
    Err result = SyncWithHook(browser);
    if (result == 0 || result == Err_Block)
      notify_folder_listing(browser, request.url, result == Err_Block, true);
    if (result == 0) {
      last_result_ = 0;
      remove_current();
      return;
    }
  }
  request.stage = kStageWaitOpen;
  // The limit of kWaitSeconds for the open counts from here.
  request.start_time = now();
}

// The order matters: a timeout becomes an error, a password change is settled, access errors go to
// a prompt, and only then does the kind decide what follows. A request that comes through without
// error moves to kStageOperate.
void CExploreStatusDlg::stage_wait_open(ExploreRequest &request) {
  const int32_t kind = request.kind;
  FluxBrowser *browser = request.browser();
  Err result = SyncWithHook(browser);
  if (result == Err_Block) {
    // Still blocked but within the limit: the stage stays as it is and the next step asks again.
    if (now() - request.start_time <= kWaitSeconds) return;
    result = Err_Timeout;
  }
  if (result != 0) {
    // A folder that cannot be opened fails its transfer, whether or not a
    // status file says so (a hidden run's exit code does).
    if (request.kind == kExploreReceiveFolder || request.kind == kExploreSendFolder)
      transfer_failed_ = true;
    write_status(request);
  }

  // After a successful change the new password has to reach the profile, the request's URL and the
  // browser, or a later open would use the old one.
  if (!request.password_change.empty()) {
    if (result == 0) {
      std::string user, old_password, new_password;
      SplitPasswordChangeBlock(request.password_change, &user, &old_password, &new_password);
      if (request.profile() != nullptr) request.profile()->SetPassword(new_password);
      ExploreUrl parsed = ParseExploreUrl(request.url);
      if (parsed.ok) {
        parsed.password = new_password;
        parsed.has_password = true;
        std::string text = FormatExploreUrl(parsed);
        if (!text.empty()) request.url = text;
      }
      calls_.ChangePassword(browser, new_password.c_str());
    }
    // Cleared on failure as well, so that another attempt does not send the same change again.
    request.password_change.clear();
    if (result == 0 && kind != kExploreConnect && kind != kExploreChangePassword) {
      // The request runs again from the start with the new password.
      request.drop_browser();
      request.stage = kStageNew;
      return;
    }
    // By now request.url carries the new password, if it could be parsed and formatted.
    if (result == 0 && kind == kExploreChangePassword) windows_.StoreChangedPassword(request.url);
  }

  // For a request that only changes the password, Err_Fail is the server's refusal and gets its
  // own message. Both outcomes bypass the prompts below.
  const bool password_answer =
      kind == kExploreChangePassword && (result == 0 || result == Err_Fail);
  if (password_answer) {
    if (result == 0)
      message("Password successfully changed.", "Change Password",
              ExploreStatusWindow::Icon::kNone);
    else
      message("Failed to change password.", "Change Password", ExploreStatusWindow::Icon::kError);
  } else if (result == Err_NoAccess || result == Err_AccountExpired) {
    // The prompt has either set the request back to kStageNew or removed it, so nothing after this
    // may touch its stage.
    handle_prompt(request, result);
    return;
  } else if (result == Err_AccountLocked) {
    // New credentials cannot help with a locked account, so there is no prompt: the user sees the
    // message and the request ends.
    last_result_ = result;
    std::string host = request.profile() ? request.profile()->GetHost() : "";
    std::string user = request.profile() ? request.profile()->GetUser() : "";
    std::string text = calls_.GetMessageText(browser);
    message(text.empty() ? std::string("Account is locked")
                         : FormatString("%s - %s\n%s", host.c_str(), user.c_str(), text.c_str()),
            "Locked", ExploreStatusWindow::Icon::kError);
    if (request.tree != nullptr) request.tree->OnConnectFailed(request.profile());
    disconnect(request.url);
    remove_current();
    return;
  }

  switch (kind) {
    case kExploreRefresh:
    case kExploreListFolder:
      // Reported after a failed listing too, since windows that were told of a pending listing
      // must hear of its end.
      notify_folder_listing(browser, request.url, false, true);
      break;
    case kExploreConnect:
      if (result != 0) {
        report_connect_error(request, result);
        return;
      }
      last_result_ = 0;
      if (request.tree != nullptr) request.tree->OnConnected(request.profile(), browser);
      if (URL_GetProtocolType(request.url.c_str()) != ProtocolType_File) {
        // The check gets its own reference to the connected browser, because this request is about
        // to be removed, and starts at kStageWaitOperation, as nothing has to be opened.
        // stage_wait_operation then reads the answer.
        ExploreRequest *check = new_request(kExploreCheckSecured, request.url);
        check->set_browser(calls_.Reference(browser));
        check->stage = kStageWaitOperation;
        check->start_time = now();
        insert_after(check);
        // A browser borrowed from a shown listing is not asked again; the follow-up request just
        // reads what it already knows.
        if (!request.borrowed) calls_.CheckSecured(browser);
      }
      remove_current();
      return;
    case kExploreReceiveFolder:
      if (result != 0) {
        ExploreUrl parsed = ParseExploreUrl(request.url);
        std::string text =
            FormatString("Error trying to download %s",
                         parsed.path.empty() ? parsed.host.c_str() : parsed.path.c_str());
        if (!request.mask.empty()) {
          if (text.back() != '/') text += '/';
          text += request.mask;
        }
        message(text, "Error", ExploreStatusWindow::Icon::kError);
      }
      break;
    default:
      break;
  }
  if (result != 0) {
    last_result_ = result;
    remove_current();
    return;
  }
  request.stage = kStageOperate;
}

// Asks for credentials or, for an expired account, a new password. The next step is governed by
// the request's state, not by the return value: either it starts again at kStageNew with the
// answer, or it is removed.
bool CExploreStatusDlg::handle_prompt(ExploreRequest &request, Err result) {
  last_result_ = result;
  // Only one prompt may be open at a time; a request that needs another one meanwhile ends with
  // its error.
  if (prompt_open_) {
    remove_current();
    return false;
  }
  prompt_open_ = true;
  calls_.SaveServerCacheData(request.url.c_str(), 0);
  ExploreUrl url = ParseExploreUrl(request.url);
  const std::string text = calls_.GetMessageText(request.browser());
  std::string prompt;
  // A server text that mentions HTML is likely a page and unfit for a dialog, so a fixed line
  // replaces it.
  if (result == Err_NoAccess && contains_ignoring_case(text, "HTML"))
    prompt = url.host + "\nAuthorization required";
  else if (!text.empty())
    prompt = url.host + "\n" + text;
  else if (result == Err_NoAccess)
    prompt = FormatResString(kIdsNeedsCredentials, url.host.c_str());
  else
    prompt = url.host + "\n" + LoadResString(kIdsAccountExpired);

  bool ok = false;
  std::string user, password, old_password, new_password;
  if (result == Err_NoAccess) {
    CredentialsAnswer answer = window_.AskCredentials({url.user, "", prompt});
    ok = answer.ok;
    user = answer.user;
    password = answer.password;
  } else {
    ChangePasswordAnswer answer = window_.AskChangePassword({url.user, prompt});
    ok = answer.ok;
    user = answer.user;
    old_password = answer.old_password;
    new_password = answer.new_password;
  }
  prompt_open_ = false;

  // On a cancel last_result_ keeps the access error set at the top, so the request still counts as
  // failed.
  if (!ok) {
    if (request.profile() != nullptr && request.tree != nullptr)
      request.tree->OnConnectFailed(request.profile());
    disconnect(request.url);
    windows_.StopBusyAnimations(request.url);
    remove_current();
    return false;
  }
  // Without a browser and back at kStageNew, the request makes stage_open create a new one, which
  // is how the answer takes effect.
  request.drop_browser();
  request.stage = kStageNew;
  if (result == Err_NoAccess) {
    ExploreUrl parsed = ParseExploreUrl(request.url);
    std::string text_url;
    if (parsed.ok) {
      parsed.user = user;
      parsed.has_user = true;
      parsed.password = password;
      parsed.has_password = true;
      text_url = FormatExploreUrl(parsed);
    }
    if (text_url.empty()) {
      remove_current();
      return false;
    }
    request.url = text_url;
  } else {
    // stage_open passes this block to New, and stage_wait_open splits it again to store the new
    // password.
    request.password_change = PasswordChangeBlock(user, old_password, new_password);
  }
  return true;
}

// The particular causes are tested first, and the general text comes last with whatever the server
// said added below it. The request is removed here, so the caller must return straight away.
void CExploreStatusDlg::report_connect_error(ExploreRequest &request, Err result) {
  last_result_ = result;
  if (request.tree != nullptr) request.tree->OnConnectFailed(request.profile());
  std::string host =
      request.profile() ? request.profile()->GetHost() : ParseExploreUrl(request.url).host;
  bool security_on = false, secure_only = false;
  calls_.GetSecurity(&security_on, &secure_only);
  std::string text;
  const char *h = host.c_str();
  if (result == Err_Unsupported && security_on && secure_only) {
    text = FormatString(
        "\"%s\" does not support secure connections, and secure-only option is selected.", h);
  } else if (result == Err_Timeout) {
    text = FormatString("\"%s\" has timed out.", h);
  } else if (result == Err_Unimplemented && !security_on) {
    text = FormatString(
        "\"%s\" supports secure-only connections, and \"enable security\" option is not selected.",
        h);
  } else if (result == kNotMakerServer) {
    text = FormatString("\"%s\" is not a Ferrowyn Server.", h);
  } else {
    text = FormatString("Error trying to connect to \"%s\".", h);
    std::string message_text = calls_.GetMessageText(request.browser());
    std::string reply = calls_.GetReplyMessage(request.browser());
    if (!message_text.empty()) text += "\n" + message_text;
    if (!reply.empty()) text += "\n" + reply;
  }
  message(text, "Error", ExploreStatusWindow::Icon::kError);
  disconnect(request.url);
  remove_current();
}

// Only starts the operation; its outcome is read by stage_wait_operation. An error at the start
// ends the request without the follow-up work done there.
void CExploreStatusDlg::stage_operate(ExploreRequest &request) {
  FluxBrowser *browser = request.browser();
  Err result = 0;
  switch (request.kind) {
    // Opening the browser was the whole job: the listing has been read and announced.
    case kExploreRefresh:
    case kExploreListFolder:
      last_result_ = 0;
      remove_current();
      return;
    case kExploreRemoveFolder:
      // The browser stands in the folder to be removed, so no name is passed; for a file it stands
      // in the parent and the name is needed.
      result = calls_.RemoveFile(browser, nullptr, 1);
      break;
    case kExploreDeleteFile:
      result = calls_.RemoveFile(browser, UrlLastElement(request.url).c_str(), 0);
      break;
    case kExploreNewFolder:
      result = calls_.CreateNewFolder(browser, request.target.c_str());
      break;
    case kExploreRename:
      result = calls_.Rename(browser, UrlLastElement(request.url).c_str(), request.target.c_str());
      break;
    case kExploreChangeFolder: {
      ExploreUrl parsed = ParseExploreUrl(request.url);
      result = parsed.ok
                   ? calls_.ChangeFolder(browser, parsed.path.empty() ? "/" : parsed.path.c_str())
                   : Err_Invalid;
      break;
    }
    case kExploreSendCommand:
      result = calls_.SendCommand(browser, request.target.c_str());
      break;
    case kExploreReceiveFolder:
    case kExploreDeleteFolderTree:
      expand_listing(request);
      // The expansion may have failed and removed the request, and its error in last_result_ must
      // not be overwritten with 0 below.
      if (remove_current_) return;
      // A receive is finished once its items have requests of their own. A deletion stays, because
      // the folder itself can go only after its content.
      if (request.kind == kExploreReceiveFolder) {
        last_result_ = 0;
        remove_current();
      } else {
        request.stage = kStageWaitOperation;
        request.start_time = now();
      }
      return;
    default:
      request.stage = kStageWaitOperation;
      request.start_time = now();
      return;
  }
  if (result != 0) {
    last_result_ = result;
    remove_current();
    return;
  }
  request.stage = kStageWaitOperation;
  request.start_time = now();
}

// Reads the finished listing and makes a request for each usable item. Subfolders go into the
// queue ahead of this request and are expanded in their turn; files to receive go to entries_,
// files to delete into the queue.
void CExploreStatusDlg::expand_listing(ExploreRequest &request) {
  const bool receive = request.kind == kExploreReceiveFolder;
  std::string local;
  if (receive) {
    local = request.target;
    // Without a mask the folder itself is transferred: "/pub/docs" received into "/home/u" fills
    // "/home/u/docs". With a mask the matching files go straight into the target.
    if (request.mask.empty()) {
      ExploreUrl parsed = ParseExploreUrl(request.url);
      const std::string name = last_path_element(parsed.path);
      // The folder's own name becomes a local folder: only a name that
      // stays inside the target.
      if (!parsed.ok || !IsSafeListedName(name)) {
        last_result_ = Err_Invalid;
        remove_current();
        return;
      }
      AppendPathComponent(local, name);
      struct stat st;
      // A path that exists already is used as it is, so repeating a transfer does not fail here.
      if (::stat(local.c_str(), &st) != 0) {
        if (::mkdir(local.c_str(), 0777) != 0) {
          add_info(request, FormatString("Error creating local folder %s", local.c_str()));
          last_result_ = Err_Fail;
          remove_current();
          return;
        }
        add_info(request, FormatString("Create local folder %s", local.c_str()));
      }
    }
    std::string local_url;
    if (LocalPathToUrl(local, &local_url) && IsUrlShown(local_url))
      insert_after(new_request(kExploreRefresh, local_url));
  }
  FluxBrowser *browser = request.browser();
  if (!cancel_) {
    for (FluxObject *object = calls_.NextObject(browser, nullptr); object != nullptr && !cancel_;
         object = calls_.NextObject(browser, object)) {
      const FluxObjectType type = calls_.ObjectType(object);
      const std::string name = calls_.ObjectName(object);
      // "." and "..", and names that would leave the folder, are no items
      // of it.
      if (!IsSafeListedName(name)) continue;
      if (!request.mask.empty() && !MatchWildcard(name.c_str(), request.mask.c_str())) continue;
      // Counted before the URL is checked, so a folder whose items are all skipped below does not
      // pass for an empty one.
      request.child_count += 1;
      const std::string url = calls_.ObjectURL(object);
      if (url.empty() || !directly_inside(request.url, url)) continue;
      if (type == FluxObjectType_Folder) {
        // The subfolder reports to the request's status file as well.
        ExploreRequest *child =
            new_request(request.kind, url, receive ? local : "", request.status_file);
        // Keeps an empty subfolder from writing a failure to the status file it shares with its
        // parent.
        child->subfolder = true;
        child->copy_schedule(request.schedule());
        child->move = request.move;
        child->remove_on_error = request.remove_on_error;
        child->set_entry(request.entry());
        insert_before(child);
      } else if (!receive) {
        // Links are removed themselves, never what they point to.
        insert_before(new_request(kExploreDeleteFile, url));
      } else {
        ExploreRequest *file = new_request(kExploreReceiveFile, url, local, request.status_file);
        file->copy_schedule(request.schedule());
        file->move = request.move;
        file->remove_on_error = request.remove_on_error;
        // Only a move of the whole folder may remove it afterwards; with a mask it can still hold
        // files that did not match.
        file->remove_parent = request.move && request.mask.empty();
        entries_.push_back(file);
        ExploreUrl parsed = ParseExploreUrl(url);
        if (request.entry() != nullptr && parsed.ok)
          add_info(request, FormatString("Create receive entry from %s to %s", parsed.path.c_str(),
                                         local.c_str()));
      }
    }
  }
  // An empty folder given as the source names nothing to transfer; an
  // empty subfolder of it is simply made.
  if (request.child_count == 0 && !request.subfolder) write_status(request);
}

// Waits for the operation and then queues what has to follow it. Errors skip the follow-up, apart
// from a refresh after a folder removal and a note for a folder that was not created.
void CExploreStatusDlg::stage_wait_operation(ExploreRequest &request) {
  FluxBrowser *browser = request.browser();
  Err result = SyncWithHook(browser);
  if (result == Err_Block) {
    if (now() - request.start_time > kWaitSeconds) {
      last_result_ = Err_Timeout;
      remove_current();
    }
    return;
  }
  last_result_ = result;
  // The code below still reads the request and inserts next to it, so it relies on this call only
  // marking the request and leaving the actual removal for later.
  remove_current();
  if (result != 0) {
    // The folder's content may be gone although the folder is not, so a window showing it has to
    // read it again.
    if (request.kind == kExploreRemoveFolder && request.child_count != 0)
      queue_refresh_after_if_shown(request.url);
    if (request.kind == kExploreNewFolder)
      add_info(request,
               FormatString("Error creating remote folder %s/%s",
                            ParseExploreUrl(request.url).path.c_str(), request.target.c_str()));
    return;
  }
  switch (request.kind) {
    case kExploreDeleteFolderTree: {
      // The session's current folder leaves the tree before the folder
      // goes.
      insert_before(new_request(kExploreChangeFolder, UrlWithPath(request.url, "/")));
      // The queue now holds the item deletions, then the change of folder, then this removal,
      // which is the order a server needs to find the folder empty and not in use.
      ExploreRequest *remove = new_request(kExploreRemoveFolder, request.url);
      remove->refresh_parent = request.refresh_parent;
      // Passed on so that a failed removal can tell whether there was content to delete.
      remove->child_count = request.child_count;
      insert_before(remove);
      break;
    }
    case kExploreRemoveFolder:
      if (request.refresh_parent) queue_refresh_after_if_shown(UrlFolderPart(request.url));
      break;
    case kExploreNewFolder:
      add_info(request,
               FormatString("Create remote folder %s", ParseExploreUrl(request.url).path.c_str()));
      // The request's URL is the parent, where the new folder has to appear.
      queue_refresh_after_if_shown(request.url);
      break;
    case kExploreCheckSecured:
      if (calls_.IsSecured(browser)) windows_.MarkSecured(request.url);
      break;
    case kExploreSendCommand:
      // A raw command may have changed anything in the folder, so it is read again whether or not
      // a window shows it.
      insert_before(new_request(kExploreRefresh, request.url));
      break;
    default:
      break;
  }
}

// Sends a local folder and needs no browser of its own. The first stage has the remote folder
// made, the next turns the local items into requests, and the last only ends the request.
void CExploreStatusDlg::execute_send_folder() {
  ExploreRequest &request = **current_;
  const std::string &folder = request.url;
  const std::string &destination = request.target;
  if (request.stage == kStageNew) {
    // Set before returning, so that the next run goes on with the content instead of asking for
    // the folder again. With a mask no folder is made and the content follows in this same run.
    request.stage = kStageOperate;
    if (request.mask.empty()) {
      // The folder is made on the server before its content is sent.
      ExploreRequest *make = new_request(kExploreNewFolder, without_upload_scheme(destination),
                                         last_path_element(folder));
      make->set_entry(request.entry());
      insert_before(make);
      return;
    }
  }
  if (request.stage == kStageOperate) {
    // Subfolders are queued with refresh_parent off, so the destination is refreshed once for the
    // whole tree.
    if (request.refresh_parent && request.mask.empty())
      queue_refresh_after_if_shown(IsFolderUrl(destination) ? destination
                                                            : UrlFolderPart(destination));
    // With a mask the files go into the destination itself. Otherwise the folder's name is added:
    // "/home/u/docs" sent to a path "/pub" gives "/pub/docs/", the folder made in the first stage.
    std::string content = destination;
    if (request.mask.empty()) {
      ExploreUrl parsed = ParseExploreUrl(destination);
      if (!parsed.ok) {
        last_result_ = Err_Invalid;
        remove_current();
        return;
      }
      if (parsed.path.empty() || parsed.path.back() != '/') parsed.path += '/';
      parsed.path += last_path_element(folder) + "/";
      content = FormatExploreUrl(parsed);
      if (content.empty()) {
        last_result_ = Err_Invalid;
        remove_current();
        return;
      }
    }
    // Over HTTP only the files directly in the folder are sent; subfolders are noted in the entry
    // and skipped.
    const bool takes_folders = !is_http_type(URL_GetProtocolType(content.c_str()));
    const std::string content_path = ParseExploreUrl(content).path;
    // The folder's items in name order, so that the transfers come in a
    // stable order.
    std::vector<std::pair<std::string, bool>> items;
    // A folder that cannot be read leaves the list empty and is reported below like one with
    // nothing to send.
    if (DIR *dir = ::opendir(folder.c_str())) {
      while (struct dirent *e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (!request.mask.empty() && !MatchWildcard(name.c_str(), request.mask.c_str())) continue;
        std::string path = folder;
        AppendPathComponent(path, name);
        struct stat st;
        // stat follows links, so a link to a folder counts as a folder, and a link whose target is
        // missing is left out.
        if (::stat(path.c_str(), &st) != 0) continue;
        items.emplace_back(name, S_ISDIR(st.st_mode));
      }
      ::closedir(dir);
    }
    std::sort(items.begin(), items.end());
    bool queued = false;
    for (const auto &[name, is_folder] : items) {
      if (cancel_) break;
      std::string path = folder;
      AppendPathComponent(path, name);
      if (is_folder) {
        if (!takes_folders) {
          add_info(request, FormatString("Cannot send %s", path.c_str()));
          continue;
        }
        ExploreRequest *child = new_request(kExploreSendFolder, path, content);
        child->remove_on_error = request.remove_on_error;
        child->copy_schedule(request.schedule());
        child->move = request.move;
        child->refresh_parent = false;
        child->set_entry(request.entry());
        insert_before(child);
      } else {
        ExploreRequest *file = new_request(kExploreSendFile, path, content, request.status_file);
        file->remove_on_error = request.remove_on_error;
        file->copy_schedule(request.schedule());
        file->move = request.move;
        // As with a receive, only a move without a mask may remove the source folder once its
        // files are gone.
        file->remove_parent = request.move && request.mask.empty();
        entries_.push_back(file);
        add_info(request,
                 FormatString("Create send entry from %s to ", path.c_str()) + content_path);
      }
      queued = true;
    }
    // Also reached when each item was refused or did not match the mask, not only for an empty
    // folder.
    if (!queued) write_status(request);
    // The subfolder requests stand ahead of this one, which on its next run passes both blocks
    // above and is removed with result 0.
    request.stage = kStageWaitOperation;
    return;
  }
  last_result_ = 0;
  remove_current();
}

}  // namespace fwc
