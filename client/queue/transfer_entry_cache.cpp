// The transfer entry's cache file: one serializer record per entry that
// embeds the transfer client's own record, read back from every version
// written so far. A new version is written beside the old file, synced and
// renamed over it, so a crash leaves the old record or the new one, never a
// damaged file that the next start would delete along with the transfer.
//
// A multi-file entry's record holds every file's name and state, so it
// grows with the batch; rewritten whole for every file, a folder of n
// files would write n records of n names. After its whole record, its
// changes go to a journal beside it instead (".<name>.log", never taken
// for an entry): each change record holds the table's changed file records
// and the rest of the record, and is synced where the whole record would
// have been. A change record carries the whole record's generation: once
// the journal has grown beyond twice the record, the next write is a whole
// record of a new generation, which leaves the old journal's records
// behind even before the journal is removed. Read back, the whole record
// comes first, then each sound change record of its generation in turn
// (a length and a checksum end the replay at a torn tail).
//
// Also the day-log entry: one per calendar day, holding the information
// log of that day's transfers.
#include <fwsdk/Digest.h>
#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Schedule.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Time.h>
#include <fwsdk/Traverse.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <utility>

#include "core/client_paths.h"
#include "core/durable_files.h"
#include "queue/manager_document.h"
#include "queue/transfer_entry.h"

namespace fwc {

namespace {

constexpr uint32_t kCacheVersion = 9;
constexpr uint32_t kTextSize = OS_TEXT_BUFFER_SIZE;
// A journal below this size is never replaced by a whole record.
constexpr size_t kJournalMinBytes = 64 * 1024;
// A change record's head: the mark, the generation, the sizes of its two
// parts and the checksum of both, in native order.
constexpr uint32_t kJournalMark = 0x6e726a71;  // "qjrn"
constexpr size_t kChangeHead = 5 * sizeof(uint32_t);

std::string native_of(const std::string &sdk_path) {
  char out[OS_TEXT_BUFFER_SIZE];
  if (sdk_path.size() >= sizeof out || WinOSFile_FileNameToDOSName(sdk_path.c_str(), out) != 0)
    return sdk_path;
  return out;
}

// A file beside a cache file: in the same folder, named so that the
// start-up never takes it for an entry ("." first).
std::string beside(const std::string &path, const char *suffix) {
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + name + suffix;
}

constexpr const char *kJournalSuffix = ".log";

// The temporary file of a cache file.
std::string temp_path_of(const std::string &path) { return beside(path, ".new"); }

uint32_t checksum(const std::string &a, const std::string &b) {
  CRC32DigestContext context;
  CRC32Digest_Start(&context);
  CRC32Digest_Iterate(a.size(), a.data(), &context);
  CRC32Digest_Iterate(b.size(), b.data(), &context);
  uint32_t value = 0;
  CRC32Digest_End(&context, &value);
  return value;
}

// A traverse in the mode over a memory stream that holds the bytes given
// (none to write); null when out of memory.
Traverse *memory_traverse(size_t size, const char *data, TraverseMode mode) {
  if (size > 0xFFFFFFFFu) return nullptr;
  Stream *memory = MemoryStream_New(static_cast<uint32_t>(size), data);
  if (memory == nullptr) return nullptr;
  Traverse *t = Traverse_New(TraverseOrder_Native, memory);
  if (t == nullptr) {
    Stream_Delete(memory);
    return nullptr;
  }
  Traverse_SetMode(t, mode);
  return t;
}

// Runs body over a traverse that writes into memory; out gets the bytes.
Err write_with(std::string *out, const std::function<Err(Traverse *)> &body) {
  out->clear();
  Traverse *t = memory_traverse(0, nullptr, TraverseMode_Write);
  if (t == nullptr) return Err_Memory;
  Err result = body(t);
  if (result == 0) result = Traverse_GetError(t);
  uint32_t size = 0;
  void *bytes = nullptr;
  // Taking the stream hands it every byte the serializer still buffers.
  if (result == 0) result = MemoryStream_Get(Traverse_GetStream(t), &size, &bytes);
  if (result == 0 && bytes != nullptr) out->assign(static_cast<const char *>(bytes), size);
  Memory_Delete(bytes);
  Traverse_Delete(t);
  return result;
}

// Runs body over a traverse that reads the bytes.
Err read_with(const char *data, size_t size, const std::function<Err(Traverse *)> &body) {
  Traverse *t = memory_traverse(size, data, TraverseMode_Read);
  if (t == nullptr) return size > 0xFFFFFFFFu ? Err_Invalid : Err_Memory;
  Err result = body(t);
  if (result == 0) result = Traverse_GetError(t);
  Traverse_Delete(t);
  return result;
}

bool same_records(const std::vector<FileRecord> &a, const std::vector<FileRecord> &b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(FileRecord)) == 0);
}

std::string text_field(Traverse *t, const std::string &value) {
  char buffer[kTextSize];
  std::snprintf(buffer, sizeof buffer, "%s", value.c_str());
  Traverse_String(t, sizeof buffer, buffer);
  return buffer;
}

// Whether a write of the record in this state is synced: always when
// asked, else the states a transfer is resumed from after a power loss
// (ready to start, and its end, done or failed).
bool synced_at(CTransferEntry::CacheSync sync, int state) {
  return sync == CTransferEntry::CacheSync::kAlways ||
         (sync == CTransferEntry::CacheSync::kByState &&
          (state == kStateReady || state == kStateDone || state == kStateError));
}

}  // namespace

Err CTransferEntry::traverse_cache(Traverse *t, uint32_t version, TableForm table) {
  // Writing only reads the fields: the worker writes the record when its
  // file is finished, while the user-interface thread may read them.
  const bool reading = Traverse_GetMode(t) == TraverseMode_Read;
  uint32_t state = static_cast<uint32_t>(state_);
  uint32_t kind = static_cast<uint32_t>(kind_);
  uint32_t priority = priority_;
  TransferProgress::Values &shown = progress().shown;
  uint32_t seconds = static_cast<uint32_t>(shown.seconds);
  uint32_t attempts = attempts_;
  Traverse_Uns32(t, &state);
  Traverse_Uns32(t, &kind);
  Traverse_Uns32(t, &priority);
  std::string destination = text_field(t, destination_name_);
  if (reading) destination_name_ = destination;
  if (version >= 8) {
    Traverse_Uns64(t, &shown.size);
  } else {
    uint32_t size32 = static_cast<uint32_t>(shown.size);
    Traverse_Uns32(t, &size32);
    shown.size = size32 == 0xFFFFFFFFu ? ~0ull : size32;
  }
  Traverse_Uns32(t, &saved_at_);
  Traverse_Uns32(t, &seconds);
  Time start{0, 0};
  if (version == 1) {
    Traverse_Uns32(t, &start.seconds);
  } else if (version <= 3) {
    Traverse_Time(t, &start);
  }
  Traverse_Uns32(t, &attempts);
  if (reading) {
    state_ = static_cast<int>(state);
    kind_ = static_cast<int>(kind);
    if (version == 1 && kind_ == 3)
      kind_ = kKindReceived;
    else if (version == 1 && kind_ == 4)
      kind_ = kKindSent;
    priority_ = priority;
    shown.seconds = static_cast<int32_t>(seconds);
    attempts_ = attempts;
  }
  if (Traverse_GetError(t) != 0) return Traverse_GetError(t);

  {
    EntryLock lock(data_mutex_);
    if (version >= 4) {
      Traverse_Schedule(t, &schedule_);
    } else if (Traverse_GetMode(t) == TraverseMode_Read) {
      if (schedule_ != nullptr) Schedule_Delete(schedule_);
      schedule_ = Schedule_New();
      ScheduleEvent event;
      if (schedule_ == nullptr || ScheduleEvent_SetAbsolute(&start, &event) != 0 ||
          Schedule_AddEvent(schedule_, nullptr, &event) != 0)
        return Err_Memory;
    }
    if (schedule_ != nullptr) Schedule_GetCleanTime(schedule_, &clean_time_);
  }
  if (Traverse_GetError(t) != 0) return Traverse_GetError(t);

  if (version >= 5) {
    if (table == TableForm::kWhole) {
      Err result = files_.TraverseCache(t);
      if (result != 0) return result;
    }
    std::string status_file = text_field(t, status_file_);
    if (reading) status_file_ = status_file;
  } else {
    files_.Clear();
    status_file_.clear();
  }
  if (version >= 6) {
    Traverse_Time(t, &completion_time_);
  } else {
    EntryLock lock(data_mutex_);
    completion_time_ = GetNextScheduledTime(schedule_, clean_time_);
  }
  if (version >= 7) {
    int flag = day_log_entry_ ? 1 : 0;
    Traverse_Bool(t, &flag);
    if (reading) day_log_entry_ = flag != 0;
    Traverse_Time(t, &day_log_date_);
  }
  if (version >= 9) Traverse_Uns32(t, &journal_generation_);
  return Traverse_GetError(t);
}

Err CTransferEntry::serialize_cache(std::string *out, int *state, TableForm table,
                                    std::vector<FileRecord> *records) {
  return write_with(out, [&](Traverse *t) {
    uint32_t version = kCacheVersion;
    Traverse_Version(t, kCacheVersion, &version);
    Err result = Traverse_GetError(t);
    if (result == 0) {
      // A worker that goes on to the next file resets the client under the
      // client mutex.
      Mutex_Enter(client_mutex_);
      result = calls_.Write(t, client_);
      Mutex_Exit(client_mutex_);
    }
    if (result == 0) {
      Traverse_SetMode(t, TraverseMode_Write);
      EntryLock data(data_mutex_);
      result = traverse_cache(t, kCacheVersion, table);
      if (state != nullptr) *state = state_;
      if (records != nullptr) *records = files_.records();
    }
    return result;
  });
}

Err CTransferEntry::serialize_changes(std::string *out, std::vector<FileRecord> *records) {
  return write_with(out, [&](Traverse *t) {
    EntryLock data(data_mutex_);
    Err result = files_.TraverseChanges(t, journal_base_);
    *records = files_.records();
    return result;
  });
}

std::string CTransferEntry::JournalOf(const std::string &cache_path) {
  return beside(cache_path, kJournalSuffix);
}

bool CTransferEntry::IsWriteLeftover(const std::string &name) {
  const std::string suffix = ".new";
  return name.size() > suffix.size() + 1 && name[0] == '.' &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string CTransferEntry::journal_path() const { return native_of(JournalOf(cache_path_)); }

void CTransferEntry::remove_journal() {
  if (!journal_may_exist_) return;
  const std::string path = journal_path();
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) journal_may_exist_ = false;
}

bool CTransferEntry::WriteCache(CacheSync sync) {
  if (cache_path_.empty()) return false;
  std::lock_guard<std::mutex> lock(cache_write_mutex_);
  // A multi-file table below two files, or one without names, is not kept.
  // The worker reads the table when a file ends, so it changes under the
  // data mutex, and only when there is something to drop.
  uint32_t layout = 0;
  bool multi = false;
  {
    EntryLock data(data_mutex_);
    files_.DropIncomplete();
    layout = files_.layout();
    multi = files_.IsMultiFile();
  }
  // After its whole record, a multi-file entry's changes go to its journal
  // until the journal outgrows the record.
  if (multi && journal_ready_ && cache_path_ == written_path_ && layout == journal_layout_ &&
      journal_bytes_ < std::max(kJournalMinBytes, 2 * record_bytes_))
    return write_change(sync);
  // The record is made in memory: unchanged since it was last written
  // (its saving time aside), the file stays as it is; else the new record
  // goes to the file in one write.
  std::string record;
  std::vector<FileRecord> records;
  int written_state = kStateWaiting;
  Err result = serialize_cache(&record, &written_state, TableForm::kWhole, &records);
  if (result == 0 && cache_path_ == written_path_ && record == written_record_) return true;
  const uint32_t previous = saved_at_;
  const uint32_t generation = journal_generation_;
  saved_at_ = static_cast<uint32_t>(std::time(nullptr));
  // A new whole record leaves the journal's change records behind.
  if (multi || journal_may_exist_) journal_generation_ = generation + 1;
  if (result == 0 && (saved_at_ != previous || journal_generation_ != generation))
    result = serialize_cache(&record, &written_state, TableForm::kWhole, &records);
  if (result != 0) {
    journal_generation_ = generation;
    Error("write_to_cache: %s", Error_ToString(result));
    return false;
  }
  // The record holds the user's passwords: the file is private from the
  // start (mode 0600, never through a symbolic link).
  const std::string temp = native_of(temp_path_of(cache_path_));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  int error = fd < 0 ? errno : 0;
  if (error == 0 && (::fchmod(fd, 0600) != 0 || !WriteAllBytes(fd, record.data(), record.size())))
    error = errno;
  // The records a power loss must not take back reach the disk before they
  // replace the old one: a new entry's (with its name in the folder), the
  // one written as its transfer is about to start (ready), the one of its
  // end (done or failed) and the one of each of its files put in place.
  // The records between (progress, pauses) are not synced: a crash of the
  // process keeps them all the same, and a lost one only takes the entry
  // back to the last synced state, from which it resumes. A multi-file
  // entry's whole record is always synced: the change records that follow
  // it count on it.
  const std::string native_cache = native_of(cache_path_);
  // A file this entry wrote last is there still (removing the entry's file
  // clears its path): only another file is looked for.
  const bool created = written_path_ != cache_path_ && ::access(native_cache.c_str(), F_OK) != 0;
  const bool durable =
      multi || (sync == CacheSync::kByState && created) || synced_at(sync, written_state);
  if (error == 0 && durable && ::fdatasync(fd) != 0) error = errno;
  if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temp.c_str(), native_cache.c_str()) != 0) error = errno;
  if (error == 0 && created && durable) SyncFolderOf(native_cache);
  if (error != 0) {
    Error("write_to_cache: %s", Error_ToString(Error_FromErrno(error)));
    if (fd >= 0) ::unlink(temp.c_str());
    journal_generation_ = generation;
    journal_ready_ = false;
    written_path_.clear();
    written_record_.clear();
    return false;
  }
  written_path_ = cache_path_;
  record_bytes_ = record.size();
  written_record_ = std::move(record);
  // The journal of the older generation goes; change records may follow
  // this record once the rest of it is known to compare them with.
  remove_journal();
  journal_ready_ = false;
  journal_bytes_ = 0;
  journal_named_ = false;
  if (multi && serialize_cache(&written_rest_, nullptr, TableForm::kLeftOut) == 0) {
    journal_base_ = std::move(records);
    journal_layout_ = layout;
    journal_ready_ = true;
  }
  return true;
}

bool CTransferEntry::write_change(CacheSync sync) {
  std::string changes, rest;
  std::vector<FileRecord> records;
  int written_state = kStateWaiting;
  Err result = serialize_changes(&changes, &records);
  if (result == 0) result = serialize_cache(&rest, &written_state, TableForm::kLeftOut);
  if (result == 0 && same_records(records, journal_base_) && rest == written_rest_) return true;
  const uint32_t previous = saved_at_;
  saved_at_ = static_cast<uint32_t>(std::time(nullptr));
  if (result == 0 && saved_at_ != previous)
    result = serialize_cache(&rest, &written_state, TableForm::kLeftOut);
  if (result != 0) {
    Error("write_to_cache: %s", Error_ToString(result));
    return false;
  }
  // Synced where the whole record would have been (see WriteCache).
  const bool durable = synced_at(sync, written_state);
  const uint32_t head[5] = {kJournalMark, journal_generation_,
                            static_cast<uint32_t>(changes.size()),
                            static_cast<uint32_t>(rest.size()), checksum(changes, rest)};
  std::string change(reinterpret_cast<const char *>(head), sizeof head);
  change += changes;
  change += rest;
  if (!append_journal(change, durable)) {
    // The next write is a whole record of a new generation.
    journal_ready_ = false;
    Error("write_to_cache: %s", Error_ToString(Error_FromErrno(errno)));
    return false;
  }
  journal_bytes_ += change.size();
  journal_base_ = std::move(records);
  written_rest_ = std::move(rest);
  return true;
}

bool CTransferEntry::append_journal(const std::string &record, bool durable) {
  // Private as the cache file: it holds the same passwords.
  const std::string path = journal_path();
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  journal_may_exist_ = true;
  bool ok = ::fchmod(fd, 0600) == 0 && WriteAllBytes(fd, record.data(), record.size()) &&
            (!durable || ::fdatasync(fd) == 0);
  if (::close(fd) != 0) ok = false;
  // A journal the folder does not name yet is not on the disk either.
  if (ok && durable && !journal_named_) ok = journal_named_ = SyncFolderOf(path);
  return ok;
}

void CTransferEntry::replay_journal() {
  std::string bytes;
  if (!ReadWholeFile(journal_path(), &bytes)) return;
  journal_may_exist_ = true;
  size_t at = 0;
  const char *rest = nullptr;
  size_t rest_size = 0;
  while (bytes.size() - at >= kChangeHead) {
    uint32_t head[5];
    std::memcpy(head, bytes.data() + at, sizeof head);
    const size_t left = bytes.size() - at - kChangeHead;
    if (head[0] != kJournalMark || head[1] != journal_generation_ || head[2] > left ||
        head[3] > left - head[2])
      break;
    const std::string changes = bytes.substr(at + kChangeHead, head[2]);
    const std::string part = bytes.substr(at + kChangeHead + head[2], head[3]);
    if (checksum(changes, part) != head[4]) break;
    Err result = read_with(changes.data(), changes.size(), [&](Traverse *t) {
      EntryLock data(data_mutex_);
      return files_.TraverseChanges(t, {});
    });
    if (result != 0) {
      Error("read_from_cache: a change record of %s: %s", cache_path_.c_str(),
            Error_ToString(result));
      break;
    }
    rest = bytes.data() + at + kChangeHead + head[2];
    rest_size = head[3];
    at += kChangeHead + head[2] + head[3];
  }
  if (rest == nullptr) return;
  // The rest of the last sound change record stands for the entry.
  QRTClient *client = nullptr;
  Err result = read_with(rest, rest_size, [&](Traverse *t) {
    uint32_t version = 0;
    Traverse_Version(t, kCacheVersion, &version);
    Err read = Traverse_GetError(t);
    if (read == 0 && version < 9) read = Err_Invalid;
    if (read == 0) read = calls_.Read(t, worker_.context(), &TransferWorker::kMethods, &client);
    if (read != 0) return read;
    Traverse_SetMode(t, TraverseMode_Read);
    EntryLock data(data_mutex_);
    return traverse_cache(t, version, TableForm::kLeftOut);
  });
  if (result != 0) {
    if (client != nullptr) calls_.Close(client);
    Error("read_from_cache: the last change record of %s: %s", cache_path_.c_str(),
          Error_ToString(result));
    return;
  }
  calls_.Close(std::exchange(client_, client));
}

Err CTransferEntry::ReadCache() {
  // The serializer alone reads the file: it is read through a buffer.
  Traverse *t = nullptr;
  Err result = File_OpenTraverse(cache_path_.c_str(), FileOpenMode_Read, nullptr, &t);
  if (result != 0) {
    Error("read_from_cache: %s", Error_ToString(result));
    return Err_NotFound;
  }
  Traverse_SetMode(t, TraverseMode_Read);
  uint32_t version = 0;
  Traverse_Version(t, kCacheVersion, &version);
  result = Traverse_GetError(t);
  if (result == 0 && version == 0) result = Err_Invalid;
  QRTClient *client = nullptr;
  if (result == 0) result = calls_.Read(t, worker_.context(), &TransferWorker::kMethods, &client);
  if (result == 0) {
    client_ = client;
    Traverse_SetMode(t, TraverseMode_Read);
    EntryLock data(data_mutex_);
    result = traverse_cache(t, version);
  }
  Traverse_Delete(t);
  if (result != 0) {
    if (client_ != nullptr) calls_.Close(std::exchange(client_, nullptr));
    return result;
  }
  // The journal's change records of this generation bring the record up to
  // date; the next write is a whole record again.
  journal_ready_ = false;
  if (version >= 9 && files_.IsMultiFile()) replay_journal();
  // Files recorded as checked but perhaps not yet named (the program ended
  // between the two) are named now.
  if (files_.IsMultiFile() && kind() == kKindReceive) resolve_checked_files();
  {
    EntryLock data(data_mutex_);
    // A record saved while transferring starts again from the queue.
    if (state_ == kStateTransferring || state_ == kStateStopping) state_ = kStateWaiting;
    scheduled_later_ = IsScheduledLater(schedule_);
  }
  files_.DropIncomplete();
  if (day_log_entry_) SetDayLogTitle();
  RefreshNames();
  return 0;
}

Err CTransferEntry::LoadFromCache(const std::string &path) {
  if (client_ != nullptr) CloseClient(false);
  cache_path_ = path;
  return ReadCache();
}

Err CTransferEntry::InitDayLog(const std::string &path, int kind) {
  cache_path_ = path;
  QRTClient *client = nullptr;
  Err result = calls_.NewDummy(&client);
  if (result != 0) return result;
  client_ = client;
  day_log_entry_ = true;
  {
    EntryLock lock(data_mutex_);
    kind_ = kind;
  }
  SetDayLogTitle();
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  char info[OS_TEXT_BUFFER_SIZE];
  if (File_UniquifyName(folder.c_str(), "daylog", ".txt", info) == 0)
    calls_.SetInfoFileName(client_, info);
  {
    EntryLock lock(data_mutex_);
    if (schedule_ != nullptr) Schedule_Delete(schedule_);
    schedule_ = Schedule_New();
  }
  WriteCache();
  return 0;
}

void CTransferEntry::SetDayLogTitle() {
  if (day_log_date_.seconds == 0) day_log_date_ = TimeNow();
  TimeData data;
  Time_ToData(&day_log_date_, &data);
  char title[64];
  std::snprintf(title, sizeof title, "%02u/%02u/%u Log", data.month, data.day, data.year);
  file_name_ = title;
  RefreshNames();
}

}  // namespace fwc
