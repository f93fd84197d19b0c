#include "platform/registry_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/standard_folders.h"
#include "platform/system_error.h"

namespace fwplat {
namespace {

// How long a change waits for other processes' transactions before it gives
// up with 2 (System).
constexpr long kBusyTimeoutMs = 60000;

// SQLite's own busy time-out sleeps in growing steps of up to 100 ms, so under
// many writers one of them can starve until the time-out while others get
// through. Short, jittered sleeps keep the waiting fair; the total wait is
// still bounded.
int busy_wait(void *, int attempt) {
  static thread_local unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u;
  // Every sleep is at least 1 ms (the first three 1, 2 and 4 ms, then 5 to
  // 9 ms), so the attempts made bound the time already waited from below.
  if (static_cast<long>(attempt) * 5 >= kBusyTimeoutMs) return 0;
  long step_ms = attempt < 3 ? (1L << attempt) : 5 + static_cast<long>(rand_r(&seed) % 5);
  ::usleep(static_cast<useconds_t>(step_ms * 1000));
  return 1;
}

struct RootEntry {
  uint32_t number;
  const char *name;
};
constexpr RootEntry kRoots[4] = {
    {kRegistryClassesRoot, "HKEY_CLASSES_ROOT"},
    {kRegistryCurrentUser, "HKEY_CURRENT_USER"},
    {kRegistryLocalMachine, "HKEY_LOCAL_MACHINE"},
    {kRegistryUsers, "HKEY_USERS"},
};

int err_from_sqlite(int code, int system_errno) {
  switch (code & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return kErrNone;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kErrSystem;
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_READONLY:
      return kErrNoAccess;
    case SQLITE_NOMEM:
      return kErrMemory;
    case SQLITE_FULL:
    case SQLITE_TOOBIG:
      return kErrExceed;
    case SQLITE_NOTFOUND:
      return kErrNotFound;
    case SQLITE_MISUSE:
    case SQLITE_RANGE:
    case SQLITE_MISMATCH:
      return kErrInvalid;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR: {
      int mapped = err_from_errno(system_errno);
      return mapped == kErrNone ? kErrFail : mapped;
    }
    default:
      return kErrFail;
  }
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Splits a key path at '\' (see the header for the rules).
int split_key_path(std::string_view path, std::vector<std::string_view> *names) {
  names->clear();
  if (has_nul(path)) return kErrInvalid;
  if (path.size() > 1 && path.back() == '\\') path.remove_suffix(1);
  if (path.empty()) return kErrNone;
  size_t start = 0;
  for (;;) {
    size_t end = path.find('\\', start);
    std::string_view name = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (name.empty()) return kErrInvalid;
    names->push_back(name);
    if (end == std::string_view::npos) return kErrNone;
    start = end + 1;
  }
}

}  // namespace

// One prepared statement; parameters are bound, never pasted into the text.
class RegistryStore::Statement {
 public:
  Statement(sqlite3 *db, const char *sql) : db_(db) {
    rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement &) = delete;
  Statement &operator=(const Statement &) = delete;

  Statement &bind(int index, int64_t number) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(stmt_, index, number);
    return *this;
  }
  Statement &bind_text(int index, std::string_view text) {
    if (rc_ != SQLITE_OK) return *this;
    if (text.size() > INT_MAX) {
      rc_ = SQLITE_TOOBIG;
      return *this;
    }
    // A non-null pointer even for the empty name, which NULL would be.
    rc_ = sqlite3_bind_text(stmt_, index, text.empty() ? "" : text.data(),
                            static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement &bind_blob(int index, const void *data, size_t size) {
    if (rc_ != SQLITE_OK) return *this;
    if (size > INT_MAX) {
      rc_ = SQLITE_TOOBIG;
    } else if (size == 0) {
      rc_ = sqlite3_bind_zeroblob(stmt_, index, 0);  // empty, not NULL
    } else {
      rc_ = sqlite3_bind_blob(stmt_, index, data, static_cast<int>(size), SQLITE_TRANSIENT);
    }
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() {
    if (rc_ != SQLITE_OK && rc_ != SQLITE_ROW && rc_ != SQLITE_DONE) return rc_;
    rc_ = sqlite3_step(stmt_);
    return rc_;
  }
  int64_t column_int(int column) { return sqlite3_column_int64(stmt_, column); }
  std::string column_text(int column) {
    const unsigned char *text = sqlite3_column_text(stmt_, column);
    int size = sqlite3_column_bytes(stmt_, column);
    return text == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char *>(text), static_cast<size_t>(size));
  }
  std::vector<uint8_t> column_blob(int column) {
    const auto *data = static_cast<const uint8_t *>(sqlite3_column_blob(stmt_, column));
    int size = sqlite3_column_bytes(stmt_, column);
    return data == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(data, data + size);
  }
  // The Err code of the last failure.
  int error() const { return err_from_sqlite(rc_, sqlite3_system_errno(db_)); }

 private:
  sqlite3 *db_;
  sqlite3_stmt *stmt_ = nullptr;
  int rc_;
};

const char *registry_root_name(uint32_t root) {
  for (const RootEntry &entry : kRoots)
    if (entry.number == root) return entry.name;
  return nullptr;
}

uint32_t registry_root_by_name(std::string_view name) {
  for (const RootEntry &entry : kRoots) {
    std::string_view root = entry.name;
    if (root.size() == name.size() && ::strncasecmp(root.data(), name.data(), root.size()) == 0)
      return entry.number;
  }
  return 0;
}

int registry_file_path(std::string_view company, std::string *out) {
  const char *chosen = std::getenv("FWSDK_REGISTRY");
  if (chosen != nullptr && *chosen != '\0') {
    *out = chosen;
    return kErrNone;
  }
  if (!is_plain_name(company)) return kErrInvalid;
  std::string folder;
  int result = xdg_base_folder("XDG_CONFIG_HOME", ".config", &folder);
  if (result != kErrNone) return result;
  *out = folder + "/" + std::string(company) + "/registry.sqlite3";
  return kErrNone;
}

RegistryStore::~RegistryStore() { close(); }

bool RegistryStore::is_open() const {
  std::lock_guard<std::mutex> guard(connection_lock_);
  return db_ != nullptr;
}

void RegistryStore::close() {
  std::lock_guard<std::mutex> guard(connection_lock_);
  if (db_ == nullptr) return;
  // Closing checkpoints (and so syncs) only when no other process has the
  // store open; the changes made here are put on disk either way.
  sync_locked();
  sqlite3_close_v2(db_);
  db_ = nullptr;
  synced_changes_ = 0;
  file_unsynced_ = false;
}

int RegistryStore::open(std::string_view company) {
  std::string path;
  int result = registry_file_path(company, &path);
  if (result != kErrNone) return result;
  if (std::getenv("FWSDK_REGISTRY") == nullptr || *std::getenv("FWSDK_REGISTRY") == '\0') {
    result = make_folders(path.substr(0, path.rfind('/')), 0700);
    if (result != kErrNone) return result;
  }
  return open_file(path);
}

int RegistryStore::open_file(const std::string &path) {
  std::lock_guard<std::mutex> guard(connection_lock_);
  if (db_ != nullptr) return kErrInvalid;
  // Switching a new store to WAL and making its tables can meet another
  // process doing the same; that answer is busy at once, without the busy
  // handler, so the whole open is tried again for a bounded time.
  int result = kErrNone;
  bool created = false;  // by this process, in any attempt
  for (int attempt = 0;; ++attempt) {
    result = open_locked(path, &created);
    if (result != kErrNone && db_ != nullptr) {
      sqlite3_close_v2(db_);
      db_ = nullptr;
    }
    if (result != kErrSystem || busy_wait(nullptr, attempt) == 0) break;
  }
  return result;
}

int RegistryStore::open_locked(const std::string &path, bool *created) {
  if (path.empty() || has_nul(path)) return kErrInvalid;
  // A new file is made here first so that it gets mode 0600 (SQLite would
  // use 0644); the WAL and shared-memory files take the database file's
  // mode. An existing file is never opened and closed here: closing any
  // descriptor of it drops every POSIX lock this process holds on it, those
  // of a connection already open among them, and another process could then
  // take the store for unused and remove the WAL under that connection,
  // which would go on reading the removed copy.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    *created = true;
    ::close(fd);
  } else if (errno != EEXIST && errno != EACCES && errno != EROFS) {
    return err_from_errno(errno);
  }  // else SQLite opens it, read-only when it must, or reports why it cannot
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) return db_ != nullptr ? error() : kErrMemory;
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_handler(db_, busy_wait, nullptr);
  // Settings need not reach the disk at every change: in WAL mode with
  // synchronous=NORMAL a commit is safe against the process crashing (the
  // store stays whole and keeps every committed change), and only a power
  // loss can take back the latest changes. sync() puts them on disk (at
  // shutdown); checkpoints sync the WAL as well.
  // A store made here is switched to WAL and given its tables without any
  // sync (synchronous=OFF until then): it holds nothing yet that a power
  // loss could take, and whatever such a loss leaves of it (no file, an
  // empty one, the file without its log) opens as an empty store, whose
  // tables are made again. Its first sync() puts the file, the log and
  // their folder on disk once, before any change is counted durable; that
  // saves a new profile five syncs at the program's start.
  if (sqlite3_exec(db_, *created ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=NORMAL", nullptr,
                   nullptr, nullptr) != SQLITE_OK)
    return error();
  {
    Statement wal(db_, "PRAGMA journal_mode=WAL");
    rc = wal.step();
    if (rc != SQLITE_ROW && (rc & 0xff) != SQLITE_READONLY) return wal.error();
  }
  int result = prepare_schema();
  if (result != kErrNone || !*created) return result;
  if (sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK)
    return error();
  file_unsynced_ = true;
  return kErrNone;
}

int RegistryStore::prepare_schema() {
  bool present = false;
  {
    Statement tables(db_,
                     "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                     "name IN ('keys', 'vals')");
    if (tables.step() != SQLITE_ROW) return tables.error();
    present = tables.column_int(0) == 2;
  }
  if (!present) {
    int result = begin();
    if (result != kErrNone) return result;
    const char *schema =
        "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "parent INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name));"
        "CREATE TABLE IF NOT EXISTS vals(key INTEGER NOT NULL, "
        "name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL, "
        "UNIQUE(key, name));";
    if (sqlite3_exec(db_, schema, nullptr, nullptr, nullptr) != SQLITE_OK) return finish(error());
    for (const RootEntry &entry : kRoots) {
      Statement insert(db_, "INSERT OR IGNORE INTO keys(parent, name) VALUES(0, ?1)");
      if (insert.bind_text(1, entry.name).step() != SQLITE_DONE) return finish(insert.error());
    }
    result = finish(kErrNone);
    if (result != kErrNone) return result;
  }
  for (size_t i = 0; i < 4; ++i) {
    int result = find_child(0, kRoots[i].name, &roots_[i]);
    if (result != kErrNone) return result == kErrNotFound ? kErrFail : result;
  }
  return kErrNone;
}

int RegistryStore::error() {
  return err_from_sqlite(sqlite3_extended_errcode(db_), sqlite3_system_errno(db_));
}

int RegistryStore::begin() {
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return error();
  return kErrNone;
}

// Commits when result is 0, else (or when the commit fails) rolls back.
int RegistryStore::finish(int result) {
  if (result == kErrNone) {
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return kErrNone;
    result = error();
  }
  if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return result;
}

int RegistryStore::key_alive(RegistryKey key, bool *alive) {
  Statement select(db_, "SELECT 1 FROM keys WHERE id = ?1");
  int rc = select.bind(1, key).step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return select.error();
  *alive = rc == SQLITE_ROW;
  return kErrNone;
}

int RegistryStore::require_key(RegistryKey key) {
  bool alive = false;
  int result = key_alive(key, &alive);
  if (result == kErrNone && !alive) result = kErrNotFound;
  return result;
}

// What an enumeration that found no entry at its index reports.
int RegistryStore::end_of_entries(RegistryKey key) {
  int result = require_key(key);
  return result == kErrNone ? kErrEnded : result;
}

int RegistryStore::run_for_key(const char *const (&statements)[2], RegistryKey key) {
  for (const char *sql : statements) {
    Statement run(db_, sql);
    if (run.bind(1, key).step() != SQLITE_DONE) return run.error();
  }
  return kErrNone;
}

int RegistryStore::find_child(RegistryKey parent, std::string_view name, RegistryKey *child) {
  Statement select(db_, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
  int rc = select.bind(1, parent).bind_text(2, name).step();
  if (rc == SQLITE_DONE) return kErrNotFound;
  if (rc != SQLITE_ROW) return select.error();
  *child = select.column_int(0);
  return kErrNone;
}

int RegistryStore::root_key(uint32_t root, RegistryKey *key) const {
  for (size_t i = 0; i < 4; ++i) {
    if (kRoots[i].number == root) {
      *key = roots_[i];
      return kErrNone;
    }
  }
  return kErrInvalid;
}

bool RegistryStore::is_root(RegistryKey key) const {
  for (RegistryKey root : roots_)
    if (root == key) return true;
  return false;
}

int RegistryStore::open_key(uint32_t root, std::string_view path, bool create, RegistryKey *key) {
  std::vector<std::string_view> names;
  int result = split_key_path(path, &names);
  if (result != kErrNone) return result;
  std::lock_guard<std::mutex> guard(connection_lock_);
  if (db_ == nullptr) return kErrInvalid;
  RegistryKey current;
  result = root_key(root, &current);
  if (result != kErrNone) return result;
  if (create) {
    result = begin();
    if (result != kErrNone) return result;
  }
  for (std::string_view name : names) {
    RegistryKey child;
    result = find_child(current, name, &child);
    if (result == kErrNotFound && create) {
      Statement insert(db_, "INSERT INTO keys(parent, name) VALUES(?1, ?2)");
      if (insert.bind(1, current).bind_text(2, name).step() != SQLITE_DONE) {
        result = insert.error();
      } else {
        child = sqlite3_last_insert_rowid(db_);
        result = kErrNone;
      }
    }
    if (result != kErrNone) break;
    current = child;
  }
  if (create) result = finish(result);
  if (result == kErrNone) *key = current;
  return result;
}

int RegistryStore::key_exists(uint32_t root, std::string_view path) {
  RegistryKey key;
  return open_key(root, path, false, &key);
}

int RegistryStore::set_value(RegistryKey key, std::string_view name, uint32_t type,
                             const void *data, size_t size) {
  if (has_nul(name) || (data == nullptr && size != 0)) return kErrInvalid;
  std::lock_guard<std::mutex> guard(connection_lock_);
  if (db_ == nullptr) return kErrInvalid;
  int result = begin();
  if (result != kErrNone) return result;
  result = require_key(key);
  bool unchanged = false;
  if (result == kErrNone) result = holds_value(key, name, type, data, size, &unchanged);
  if (result == kErrNone && !unchanged) {
    // The name keeps the case it was first written with.
    Statement upsert(db_,
                     "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
                     "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, "
                     "data = excluded.data");
    if (upsert.bind(1, key).bind_text(2, name).bind(3, type).bind_blob(4, data, size).step() !=
        SQLITE_DONE)
      result = upsert.error();
  }
  return finish(result);
}

// Whether the value is there with exactly this type and these bytes; then
// setting it again would change nothing and writes nothing.
int RegistryStore::holds_value(RegistryKey key, std::string_view name, uint32_t type,
                               const void *data, size_t size, bool *same) {
  *same = false;
  Statement select(db_, "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2");
  int rc = select.bind(1, key).bind_text(2, name).step();
  if (rc == SQLITE_DONE) return kErrNone;
  if (rc != SQLITE_ROW) return select.error();
  std::vector<uint8_t> stored = select.column_blob(1);
  *same = static_cast<uint32_t>(select.column_int(0)) == type && stored.size() == size &&
          (size == 0 || std::memcmp(stored.data(), data, size) == 0);
  return kErrNone;
}

int RegistryStore::sync() {
  std::lock_guard<std::mutex> guard(connection_lock_);
  if (db_ == nullptr) return kErrInvalid;
  return sync_locked();
}

int RegistryStore::sync_locked() {
  // Committed changes not yet checkpointed are in the WAL, written but not
  // synced; those checkpointed are in the store file, synced by the
  // checkpoint. No journal open means no change of this connection waits.
  sqlite3_file *journal = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) != SQLITE_OK)
    return error();
  if (journal == nullptr || journal->pMethods == nullptr) return kErrNone;
  // Every change is a row inserted, updated or deleted: none since the last
  // sync leaves nothing of this connection unsynced.
  const int64_t changes = sqlite3_total_changes64(db_);
  if (changes == synced_changes_ && !file_unsynced_) return kErrNone;
  // A store made by this connection: its file first (a log beside an empty
  // file would be dropped by the next open), then the log, whose first sync
  // puts their folder on disk too.
  if (file_unsynced_) {
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK)
      return error();
    if (file != nullptr && file->pMethods != nullptr) {
      int rc = file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
      if (rc != SQLITE_OK) return err_from_sqlite(rc, errno);
    }
    file_unsynced_ = false;
  }
  int rc = journal->pMethods->xSync(journal, SQLITE_SYNC_NORMAL);
  if (rc != SQLITE_OK) return err_from_sqlite(rc, errno);
  synced_changes_ = changes;
  return kErrNone;
}

int RegistryStore::get_value(RegistryKey key, std::string_view name, uint32_t *type,
                             std::vector<uint8_t> *data) {
  if (has_nul(name)) return kErrInvalid;
  std::lock_guard<std::mutex> guard(connection_lock_);
  if (db_ == nullptr) return kErrInvalid;
  Statement select(db_, "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2");
  int rc = select.bind(1, key).bind_text(2, name).step();
  if (rc == SQLITE_DONE) return kErrNotFound;
  if (rc != SQLITE_ROW) return select.error();
  *type = static_cast<uint32_t>(select.column_int(0));
  *data = select.column_blob(1);
  return kErrNone;
}

int RegistryStore::delete_value(RegistryKey key, std::string_view name) {
  if (has_nul(name)) return kErrInvalid;
  std::lock_guard<std::mutex> guard(connection_lock_);
  if (db_ == nullptr) return kErrInvalid;
  int result = begin();
  if (result != kErrNone) return result;
  Statement remove(db_, "DELETE FROM vals WHERE key = ?1 AND name = ?2");
  if (remove.bind(1, key).bind_text(2, name).step() != SQLITE_DONE)
    result = remove.error();
  else if (sqlite3_changes(db_) == 0)
    result = kErrNotFound;
  return finish(result);
}

int RegistryStore::enum_subkey(RegistryKey key, uint32_t index, std::string *name) {
  std::lock_guard<std::mutex> guard(connection_lock_);
  if (db_ == nullptr) return kErrInvalid;
  Statement select(db_, "SELECT name FROM keys WHERE parent = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
  int rc = select.bind(1, key).bind(2, index).step();
  if (rc == SQLITE_ROW) {
    *name = select.column_text(0);
    return kErrNone;
  }
  if (rc != SQLITE_DONE) return select.error();
  return end_of_entries(key);
}

int RegistryStore::enum_value(RegistryKey key, uint32_t index, RegistryValue *value) {
  std::lock_guard<std::mutex> guard(connection_lock_);
  if (db_ == nullptr) return kErrInvalid;
  Statement select(db_,
                   "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY rowid "
                   "LIMIT 1 OFFSET ?2");
  int rc = select.bind(1, key).bind(2, index).step();
  if (rc == SQLITE_ROW) {
    value->name = select.column_text(0);
    value->type = static_cast<uint32_t>(select.column_int(1));
    value->data = select.column_blob(2);
    return kErrNone;
  }
  if (rc != SQLITE_DONE) return select.error();
  return end_of_entries(key);
}

int RegistryStore::delete_key_tree(RegistryKey key) {
  std::lock_guard<std::mutex> guard(connection_lock_);
  if (db_ == nullptr || is_root(key)) return kErrInvalid;
  int result = begin();
  if (result != kErrNone) return result;
  result = require_key(key);
  static const char *const kDeletes[] = {
      "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
      "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
      "DELETE FROM vals WHERE key IN tree",
      "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
      "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
      "DELETE FROM keys WHERE id IN tree",
  };
  if (result == kErrNone) result = run_for_key(kDeletes, key);
  return finish(result);
}

int RegistryStore::delete_empty_key(RegistryKey key) {
  std::lock_guard<std::mutex> guard(connection_lock_);
  if (db_ == nullptr || is_root(key)) return kErrInvalid;
  int result = begin();
  if (result != kErrNone) return result;
  result = require_key(key);
  if (result == kErrNone) {
    Statement children(db_, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
    int rc = children.bind(1, key).step();
    if (rc == SQLITE_ROW)
      result = kErrNoAccess;
    else if (rc != SQLITE_DONE)
      result = children.error();
  }
  static const char *const kDeletes[] = {"DELETE FROM vals WHERE key = ?1",
                                         "DELETE FROM keys WHERE id = ?1"};
  if (result == kErrNone) result = run_for_key(kDeletes, key);
  return finish(result);
}

}  // namespace fwplat
