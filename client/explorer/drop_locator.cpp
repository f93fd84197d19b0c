/*
 * Finds out in which folder a file manager put a drag, by looking for a copy of a marked folder.
 * DragStarted clears the last result, DragEnded starts a thread that runs FindCopy in rounds, and
 * GetMostRecentDestFile hands out the destination or, after a search without result, asks for it.
 * A destination reported during the drag makes the search unnecessary. The thread reads the
 * signature, token and search folders without the mutex, so their setters stop it first.
 */
#include "explorer/drop_locator.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <random>
#include <sstream>

#include "core/drop_decision.h"

namespace fwc {

namespace {

// Counts levels of listed folders, the search folder being level 0: levels 0 to 3 are listed, so a
// copy can be found up to four levels below the start.
constexpr int kSearchDepth = 4;
// A bound on the folders one round looks at, so that a large home folder
// costs a round at most this much.
constexpr size_t kFoldersPerRound = 20000;
constexpr std::chrono::milliseconds kRoundPause{250};

// A folder that already exists counts as made. stat follows links, so a link to a folder is
// accepted too, but a plain file of that name is a failure.
bool make_folder(const std::string &path) {
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  struct stat st;
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow links, so a linked folder is not a real one here. This keeps the search
// from running in circles or leaving its tree.
bool is_real_folder(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Gives at most the first 128 bytes, and an empty text on any failure. A token has at most 44
// characters (8 for the process id, four times a dash and 8 hex digits), so a longer file cannot
// match after being cut.
std::string read_small_file(const std::string &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return "";
  char buffer[128];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

std::string new_token() {
  std::random_device random;
  std::ostringstream text;
  text << std::hex << ::getpid();
  for (int i = 0; i < 4; ++i) text << '-' << random();
  return text.str();
}

std::optional<std::vector<uint8_t>> &pending_drag_list() {
  static std::optional<std::vector<uint8_t>> list;
  return list;
}

}  // namespace

std::optional<std::string> DirectSaveFolder(const std::string &uri, const std::string &host_name) {
  if (strncasecmp(uri.c_str(), "file://", 7) != 0) return std::nullopt;
  const size_t slash = uri.find('/', 7);
  if (slash == std::string::npos) return std::nullopt;
  const std::string host = uri.substr(7, slash - 7);
  if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0 &&
      strcasecmp(host.c_str(), host_name.c_str()) != 0)
    return std::nullopt;
  // The path decoded as a uri-list line of this host.
  std::vector<UriItem> items = ParseUriList("file://" + uri.substr(slash));
  if (items.size() != 1 || !items[0].local) return std::nullopt;
  std::string path = items[0].text;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t last = path.find_last_of('/');
  std::string folder = last == 0 ? "/" : path.substr(0, last);
  struct stat st;
  if (last == std::string::npos || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::nullopt;
  return folder;
}

// mkdir makes one level at a time, so base must exist and the outer folder comes before the inner
// one.
std::string MakeSignatureFolder(const std::string &base) {
  if (base.empty()) return "";
  std::string outer = base;
  if (outer.back() != '/') outer += '/';
  outer += kSignatureFolderName;
  std::string inner = outer + "/" + kSignatureFolderName;
  if (!make_folder(outer) || !make_folder(inner)) return "";
  return inner;
}

DropLocator::DropLocator() {
  const char *home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') folders_.push_back(home);
}

DropLocator::~DropLocator() { StopSearch(); }

void DropLocator::SetSignatureDestFile(const std::string &path) {
  // The search thread compares with signature_ and token_ without a lock, so it must have ended
  // before they change.
  StopSearch();
  // FindCopy builds paths without a trailing slash and compares them with this text to skip the
  // original; a slash left here would defeat that.
  signature_ = path;
  while (signature_.size() > 1 && signature_.back() == '/') signature_.pop_back();
  token_ = new_token();
  std::ofstream(signature_ + "/" + kSignatureTokenName, std::ios::binary | std::ios::trunc)
      << token_;
}

void DropLocator::GetMostRecentDestFile(char *buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  buffer[0] = '\0';
  std::unique_lock<std::mutex> lock(mutex_);
  if (destination_.empty() && search_ == Search::kNotFound && asker_ && !asking_ &&
      HasPendingDragList()) {
    // Asked once: the dialog's own event loop runs this timer again.
    search_ = Search::kIdle;
    // The asker may run an event loop in which the timer calls this method again. The mutex is not
    // recursive, so it is released for the call, and asking_ turns such a nested call away from a
    // second question.
    asking_ = true;
    lock.unlock();
    std::optional<std::string> folder = asker_();
    lock.lock();
    asking_ = false;
    if (folder && !folder->empty()) destination_ = *folder;
  }
  if (destination_.empty()) return;
  std::string folder = destination_;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // One byte is kept for the NUL: with size 6, "/home/u" is cut to "/home". The destination itself
  // stays, so later calls give it again until it is cleared.
  const size_t n = std::min(folder.size(), size - 1);
  std::memcpy(buffer, folder.data(), n);
  buffer[n] = '\0';
}

void DropLocator::ClearMostRecentDestFile() {
  std::lock_guard<std::mutex> lock(mutex_);
  destination_.clear();
}

// Stopping first means that a search left from the drag before cannot write its result after the
// fields are cleared.
void DropLocator::DragStarted() {
  StopSearch();
  std::lock_guard<std::mutex> lock(mutex_);
  destination_.clear();
  handled_here_ = false;
  search_ = Search::kIdle;
}

void DropLocator::DropHandledHere() {
  std::lock_guard<std::mutex> lock(mutex_);
  handled_here_ = true;
}

void DropLocator::ReportDestination(const std::string &folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  destination_ = folder;
}

// Searches only for an accepted drop that no window here took, whose folder nobody reported, and
// when a signature folder is set. StopSearch has to come before the lock, as it takes the same
// mutex, and it joins the old thread, because assigning to a joinable std::thread ends the
// program.
void DropLocator::DragEnded(bool accepted) {
  StopSearch();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!accepted || handled_here_ || !destination_.empty() || signature_.empty()) return;
  search_ = Search::kRunning;
  stop_ = false;
  searcher_ =
      std::thread(&DropLocator::RunSearch, this, std::chrono::steady_clock::now() + search_time_);
}

void DropLocator::SetSearchFolders(std::vector<std::string> folders) {
  StopSearch();
  folders_ = std::move(folders);
}

bool DropLocator::Searching() {
  std::lock_guard<std::mutex> lock(mutex_);
  return search_ == Search::kRunning;
}

void DropLocator::SetFolderAsker(std::function<std::optional<std::string>()> asker) {
  asker_ = std::move(asker);
}

// The join happens outside the lock because the thread needs the mutex to see stop_ and finish. A
// kNotFound result is left standing, so the question to the user can still follow; only a search
// cut short goes back to kIdle.
void DropLocator::StopSearch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (searcher_.joinable()) searcher_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  if (search_ == Search::kRunning) search_ = Search::kIdle;
}

// The deadline is tested after a round, so at least one round is made and the last may end later
// than until. A result that arrives after a stop is dropped.
void DropLocator::RunSearch(std::chrono::steady_clock::time_point until) {
  while (true) {
    std::optional<std::string> found = FindCopy();
    std::unique_lock<std::mutex> lock(mutex_);
    if (stop_) return;
    if (found) {
      destination_ = *found;
      search_ = Search::kIdle;
      return;
    }
    if (std::chrono::steady_clock::now() >= until) {
      search_ = Search::kNotFound;
      return;
    }
    // The wait releases the mutex, and a stop request ends the pause early instead of after the
    // full 250 ms.
    wake_.wait_for(lock, kRoundPause, [this] { return stop_; });
    if (stop_) return;
  }
}

// One round over the search folders: the parent of the first copy of the
// signature folder found, whose token file and then itself are removed.
std::optional<std::string> DropLocator::FindCopy() {
  // A queue gives breadth-first order, so folders near the start are seen before deep ones if the
  // limit for the round is reached.
  std::deque<std::pair<std::string, int>> queue;
  for (const std::string &folder : folders_) queue.emplace_back(folder, 0);
  size_t looked_at = 0;
  while (!queue.empty() && looked_at < kFoldersPerRound) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return std::nullopt;
    }
    auto [folder, depth] = queue.front();
    queue.pop_front();
    ++looked_at;
    DIR *listing = ::opendir(folder.c_str());
    if (listing == nullptr) continue;
    std::optional<std::string> found;
    while (struct dirent *entry = ::readdir(listing)) {
      if (entry->d_name[0] == '.') continue;
      std::string path = folder;
      if (path != "/") path += '/';
      path += entry->d_name;
      if (!is_real_folder(path)) continue;
      // Only the start of the name is compared, because a file manager may rename a copy, for
      // example to "MVDrop (1)". The token then decides whether it is a copy of this run's folder.
      if (std::strncmp(entry->d_name, kSignatureFolderName, std::strlen(kSignatureFolderName)) ==
              0 &&
          path != signature_) {
        const std::string token_file = path + "/" + kSignatureTokenName;
        if (read_small_file(token_file) == token_) {
          // Only the copy's own two parts are removed: anything else put
          // into it since stays.
          ::unlink(token_file.c_str());
          ::rmdir(path.c_str());
          found = folder;
          break;
        }
      }
      // A folder at level 3 is listed but its subfolders are not queued, since 3 + 1 is no longer
      // below 4.
      if (depth + 1 < kSearchDepth) queue.emplace_back(path, depth + 1);
    }
    ::closedir(listing);
    if (found) return found;
  }
  return std::nullopt;
}

DropLocator &GetDropLocator() {
  static DropLocator locator;
  return locator;
}

void SetPendingDragList(std::optional<std::vector<uint8_t>> list) {
  pending_drag_list() = std::move(list);
}

// Moving from an optional leaves it holding an emptied value, so without the reset
// HasPendingDragList would still be true.
std::optional<std::vector<uint8_t>> TakePendingDragList() {
  std::optional<std::vector<uint8_t>> list = std::move(pending_drag_list());
  pending_drag_list().reset();
  return list;
}

bool HasPendingDragList() { return pending_drag_list().has_value(); }

}  // namespace fwc
