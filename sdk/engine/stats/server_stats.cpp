// Server statistics: which IPv4 address each host and port last connected
// to ("names.ovc") and, per address, the running means of throughput and
// success with a "default" row over all servers ("through.ovc"), both
// configuration texts in the SDK cache folder.
//
// One semaphore serialises the tables and the files between the worker
// threads. Every public call takes it once; the work done under it lives in
// the *_locked helpers, which assume it is held, so that a call that
// records and then flushes (or a mirror list marking a node and recording a
// failure) never waits for a lock it already holds.
//
// The files are outside input: a row whose numbers do not read back is the
// empty row, an address that is not four numbers 0-255 is no address, and a
// key that cannot be one field of a line is never stored.
#include "engine/stats/server_stats.h"
#include "foundation/config_internal.h"

#include <fwsdk/Config.h>
#include <fwsdk/File.h>
#include <fwsdk/Thread.h>
#include <fwsdk/Time.h>

#include <atomic>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kWaitMilliseconds = 5000;
constexpr double kFlushIntervalSeconds = 60.0;
constexpr unsigned kNamesDirty = 1;
constexpr unsigned kThroughputDirty = 2;
constexpr const char *kNamesFile = "names.ovc";
constexpr const char *kThroughputFile = "through.ovc";
constexpr const char *kDefaultRow = "default";
constexpr size_t kPathSize = 1024;
// A key is the host and port of a URL: host texts are at most 1,023
// characters, and a longer key is not kept.
constexpr size_t kKeySize = 1024;
// "255.255.255.255" and its NUL.
constexpr size_t kAddressSize = 16;

// One row of the throughput table.
struct StatsRow {
  uint32_t throughput_count;
  float throughput;  // bytes per second
  uint32_t success_count;
  float success;  // 0 to 1
};

constexpr StatsRow kEmptyRow{0, -1.0f, 0, 0.5f};

std::atomic<bool> g_save_enabled{true};
std::atomic<bool> g_started{false};
std::atomic<Time (*)(void)> g_clock{nullptr};
Semaphore *g_lock = nullptr;
Config *g_names = nullptr;
Config *g_throughput = nullptr;
// Guarded by g_lock.
unsigned g_dirty = 0;
Time g_last_flush{0, 0};

Time iServerStats_Now() {
  Time (*clock)(void) = g_clock.load();
  if (clock != nullptr) return clock();
  Time now;
  Time_Get(&now);
  return now;
}

// ---- Texts of the tables ----

// "host:port"; false when the URL has no host or the key could not be read
// back as the first field of a line (too long, blanks, a comment mark).
bool iServerStats_Key(const URLData *url, char (&key)[kKeySize]) {
  if (url == nullptr || url->host == nullptr || url->host[0] == '\0') return false;
  int n = std::snprintf(key, sizeof key, "%s:%" PRId32, url->host, url->port);
  if (n < 0 || static_cast<size_t>(n) >= sizeof key) return false;
  return std::strpbrk(key, " \t\r\n#") == nullptr;
}

// The four bytes of an address in network order (first byte first).
void iServerStats_AddressBytes(uint32_t address, uint8_t (&bytes)[4]) {
  std::memcpy(bytes, &address, sizeof bytes);
}

void iServerStats_FormatAddress(const uint8_t (&bytes)[4], char (&text)[kAddressSize]) {
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}

// Four decimal numbers 0-255 joined by '.', nothing else.
bool iServerStats_ParseAddress(const char *text, uint8_t (&bytes)[4]) {
  const char *p = text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && *p++ != '.') return false;
    unsigned value = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 4) {
      value = value * 10 + static_cast<unsigned>(*p++ - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    bytes[i] = static_cast<uint8_t>(value);
  }
  return *p == '\0';
}

bool iServerStats_ParseCount(const char *text, uint32_t *out) {
  const char *end = text + std::strlen(text);
  auto [last, error] = std::from_chars(text, end, *out);
  return error == std::errc() && last == end && last != text;
}

bool iServerStats_ParseMean(const char *text, float *out) {
  const char *end = text + std::strlen(text);
  auto [last, error] = std::from_chars(text, end, *out);
  return error == std::errc() && last == end && last != text && std::isfinite(*out);
}

// A row's numbers, or the empty row when any of them does not read.
StatsRow iServerStats_ParseRow(const ConfigLine *line) {
  StatsRow row;
  if (ConfigLine_CountFields(line) == 5 &&
      iServerStats_ParseCount(ConfigLine_GetStringField(line, 1, ""), &row.throughput_count) &&
      iServerStats_ParseMean(ConfigLine_GetStringField(line, 2, ""), &row.throughput) &&
      iServerStats_ParseCount(ConfigLine_GetStringField(line, 3, ""), &row.success_count) &&
      iServerStats_ParseMean(ConfigLine_GetStringField(line, 4, ""), &row.success))
    return row;
  return kEmptyRow;
}

// A mean as printf's "%f" writes it in the C locale, whatever locale the
// program has chosen, so the file reads back everywhere.
void iServerStats_FormatMean(float value, char *out, size_t size) {
  auto [last, error] =
      std::to_chars(out, out + size - 1, static_cast<double>(value), std::chars_format::fixed, 6);
  *(error == std::errc() ? last : out) = '\0';
}

// ---- Work under the lock ----

// The canonical address text of the server; false when none is known.
bool iServerStats_AddressLocked(const URLData *url, char (&address)[kAddressSize]) {
  char key[kKeySize];
  if (!iServerStats_Key(url, key)) return false;
  ConfigLine *line = ConfigLine_Find(g_names, nullptr, key);
  uint8_t bytes[4];
  if (line == nullptr || !iServerStats_ParseAddress(ConfigLine_GetStringField(line, 1, ""), bytes))
    return false;
  iServerStats_FormatAddress(bytes, address);
  return true;
}

StatsRow iServerStats_ReadRowLocked(const char *key) {
  ConfigLine *line = ConfigLine_Find(g_throughput, nullptr, key);
  return line != nullptr ? iServerStats_ParseRow(line) : kEmptyRow;
}

// Removes the row and adds it again at the end.
void iServerStats_StoreRowLocked(const char *key, const StatsRow &row) {
  if (ConfigLine *line = ConfigLine_Find(g_throughput, nullptr, key))
    ConfigLine_Remove(g_throughput, line);
  char throughput[64];
  char success[64];
  iServerStats_FormatMean(row.throughput, throughput, sizeof throughput);
  iServerStats_FormatMean(row.success, success, sizeof success);
  Config_PrintF(g_throughput, nullptr, nullptr, "%s %" PRIu32 " %s %" PRIu32 " %s", key,
                row.throughput_count, throughput, row.success_count, success);
  g_dirty |= kThroughputDirty;
}

// The running mean: (n x mean + x) / (n + 1); a full count stays full.
void iServerStats_AddSample(uint32_t *count, float *mean, float x) {
  double n = *count;
  *mean = static_cast<float>((n * static_cast<double>(*mean) + static_cast<double>(x)) / (n + 1.0));
  if (*count != UINT32_MAX) ++*count;
}

enum class Sample { Throughput, Success };

// One sample into the address's row and into the "default" row.
void iServerStats_RecordSampleLocked(const char *address, Sample kind, float x) {
  for (const char *key : {address, kDefaultRow}) {
    StatsRow row = iServerStats_ReadRowLocked(key);
    if (kind == Sample::Throughput)
      iServerStats_AddSample(&row.throughput_count, &row.throughput, x);
    else
      iServerStats_AddSample(&row.success_count, &row.success, x);
    iServerStats_StoreRowLocked(key, row);
  }
}

void iServerStats_RecordAddressLocked(const URLData *url, uint32_t address) {
  char key[kKeySize];
  if (!iServerStats_Key(url, key)) return;
  uint8_t bytes[4];
  iServerStats_AddressBytes(address, bytes);
  if (ConfigLine *line = ConfigLine_Find(g_names, nullptr, key)) {
    uint8_t old[4];
    bool readable = iServerStats_ParseAddress(ConfigLine_GetStringField(line, 1, ""), old);
    if (readable && std::memcmp(old, bytes, sizeof old) == 0) return;
    // The host moved: what was measured at its old address no longer
    // describes it.
    if (readable) {
      char old_text[kAddressSize];
      iServerStats_FormatAddress(old, old_text);
      if (ConfigLine *row = ConfigLine_Find(g_throughput, nullptr, old_text)) {
        ConfigLine_Remove(g_throughput, row);
        g_dirty |= kThroughputDirty;
      }
    }
    ConfigLine_Remove(g_names, line);
    g_dirty |= kNamesDirty;
  }
  char text[kAddressSize];
  iServerStats_FormatAddress(bytes, text);
  Config_PrintF(g_names, nullptr, nullptr, "%s %s", key, text);
  g_dirty |= kNamesDirty;
}

Err iServerStats_FilePath(const char *name, char (&path)[kPathSize]) {
  char folder[kPathSize];
  Err error = Directory_GetSystem(SystemDirectory_Cache, folder);
  if (error == Err_None) error = File_CatDir(folder, name, path);
  return error;
}

// Each file is replaced whole (a temporary file renamed over it), so an
// interrupted flush leaves every file old or new, never cut. The tables
// only save what later connections would learn again, so they are not
// synced: the first flush comes right after a connection is made, in the
// way of the transfer. A power loss may leave a file empty, which reads
// as no rows.
void iServerStats_WriteLocked(unsigned bit, Config *table, const char *name) {
  if ((g_dirty & bit) == 0) return;
  char path[kPathSize];
  if (iServerStats_FilePath(name, path) == Err_None &&
      fwsdk::config_write_unsynced(table, path) == Err_None)
    g_dirty &= ~bit;
}

// Writes the dirty tables when saving is on; unless forced, at most once
// per interval (the first flush at once). A failed write stays dirty.
void iServerStats_FlushLocked(bool force) {
  if (g_dirty == 0) return;
  Time now = iServerStats_Now();
  bool flushed_before = g_last_flush.seconds != 0 || g_last_flush.milliseconds != 0;
  if (!force && flushed_before && Time_DiffSeconds(&g_last_flush, &now) < kFlushIntervalSeconds)
    return;
  g_last_flush = now;
  if (!g_save_enabled.load()) return;
  iServerStats_WriteLocked(kNamesDirty, g_names, kNamesFile);
  iServerStats_WriteLocked(kThroughputDirty, g_throughput, kThroughputFile);
}

// ---- Start and stop ----

Config *iServerStats_NewTable(int fields) {
  ConfigSpec *spec = ConfigSpec_Start();
  if (spec == nullptr) return nullptr;
  ConfigSpec_SetMinFields(spec, fields);
  ConfigSpec_SetMaxFields(spec, fields);
  ConfigSpec_End(spec);
  Config *table = Config_New(spec);
  ConfigSpec_Delete(spec);
  return table;
}

void iServerStats_Free() {
  Config_Delete(g_names);
  Config_Delete(g_throughput);
  Semaphore_Delete(g_lock);
  g_names = nullptr;
  g_throughput = nullptr;
  g_lock = nullptr;
}

Err iServerStats_ReadTable(Config *table, const char *name) {
  char path[kPathSize];
  Err error = iServerStats_FilePath(name, path);
  if (error == Err_None) error = Config_Read(table, path);
  return error == Err_NotFound ? Err_None : error;
}

}  // namespace

namespace fwsdk {

bool server_stats_lock() {
  return g_started.load() && Semaphore_Wait(g_lock, kWaitMilliseconds) == Err_None;
}

void server_stats_unlock() { Semaphore_Signal(g_lock); }

void server_stats_record_failure_locked(const URLData *url) {
  char address[kAddressSize];
  if (iServerStats_AddressLocked(url, address))
    iServerStats_RecordSampleLocked(address, Sample::Success, 0.0f);
}

}  // namespace fwsdk

Err iServerStats_Init(void) {
  if (g_started.load()) return Err_None;
  g_lock = Semaphore_New(1, 1);
  g_names = iServerStats_NewTable(2);
  g_throughput = iServerStats_NewTable(5);
  if (g_lock == nullptr || g_names == nullptr || g_throughput == nullptr) {
    iServerStats_Free();
    return Err_Memory;
  }
  Err error = iServerStats_ReadTable(g_names, kNamesFile);
  if (error == Err_None) error = iServerStats_ReadTable(g_throughput, kThroughputFile);
  if (error != Err_None) {
    iServerStats_Free();
    return error;
  }
  g_last_flush = Time{0, 0};
  g_dirty = 0;
  g_started.store(true);
  return Err_None;
}

void iServerStats_Exit(void) {
  if (!g_started.load()) return;
  // Whatever was recorded since the last flush is written now: at exit
  // the interval would only lose it.
  bool locked = fwsdk::server_stats_lock();
  iServerStats_FlushLocked(true);
  g_started.store(false);
  if (locked) fwsdk::server_stats_unlock();
  iServerStats_Free();
}

void iServerStats_EnableSave(int flag) { g_save_enabled.store(flag != 0); }

void iServerStats_RecordAddress(const URLData *url, uint32_t address) {
  if (!fwsdk::server_stats_lock()) return;
  iServerStats_RecordAddressLocked(url, address);
  iServerStats_FlushLocked(false);
  fwsdk::server_stats_unlock();
}

void iServerStats_RecordThroughput(const URLData *url, float bytes_per_second) {
  // A sample that is no number (a transfer timed over no time) would
  // poison every mean it joins.
  if (!std::isfinite(bytes_per_second)) return;
  if (!fwsdk::server_stats_lock()) return;
  char address[kAddressSize];
  if (iServerStats_AddressLocked(url, address))
    iServerStats_RecordSampleLocked(address, Sample::Throughput, bytes_per_second);
  fwsdk::server_stats_unlock();
}

float iServerStats_GetThroughput(const URLData *url) {
  if (!fwsdk::server_stats_lock()) return -1.0f;
  iServerStats_FlushLocked(false);
  float expected = -1.0f;
  char address[kAddressSize];
  StatsRow row = kEmptyRow;
  if (iServerStats_AddressLocked(url, address)) row = iServerStats_ReadRowLocked(address);
  if (row.throughput_count == 0) row = iServerStats_ReadRowLocked(kDefaultRow);
  if (row.throughput_count > 0) expected = row.throughput;
  fwsdk::server_stats_unlock();
  return expected;
}

void iServerStats_Flush(void) {
  if (!fwsdk::server_stats_lock()) return;
  iServerStats_FlushLocked(false);
  fwsdk::server_stats_unlock();
}

void iServerStats_SetClock(Time (*now)(void)) { g_clock.store(now); }
