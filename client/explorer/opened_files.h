// Remote files the user opened locally: the register of their downloaded
// copies (COpenedFileList of COpenedFile records) and the list of URLs
// that are being downloaded to be opened once they arrive. One of each per
// process; the explorer windows share them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace fwc {

class COpenedFile {
 public:
  // local_path in SDK form; kept in the system's form.
  COpenedFile(std::string url, const std::string &local_path);
  // A copy that was downloaded only to be opened is deleted with its
  // record, unless the user changed it since it was downloaded (its size
  // or modification time differs): then it holds the user's work.
  ~COpenedFile();
  COpenedFile(const COpenedFile &) = delete;
  COpenedFile &operator=(const COpenedFile &) = delete;

  const std::string &url() const { return url_; }
  const std::string &local_copy() const { return local_copy_; }  // system form
  bool downloaded() const { return downloaded_; }
  bool delete_copy() const { return delete_copy_; }
  void set_delete_copy(bool on) { delete_copy_ = on; }

  // The downloaded flag is set and the local copy exists as a file.
  bool IsDownloaded() const;
  // local_path in SDK form.
  void SetLocalCopy(const std::string &local_path);
  // Sets the downloaded flag and notes the copy's size and modification
  // time as they are now, just after the download.
  void MarkDownloaded();
  // The copy is still as it was downloaded.
  bool CopyUnchanged() const;

 private:
  std::string url_;
  std::string local_copy_;
  bool downloaded_ = false;
  bool delete_copy_ = false;
  // The copy as downloaded.
  bool noted_ = false;
  int64_t size_ = 0;
  int64_t mtime_ns_ = 0;
};

class COpenedFileList {
 public:
  // A new record at the end (local_path in SDK form).
  COpenedFile &Add(const std::string &url, const std::string &local_path);
  // The record of the URL (exact comparison), or null.
  COpenedFile *Find(const std::string &url);
  size_t size() const { return records_.size(); }
  // Destroys every record (deleting the copies that were only opened).
  void RemoveAll() { records_.clear(); }

 private:
  std::list<std::unique_ptr<COpenedFile>> records_;
};

// URLs the user asked to open that are being downloaded.
class OpenPendingList {
 public:
  void Add(const std::string &url) { urls_.push_back(url); }
  // Removes the URL once; whether it was there.
  bool Remove(const std::string &url);
  bool Contains(const std::string &url) const;
  bool empty() const { return urls_.empty(); }

 private:
  std::list<std::string> urls_;
};

// The process-wide register and list; the register is destroyed at the
// program's end.
COpenedFileList &GetOpenedFileList();
OpenPendingList &GetOpenPendingList();

// The register has the URL with a downloaded copy.
bool HasOpenedCopy(const std::string &url);

// A completed download from source_url into local_path (SDK form) entered
// into the register: the record (new when there is none) takes the copy
// and is marked downloaded. A URL that was waiting to be opened leaves the
// open-pending list and is to be opened; on its first completion (a new
// record, or one whose earlier copy is gone) the copy is marked to be
// deleted at the end. A download the user did not ask to open keeps its
// copy. The path to open (system form), empty when nothing is to be opened.
std::string RecordCompletedDownload(COpenedFileList &files, OpenPendingList &pending,
                                    const std::string &source_url, const std::string &local_path);

}  // namespace fwc
