/*
 * Remembers which URLs have a downloaded local copy and decides whether that copy is deleted in
 * the end. RecordCompletedDownload finds or adds the record, notes the file's size and
 * modification time and takes the URL off the pending list. A record's destructor removes the file
 * only if it is marked for deletion and still matches that note, so an edited copy stays.
 */
#include "explorer/opened_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/client_paths.h"
#include "dialogs/folder_choice.h"

namespace fwc {

namespace {

bool regular_file_state(const std::string &path, int64_t *size, int64_t *mtime_ns) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = static_cast<int64_t>(st.st_size);
  *mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

}  // namespace

COpenedFile::COpenedFile(std::string url, const std::string &local_path)
    : url_(std::move(url)), local_copy_(NativeOfSdkPath(local_path)) {}

COpenedFile::~COpenedFile() {
  if (delete_copy_ && CopyUnchanged()) ::unlink(local_copy_.c_str());
}

bool COpenedFile::IsDownloaded() const {
  int64_t size, mtime;
  // The two values are discarded; the call only checks that the file still exists.
  return downloaded_ && regular_file_state(local_copy_, &size, &mtime);
}

void COpenedFile::SetLocalCopy(const std::string &local_path) {
  local_copy_ = NativeOfSdkPath(local_path);
  // The note describes the previous file. Until MarkDownloaded runs again, CopyUnchanged is false
  // and nothing is deleted.
  noted_ = false;
}

void COpenedFile::MarkDownloaded() {
  downloaded_ = true;
  noted_ = regular_file_state(local_copy_, &size_, &mtime_ns_);
}

bool COpenedFile::CopyUnchanged() const {
  int64_t size, mtime;
  return noted_ && regular_file_state(local_copy_, &size, &mtime) && size == size_ &&
         mtime == mtime_ns_;
}

COpenedFile &COpenedFileList::Add(const std::string &url, const std::string &local_path) {
  // Each record is a separate heap object, so the returned reference stays valid as the list
  // grows.
  records_.push_back(std::make_unique<COpenedFile>(url, local_path));
  return *records_.back();
}

COpenedFile *COpenedFileList::Find(const std::string &url) {
  for (auto &record : records_)
    if (record->url() == url) return record.get();
  return nullptr;
}

bool OpenPendingList::Remove(const std::string &url) {
  auto it = std::find(urls_.begin(), urls_.end(), url);
  if (it == urls_.end()) return false;
  urls_.erase(it);
  return true;
}

bool OpenPendingList::Contains(const std::string &url) const {
  return std::find(urls_.begin(), urls_.end(), url) != urls_.end();
}

COpenedFileList &GetOpenedFileList() {
  static COpenedFileList files;
  return files;
}

OpenPendingList &GetOpenPendingList() {
  static OpenPendingList pending;
  return pending;
}

bool HasOpenedCopy(const std::string &url) {
  COpenedFile *record = GetOpenedFileList().Find(url);
  return record != nullptr && record->IsDownloaded();
}

std::string RecordCompletedDownload(COpenedFileList &files, OpenPendingList &pending,
                                    const std::string &source_url, const std::string &local_path) {
  COpenedFile *record = files.Find(source_url);
  bool first = record == nullptr;
  if (record == nullptr)
    record = &files.Add(source_url, local_path);
  else
    first = !record->IsDownloaded();
  // The path has to be set before MarkDownloaded, which notes the file at that path; in the
  // reverse order the note would be cleared again.
  record->SetLocalCopy(local_path);
  record->MarkDownloaded();
  if (!pending.Remove(source_url)) {
    record->set_delete_copy(false);
    return "";
  }
  // A repeated download leaves the mark as it was, so a copy kept earlier stays kept.
  if (first) record->set_delete_copy(true);
  return record->local_copy();
}

}  // namespace fwc
