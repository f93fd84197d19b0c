// The folder browser's listing cache: the index "fluxServ" naming one
// folder table "fluxp<N>" per server, each naming one listing file
// "fluxd<N>" per folder, all in the folder "FluxBrowser" of the per-user
// cache folder; the freshness rule; and the servers whose cache is
// discarded at exit.
//
// Changed by the caller's thread only. The index and the tables are written
// whole through a temporary file renamed over the old one (Config_Write),
// the tables first, so that a crash leaves either the old or the new text.
#include <fwsdk/Config.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>
#include <fwsdk/Time.h>

#include <algorithm>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "engine/browser/flux_session.h"

namespace fwsdk {
namespace {

constexpr const char *kCacheFolderName = "FluxBrowser";
constexpr const char *kIndexName = "fluxServ";
constexpr const char *kTablePrefix = "fluxp";
constexpr const char *kListingPrefix = "fluxd";
constexpr const char *kPartialSuffix = ".part";
constexpr uint32_t kDefaultRefreshSeconds = 3600;
constexpr int kNameTries = 100;

struct Table {
  std::string file_name;
  Config *config = nullptr;
  bool dirty = false;
};

struct Cache {
  std::string folder;
  ConfigSpec *spec = nullptr;
  Config *index = nullptr;
  bool index_dirty = false;
  std::map<std::string, Table> tables;  // by server key
};

Cache *g_cache = nullptr;
uint32_t g_refresh_seconds = kDefaultRefreshSeconds;
std::vector<std::string> g_discarded;  // compare URLs of the servers to discard

std::string in_folder(const std::string &name) { return g_cache->folder + "/" + name; }

// The server's compare URL with the path "/" and without password: the
// cache is the server's, whatever password reached it.
Err compare_url(const URLData *url, std::string *out) {
  URLData server = *url;
  server.path = const_cast<char *>("/");
  server.password = nullptr;
  char text[URL_TEXT_SIZE];
  Err result = URL_DataToCompareURL(&server, text);
  if (result == Err_None) *out = text;
  return result;
}

// The index key: the compare URL scrambled.
Err server_key(const URLData *url, std::string *key) {
  std::string plain;
  Err result = compare_url(url, &plain);
  if (result != Err_None) return result;
  char scrambled[URL_TEXT_SIZE];
  const int written = URL_Crypt(plain.c_str(), scrambled);
  if (written < 0) return static_cast<Err>(-written);
  *key = scrambled;
  return Err_None;
}

// The folder's key in a table: its path with every blank as '~'.
std::string folder_key(const URLData *url) {
  std::string path = url->path != nullptr && url->path[0] != '\0' ? url->path : "/";
  std::replace(path.begin(), path.end(), ' ', '~');
  return path;
}

bool name_in_use(Config *config, const std::string &name) {
  for (ConfigLine *line = ConfigLine_First(config, nullptr); line != nullptr;
       line = ConfigLine_Next(config, line))
    if (name == ConfigLine_GetStringField(line, 1, "")) return true;
  return false;
}

// A file name of the prefix that no file and no loaded line holds yet (a
// listing file exists only once its folder was listed).
Err unique_name(const char *prefix, std::string *name) {
  for (int i = 0; i < kNameTries; ++i) {
    char path[OS_TEXT_BUFFER_SIZE];
    Err result = File_UniquifyName(g_cache->folder.c_str(), prefix, nullptr, path);
    if (result != Err_None) return result;
    char base[OS_TEXT_BUFFER_SIZE];
    File_SplitDir(path, nullptr, base);
    bool used = name_in_use(g_cache->index, base);
    for (auto &entry : g_cache->tables) used = used || name_in_use(entry.second.config, base);
    if (used) continue;
    *name = base;
    return Err_None;
  }
  return Err_Fail;
}

Table *load_table(const std::string &key, bool create) {
  auto found = g_cache->tables.find(key);
  if (found != g_cache->tables.end()) return &found->second;
  Table table;
  ConfigLine *line = ConfigLine_Find(g_cache->index, nullptr, key.c_str());
  if (line != nullptr) {
    table.file_name = ConfigLine_GetStringField(line, 1, "");
  } else {
    if (!create) return nullptr;
    if (unique_name(kTablePrefix, &table.file_name) != Err_None) return nullptr;
    if (Config_PrintF(g_cache->index, nullptr, nullptr, "%s %s", key.c_str(),
                      table.file_name.c_str()) != Err_None)
      return nullptr;
    g_cache->index_dirty = true;
  }
  table.config = Config_New(g_cache->spec);
  if (table.config == nullptr) return nullptr;
  if (Config_Read(table.config, in_folder(table.file_name).c_str()) != Err_None) {
    Config_Empty(table.config);  // missing or unreadable: start afresh
    table.dirty = true;
  }
  return &g_cache->tables.emplace(key, table).first->second;
}

void delete_listing(const char *name) {
  const std::string path = in_folder(name);
  File_Unlink(path.c_str());
  File_Unlink((path + kPartialSuffix).c_str());
}

void delete_server_key(const std::string &key) {
  Table *table = load_table(key, false);
  if (table != nullptr) {
    while (ConfigLine *line = ConfigLine_First(table->config, nullptr)) {
      delete_listing(ConfigLine_GetStringField(line, 1, ""));
      ConfigLine_Remove(table->config, line);
    }
    File_Unlink(in_folder(table->file_name).c_str());
    Config_Delete(table->config);
    g_cache->tables.erase(key);
  }
  if (ConfigLine *line = ConfigLine_Find(g_cache->index, nullptr, key.c_str())) {
    ConfigLine_Remove(g_cache->index, line);
    g_cache->index_dirty = true;
  }
}

void unlist(const std::string &compare) {
  g_discarded.erase(std::remove(g_discarded.begin(), g_discarded.end(), compare),
                    g_discarded.end());
}

ConfigSpec *make_spec() {
  ConfigSpec *spec = ConfigSpec_Start();
  if (spec == nullptr) return nullptr;
  ConfigSpec_SetLineComment(spec, "");
  ConfigSpec_SetNotField(spec, " \t\r\n");
  ConfigSpec_SetMinFields(spec, 2);
  ConfigSpec_SetMaxFields(spec, 3);
  ConfigSpec_SetLastFieldGrab(spec, 1);
  ConfigSpec_SetUniqueLines(spec, 1);
  ConfigSpec_SetCaseSensitive(spec, 1);
  ConfigSpec_SetStripComments(spec, 1);
  ConfigSpec_End(spec);
  return spec;
}

}  // namespace

Err flux_cache_folder(std::string *folder) {
  char path[OS_TEXT_BUFFER_SIZE];
  Err result = Directory_GetSystem(SystemDirectory_UserCache, path);
  if (result == Err_None) result = File_CatDir(path, kCacheFolderName, path);
  if (result == Err_None) *folder = path;
  return result;
}

Err flux_cache_start() {
  if (g_cache != nullptr) return Err_Inited;
  std::string folder;
  Err result = flux_cache_folder(&folder);
  if (result != Err_None) return result;
  int is_file = 0;
  char found[OS_TEXT_BUFFER_SIZE];
  result = Directory_Find(folder.c_str(), 1, &is_file, found);
  if (result != Err_None) return is_file ? Err_Invalid : result;
  auto *cache = new (std::nothrow) Cache;
  if (cache == nullptr) return Err_Memory;
  cache->folder = folder;
  cache->spec = make_spec();
  cache->index = cache->spec != nullptr ? Config_New(cache->spec) : nullptr;
  if (cache->index == nullptr) {
    if (cache->spec != nullptr) ConfigSpec_Delete(cache->spec);
    delete cache;
    return Err_Memory;
  }
  g_cache = cache;
  if (Config_Read(cache->index, in_folder(kIndexName).c_str()) != Err_None)
    Config_Empty(cache->index);  // no index yet, or one that does not read
  g_refresh_seconds = kDefaultRefreshSeconds;
  return Err_None;
}

void flux_cache_stop() {
  if (g_cache == nullptr) return;
  // Tables first: an index never names a table that was not written.
  for (auto &entry : g_cache->tables) {
    Table &table = entry.second;
    if (table.dirty && Config_Write(table.config, in_folder(table.file_name).c_str()) == Err_None)
      table.dirty = false;
    Config_Delete(table.config);
  }
  if (g_cache->index_dirty &&
      Config_Write(g_cache->index, in_folder(kIndexName).c_str()) == Err_None)
    g_cache->index_dirty = false;
  Config_Delete(g_cache->index);
  ConfigSpec_Delete(g_cache->spec);
  delete g_cache;
  g_cache = nullptr;
  g_discarded.clear();
}

Err iFluxBrowser_GetCacheFile(const URLData *url, bool create, std::string *path, Time *date) {
  *date = Time{0, 0};
  if (g_cache == nullptr) return Err_NotInited;
  std::string key;
  Err result = server_key(url, &key);
  if (result != Err_None) return result;
  Table *table = load_table(key, create);
  if (table == nullptr) return create ? Err_Memory : Err_NotFound;
  const std::string folder = folder_key(url);
  std::string name;
  if (ConfigLine *line = ConfigLine_Find(table->config, nullptr, folder.c_str())) {
    name = ConfigLine_GetStringField(line, 1, "");
  } else {
    if (!create) return Err_NotFound;
    result = unique_name(kListingPrefix, &name);
    if (result != Err_None) return result;
    result =
        Config_PrintF(table->config, nullptr, nullptr, "%s %s --", folder.c_str(), name.c_str());
    if (result != Err_None) return result;
    table->dirty = true;
  }
  *path = in_folder(name);
  FileState64 state;
  if (File_GetState64(path->c_str(), &state) == Err_None && state.exists) *date = state.modified;
  return Err_None;
}

bool flux_cache_fresh(const Time &date) {
  if (date.seconds == 0 && date.milliseconds == 0) return false;
  Time now;
  Time_Get(&now);
  // The age in whole seconds; a file dated ahead of the clock counts as new.
  return static_cast<int64_t>(now.seconds) - static_cast<int64_t>(date.seconds) <=
         static_cast<int64_t>(g_refresh_seconds);
}

void flux_cache_set_timeout(uint32_t seconds) { g_refresh_seconds = seconds; }

Err flux_cache_keep_server(const URLData *url, bool keep) {
  std::string compare;
  Err result = compare_url(url, &compare);
  if (result != Err_None) return result;
  const bool listed =
      std::find(g_discarded.begin(), g_discarded.end(), compare) != g_discarded.end();
  if (keep)
    unlist(compare);
  else if (!listed)
    g_discarded.push_back(compare);
  return Err_None;
}

bool flux_cache_server_discarded(const URLData *url) {
  std::string compare;
  return compare_url(url, &compare) == Err_None &&
         std::find(g_discarded.begin(), g_discarded.end(), compare) != g_discarded.end();
}

void flux_cache_delete_server(const URLData *url) {
  std::string key, compare;
  if (g_cache == nullptr || server_key(url, &key) != Err_None) return;
  if (compare_url(url, &compare) == Err_None) unlist(compare);
  delete_server_key(key);
}

void flux_cache_delete_discarded() {
  const std::vector<std::string> listed = g_discarded;
  for (const std::string &compare : listed) {
    URLData *url = nullptr;
    if (URL_NewData(compare.c_str(), &url) != Err_None) continue;
    flux_cache_delete_server(url);
    Memory_Delete(url);
  }
  g_discarded.clear();
}

void flux_cache_delete_loaded() {
  if (g_cache == nullptr) return;
  std::vector<std::string> keys;
  for (auto &entry : g_cache->tables) keys.push_back(entry.first);
  for (const std::string &key : keys) delete_server_key(key);
}

}  // namespace fwsdk
