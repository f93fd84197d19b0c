// Internals of the directory synchronizer shared by its object and worker
// (synchro.cpp), its tables (synchro_table.cpp) and its two sides
// (synchro_sides.cpp).
#pragma once

#include <fwsdk/Config.h>
#include <fwsdk/FTPc.h>
#include <fwsdk/HTTPc.h>
#include <fwsdk/Synchro.h>
#include <fwsdk/Thread.h>
#include <fwsdk/URL.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace fwsdk::synchro {

enum SideIndex { kSource = 0, kDestination = 1 };

// Action flags of an entry.
constexpr uint32_t kTowardSource = 0x1;
constexpr uint32_t kTowardDestination = 0x2;

// One name of a folder as the table records it.
struct Entry {
  uint32_t flags = 0;
  FileState state[2] = {};  // source, destination
  // Whether the table recorded the name on each side before this run's
  // listings: tells a name new on one side from one deleted on the other.
  bool recorded[2] = {false, false};
  bool changed[2] = {false, false};  // the listed time differs from the table's
  bool in_table = false;             // read from the table, not first seen in this run
};

using Entries = std::map<std::string, Entry>;

// One folder still to finish, relative to both sides' URL paths ("" for
// the top).
struct Folder {
  std::string path;
  bool processed = false;
  bool table_loaded = false;
  std::string entry_file;  // bare name in the cache folder; "" until saved
  Entries entries;
  std::string saved_text;  // the entry file as last read or written
  std::string current;     // the entry acted on last; "" before the first
  bool started = false;
};

// A name a listing gave, with its state on that side.
struct Listed {
  std::string name;
  FileState state;
};

// One side of the synchronizer.
struct Side {
  URLData *url = nullptr;  // single block
  ProtocolType kind = ProtocolType_Unknown;
  FTPc *ftp = nullptr;
  HTTPc *http = nullptr;
  bool open = false;
};

}  // namespace fwsdk::synchro

struct Synchro {
  std::string name;
  Config *master = nullptr;  // "<name>.sync"
  std::string master_path;
  SynchroFlags flags = 0;
  std::mutex state_lock;  // guards counters and writes of state
  std::atomic<int> state{SynchroState_Idle};
  SynchroCounters counters = {};
  Thread *worker = nullptr;
  std::vector<fwsdk::synchro::Folder> stack;
  fwsdk::synchro::Side side[2];
  std::mutex side_lock;  // guards the sessions of both sides against a stop
  SynchroStatusMethod method = nullptr;
  void *user_data = nullptr;
};

namespace fwsdk::synchro {

// Reports a formatted line (at most 4,095 characters) to the status method.
void report(Synchro *s, const char *format, ...) FWSDK_PRINTF(2, 3);
// Keeps the run's first error.
void note_error(Synchro *s, Err error);
bool stop_requested(const Synchro *s);

// ---- Tables (synchro_table.cpp) ----

// The three shared specs: made with the first synchronizer, freed with the
// last.
Err acquire_specs();
void release_specs();
ConfigSpec *master_spec();

// Reads the folder's entry file named by its master line (a missing file
// is fine).
Err load_folder_table(Synchro *s, Folder *folder);
// Writes the folder's entry file when it changed, giving a new folder an
// entry file and a master line first.
Err save_folder_table(Synchro *s, Folder *folder);
// Reads a listing in the long form into names and states; refused names
// are reported and left out.
Err read_listing(Synchro *s, Stream *stream, std::vector<Listed> *out);
// Brings the table up to date with the listings of both sides (NULL for a
// side whose folder is missing).
void update_folder_table(Synchro *s, Folder *folder, const std::vector<Listed> *listed[2]);
// Whether the table records any name as existing on the side.
bool records_names_on(const Folder &folder, int side);
// The folder key of the master table: the path, "/" for the top.
std::string folder_key(const std::string &path);

// ---- Sides (synchro_sides.cpp) ----

Err open_side(Synchro *s, int side);
void close_side(Synchro *s, int side);
// Closes the sessions under a blocked worker, from another thread.
void interrupt_sides(Synchro *s);
// The side's path of a folder, or of a name in it when name is not empty.
std::string side_path(const Side &side, const std::string &folder, const std::string &name);
// Lists the side's folder into out; *missing when the folder is not there
// (and was not made).
Err list_side(Synchro *s, int side, const Folder &folder, bool create, std::vector<Listed> *out,
              bool *missing);
// Copies the folder's name from one side to the other; *state gets the
// target's new state.
Err copy_file(Synchro *s, int from, const std::string &folder, const std::string &name,
              FileState *state);
Err delete_file(Synchro *s, int side, const std::string &folder, const std::string &name);
// The URL of a folder of a side for reports, without its password.
std::string shown_url(const Side &side, const std::string &folder);

}  // namespace fwsdk::synchro
