// Tables of the directory synchronizer: the master table "<name>.sync" of
// folder keys and entry files, one "syncentry<N>" file per folder, the
// long-form listings of both sides, and the update of a folder's table from
// those listings.
#include <fwsdk/Config.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>
#include <fwsdk/Time.h>

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "engine/synchro/synchro_internal.h"
#include "foundation/file_internal.h"

namespace fwsdk::synchro {

namespace {

std::mutex g_specs_lock;  // guards the specs and their user count
int g_spec_users = 0;
ConfigSpec *g_master_spec = nullptr;
ConfigSpec *g_entry_spec = nullptr;
ConfigSpec *g_listing_spec = nullptr;

ConfigSpec *iSynchro_NewSpec(int fields, bool last_grab, bool unique, int delimiter) {
  ConfigSpec *spec = ConfigSpec_Start();
  if (spec == nullptr) return nullptr;
  ConfigSpec_SetLineComment(spec, nullptr);
  ConfigSpec_SetNotField(spec, " \t\r\n");
  ConfigSpec_SetFieldDelimiter(spec, delimiter);
  ConfigSpec_SetMinFields(spec, fields);
  ConfigSpec_SetMaxFields(spec, fields);
  ConfigSpec_SetLastFieldGrab(spec, last_grab);
  ConfigSpec_SetStripComments(spec, 1);
  ConfigSpec_SetUniqueLines(spec, unique);
  ConfigSpec_SetCaseSensitive(spec, 1);
  ConfigSpec_End(spec);
  return spec;
}

void iSynchro_FreeSpecs() {
  ConfigSpec_Delete(g_master_spec);
  ConfigSpec_Delete(g_entry_spec);
  ConfigSpec_Delete(g_listing_spec);
  g_master_spec = g_entry_spec = g_listing_spec = nullptr;
}

Err iSynchro_CacheFile(const std::string &name, char (&out)[OS_TEXT_BUFFER_SIZE]) {
  char folder[OS_TEXT_BUFFER_SIZE];
  Err error = Directory_GetSystem(SystemDirectory_Cache, folder);
  if (error == Err_None) error = File_CatDir(folder, name.c_str(), out);
  return error;
}

const char *iSynchro_Bool(int flag) {
  return ConfigLabel_Print(ConfigLabel_GetTrueFalse(), flag != 0);
}

bool iSynchro_ScanBool(const char *text, int *flag) {
  if (String_CompareInsensitive(text, "T") == 0) {
    *flag = 1;
  } else if (String_CompareInsensitive(text, "F") == 0) {
    *flag = 0;
  } else {
    int value = ConfigLabel_Scan(ConfigLabel_GetTrueFalse(), text);
    if (value != 0 && value != 1) return false;
    *flag = value;
  }
  return true;
}

bool iSynchro_ScanNumber(const char *text, uint32_t *value) {
  char *end = nullptr;
  unsigned long long number = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || number > UINT32_MAX) return false;
  *value = static_cast<uint32_t>(number);
  return true;
}

// "seconds.milliseconds"
bool iSynchro_ScanTime(const char *text, Time *time) {
  const char *dot = std::strchr(text, '.');
  if (dot == nullptr) return false;
  std::string seconds(text, static_cast<size_t>(dot - text));
  return iSynchro_ScanNumber(seconds.c_str(), &time->seconds) &&
         iSynchro_ScanNumber(dot + 1, &time->milliseconds) && time->milliseconds < 1000;
}

bool iSynchro_ScanState(char **fields, FileState *state) {
  return iSynchro_ScanBool(fields[0], &state->exists) &&
         iSynchro_ScanBool(fields[1], &state->is_directory) &&
         iSynchro_ScanNumber(fields[2], &state->size) &&
         iSynchro_ScanTime(fields[3], &state->modified);
}

// The entry file's text of the entries, one line each in key order.
std::string iSynchro_EntryText(const Entries &entries) {
  std::string text;
  for (const auto &[name, entry] : entries) {
    char line[4096];
    const FileState &a = entry.state[kSource];
    const FileState &b = entry.state[kDestination];
    std::snprintf(line, sizeof line,
                  "%s:%" PRIu32 ":%s:%s:%" PRIu32 ":%" PRIu32 ".%" PRIu32 ":%s:%s:%" PRIu32
                  ":%" PRIu32 ".%" PRIu32 "\n",
                  name.c_str(), entry.flags, iSynchro_Bool(a.exists), iSynchro_Bool(a.is_directory),
                  a.size, a.modified.seconds, a.modified.milliseconds, iSynchro_Bool(b.exists),
                  iSynchro_Bool(b.is_directory), b.size, b.modified.seconds,
                  b.modified.milliseconds);
    text += line;
  }
  return text;
}

Err iSynchro_ReadEntries(const char *path, Entries *entries) {
  Config *config = Config_New(g_entry_spec);
  if (config == nullptr) return Err_Memory;
  Err error = Config_Read(config, path);
  if (error == Err_NotFound) error = Err_None;
  for (ConfigLine *line = ConfigLine_First(config, nullptr); error == Err_None && line != nullptr;
       line = ConfigLine_Next(config, line)) {
    char **fields = ConfigLine_GetFields(line);
    Entry entry;
    if (!iSynchro_ScanNumber(fields[1], &entry.flags) ||
        !iSynchro_ScanState(fields + 2, &entry.state[kSource]) ||
        !iSynchro_ScanState(fields + 6, &entry.state[kDestination]))
      continue;  // a damaged line: the name is seen as new
    entry.recorded[kSource] = entry.state[kSource].exists != 0;
    entry.recorded[kDestination] = entry.state[kDestination].exists != 0;
    entry.in_table = true;
    (*entries)[fields[0]] = entry;
  }
  Config_Delete(config);
  return error;
}

Err iSynchro_WriteEntries(const char *path, const Entries &entries) {
  Config *config = Config_New(g_entry_spec);
  if (config == nullptr) return Err_Memory;
  std::string text = iSynchro_EntryText(entries);
  size_t start = 0;
  Err error = Err_None;
  while (error == Err_None && start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // A name the line form cannot hold (one with ':') is left out: the
    // next run sees it as new, which copies nothing over anything.
    Err printed = Config_Print(config, nullptr, line.c_str(), nullptr);
    if (printed == Err_Memory) error = printed;
  }
  if (error == Err_None) error = Config_Write(config, path);
  Config_Delete(config);
  return error;
}

bool iSynchro_IsWeekday(const std::string &token) {
  for (uint32_t day = 0; day < 7; ++day)
    if (String_CompareInsensitive(token.c_str(),
                                  std::string(Time_WeekdayName(day), 0, 3).c_str()) == 0)
      return true;
  return false;
}

// A listing's date: a full date and time, or, as servers list files older
// than half a year, a date with its year and no time of day (read as the
// day's midnight). A file whose date could not be read would be taken as
// missing, and its copies elsewhere judged by that.
bool iSynchro_ReadTime(const std::string &text, Time *time) {
  if (Time_FromString(text.c_str(), time) != nullptr) return true;
  TimeData data;
  if (Time_StringToData(text.c_str(), &data) == 0) return false;
  constexpr uint32_t kMissing = 0xFFFFFFFFu;
  if (data.year == kMissing || data.month == kMissing || data.day == kMissing ||
      data.hour != kMissing || data.minute != kMissing)
    return false;
  data.hour = data.minute = data.second = data.millisecond = 0;
  Time_FromData(&data, time);
  return time->seconds != 0 || time->milliseconds != 0;
}

// Splits "date... name" into time and name. The date has a known number of
// words (five in the local long form, which begins with a weekday; three in
// the servers' ls -l form), so a name may hold blanks; when that reading
// fails, the last word is the name and the rest the date.
bool iSynchro_SplitDateAndName(const char *text, Time *time, std::string *name) {
  const char *blanks = " \t\r\n";
  std::string rest(text);
  size_t arrow = rest.find("->");
  if (arrow != std::string::npos) rest.erase(arrow);
  size_t tail = rest.find_last_not_of(blanks);
  rest.erase(tail == std::string::npos ? 0 : tail + 1);
  // Where each of the first five words ends.
  std::vector<size_t> word_ends;
  size_t first_word = rest.find_first_not_of(blanks);
  for (size_t position = 0; word_ends.size() < 5;) {
    size_t start = rest.find_first_not_of(blanks, position);
    if (start == std::string::npos) break;
    position = std::min(rest.find_first_of(blanks, start), rest.size());
    word_ends.push_back(position);
  }
  if (!word_ends.empty()) {
    bool local_form = iSynchro_IsWeekday(rest.substr(first_word, word_ends[0] - first_word));
    size_t date_words = local_form ? 5 : 3;
    if (word_ends.size() >= date_words) {
      size_t name_start = rest.find_first_not_of(blanks, word_ends[date_words - 1]);
      std::string date = rest.substr(0, word_ends[date_words - 1]);
      if (name_start != std::string::npos && iSynchro_ReadTime(date, time)) {
        *name = rest.substr(name_start);
        return true;
      }
    }
  }
  size_t last = rest.find_last_of(blanks);
  if (last == std::string::npos) return false;
  *name = rest.substr(last + 1);
  return iSynchro_ReadTime(rest.substr(0, last), time);
}

// Names a listing may never give: they would leave the folder or name no
// file of it. The synchronizer's own temporary files are not listed.
bool iSynchro_RefusedName(const std::string &name) {
  if (name.empty() || name == "." || name == "..") return true;
  if (name.find_first_of("/\\") != std::string::npos) return true;
  if (name.find('\0') != std::string::npos) return true;
  return false;
}

bool iSynchro_IsTemporaryName(const std::string &name) {
  return name.size() > 10 && name.compare(0, 5, ".xfer") == 0 &&
         name.compare(name.size() - 5, 5, ".part") == 0;
}

// Bits that a change of one side's file asks for.
uint32_t iSynchro_ChangeFlags(SynchroFlags flags, int side, const Entry &entry) {
  if (side == kSource)
    return ((flags & SynchroFlag_ToDestination) ? kTowardDestination : 0) |
           ((flags & SynchroFlag_PreferDestination) && !entry.state[kDestination].exists
                ? kTowardSource
                : 0);
  return ((flags & SynchroFlag_ToSource) ? kTowardSource : 0) |
         ((flags & SynchroFlag_PreferSource) && !entry.state[kSource].exists ? kTowardDestination
                                                                             : 0);
}

// Bits of a name that exists on one side only. Where the table recorded it
// on the other side, it was deleted there, and the conflict preference
// decides between copying it back and deleting it here; a name the other
// side never had is new and is only ever copied.
uint32_t iSynchro_OneSidedFlags(SynchroFlags flags, int side, const Entry &entry) {
  int other = 1 - side;
  bool deleted_there = entry.recorded[other];
  if (side == kSource)
    return ((flags & SynchroFlag_ToDestination) ? kTowardDestination : 0) |
           (deleted_there && (flags & SynchroFlag_PreferDestination) ? kTowardSource : 0);
  return ((flags & SynchroFlag_ToSource) ? kTowardSource : 0) |
         (deleted_there && (flags & SynchroFlag_PreferSource) ? kTowardDestination : 0);
}

}  // namespace

Err acquire_specs() {
  std::lock_guard<std::mutex> hold(g_specs_lock);
  if (g_spec_users++ > 0) return Err_None;
  g_master_spec = iSynchro_NewSpec(2, true, false, ':');
  g_entry_spec = iSynchro_NewSpec(10, false, true, ':');
  g_listing_spec = iSynchro_NewSpec(6, true, false, 0);
  if (g_master_spec != nullptr && g_entry_spec != nullptr && g_listing_spec != nullptr)
    return Err_None;
  iSynchro_FreeSpecs();
  g_spec_users = 0;
  return Err_Memory;
}

void release_specs() {
  std::lock_guard<std::mutex> hold(g_specs_lock);
  if (g_spec_users > 0 && --g_spec_users == 0) iSynchro_FreeSpecs();
}

ConfigSpec *master_spec() { return g_master_spec; }

std::string folder_key(const std::string &path) { return path.empty() ? "/" : path; }

Err load_folder_table(Synchro *s, Folder *folder) {
  folder->entries.clear();
  folder->table_loaded = true;
  std::string key = folder_key(folder->path);
  const char *file = ConfigLine_FindStringField(s->master, nullptr, key.c_str(), 1, nullptr);
  if (file == nullptr) return Err_None;
  folder->entry_file = file;
  char path[OS_TEXT_BUFFER_SIZE];
  Err error = iSynchro_CacheFile(folder->entry_file, path);
  if (error == Err_None) error = iSynchro_ReadEntries(path, &folder->entries);
  if (error == Err_None) folder->saved_text = iSynchro_EntryText(folder->entries);
  return error;
}

Err save_folder_table(Synchro *s, Folder *folder) {
  if (!folder->table_loaded) return Err_None;
  std::string text = iSynchro_EntryText(folder->entries);
  if (text == folder->saved_text && !folder->entry_file.empty()) return Err_None;
  bool new_file = folder->entry_file.empty();
  if (new_file) {
    // The name is claimed by creating the file, so two synchronizers never
    // share one.
    File *claimed = nullptr;
    Err error = fwsdk::create_unique_file(SystemDirectory_Cache, "syncentry", nullptr, &claimed);
    if (error != Err_None) return error;
    char name[OS_TEXT_BUFFER_SIZE];
    File_SplitDir(File_GetName(claimed), nullptr, name);
    File_SetTemporary(claimed, 0);
    File_Close(claimed);
    folder->entry_file = name;
  }
  char path[OS_TEXT_BUFFER_SIZE];
  Err error = iSynchro_CacheFile(folder->entry_file, path);
  if (error == Err_None) error = iSynchro_WriteEntries(path, folder->entries);
  if (error == Err_None && new_file) {
    std::string key = folder_key(folder->path);
    error = Config_PrintF(s->master, nullptr, nullptr, "%s:%s", key.c_str(),
                          folder->entry_file.c_str());
    if (error == Err_None) error = Config_Write(s->master, s->master_path.c_str());
  }
  if (error == Err_None) folder->saved_text = text;
  return error;
}

Err read_listing(Synchro *s, Stream *stream, std::vector<Listed> *out) {
  Config *config = Config_New(g_listing_spec);
  if (config == nullptr) return Err_Memory;
  Err error = Config_ReadStream(config, stream);
  for (ConfigLine *line = ConfigLine_First(config, nullptr); error == Err_None && line != nullptr;
       line = ConfigLine_Next(config, line)) {
    char **fields = ConfigLine_GetFields(line);
    bool folder = fields[0][0] == 'd' || fields[0][0] == 'l';
    Listed listed;
    listed.state.exists = 1;
    listed.state.is_directory = folder;
    if (!iSynchro_ScanNumber(fields[folder ? 1 : 4], &listed.state.size)) continue;
    if (!iSynchro_SplitDateAndName(fields[5], &listed.state.modified, &listed.name)) continue;
    if (folder && listed.name.size() > 1 && listed.name.back() == '/') listed.name.pop_back();
    if (listed.name == "." || listed.name == ".." || iSynchro_IsTemporaryName(listed.name))
      continue;
    if (iSynchro_RefusedName(listed.name)) {
      report(s, "* Refused listing name \"%s\"", listed.name.c_str());
      continue;
    }
    out->push_back(listed);
  }
  Config_Delete(config);
  return error;
}

bool records_names_on(const Folder &folder, int side) {
  for (const auto &[name, entry] : folder.entries)
    if (entry.recorded[side]) return true;
  return false;
}

void update_folder_table(Synchro *s, Folder *folder, const std::vector<Listed> *listed[2]) {
  for (auto &[name, entry] : folder->entries) {
    entry.state[kSource].exists = 0;
    entry.state[kDestination].exists = 0;
    entry.changed[kSource] = entry.changed[kDestination] = false;
  }
  for (int side = kSource; side <= kDestination; ++side) {
    if (listed[side] == nullptr) continue;
    for (const Listed &item : *listed[side]) {
      auto found = folder->entries.find(item.name);
      if (found == folder->entries.end()) {
        Entry entry;
        entry.state[side] = item.state;
        folder->entries.emplace(item.name, entry);
        continue;
      }
      Entry &entry = found->second;
      // A name first seen in this run on both sides has no earlier time to
      // differ from: neither side is taken as the newer.
      entry.changed[side] =
          entry.in_table && Time_Compare(&entry.state[side].modified, &item.state.modified) != 0;
      if (entry.changed[side] &&
          Time_Compare(&entry.state[side].modified, &item.state.modified) > 0) {
        char table_time[OS_TEXT_BUFFER_SIZE];
        char disk_time[OS_TEXT_BUFFER_SIZE];
        report(s, "%s file \"%s\": table time \"%s\" > disk time \"%s\"",
               side == kSource ? "Source" : "Dest", item.name.c_str(),
               Time_ToString(&entry.state[side].modified, table_time),
               Time_ToString(&item.state.modified, disk_time));
      }
      entry.state[side] = item.state;
    }
  }
  // Changes are judged once both sides are known, so that "missing on the
  // other side" means missing now, not merely not listed yet.
  for (auto &[name, entry] : folder->entries)
    for (int side = kSource; side <= kDestination; ++side)
      if (entry.changed[side]) entry.flags |= iSynchro_ChangeFlags(s->flags, side, entry);
  for (auto it = folder->entries.begin(); it != folder->entries.end();) {
    Entry &entry = it->second;
    bool on_source = entry.state[kSource].exists != 0;
    bool on_destination = entry.state[kDestination].exists != 0;
    if (it->first == "." || it->first == ".." || (!on_source && !on_destination)) {
      it = folder->entries.erase(it);
      continue;
    }
    if (on_source && !on_destination)
      entry.flags = iSynchro_OneSidedFlags(s->flags, kSource, entry);
    if (!on_source && on_destination)
      entry.flags = iSynchro_OneSidedFlags(s->flags, kDestination, entry);
    ++it;
  }
}

}  // namespace fwsdk::synchro
