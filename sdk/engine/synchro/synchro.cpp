// The directory synchronizer: the object, its worker thread and the run
// over the stack of folders still to finish.
#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>

#include <cstdarg>
#include <cstring>
#include <new>

#include "engine/synchro/synchro_internal.h"

namespace fwsdk::synchro {

namespace {

// Waits between stops of a worker that is being deleted.
constexpr uint32_t kStopWaitMs = 200;

// A name must stay a bare file name of the cache folder.
bool iSynchro_ValidName(const char *name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  // The name becomes "<name>.sync" inside the cache folder, so a separator or a colon could point
  // the path elsewhere: "a/b" is refused, "a.b" passes.
  return std::strpbrk(name, "/\\:") == nullptr;
}

// Takes the lock although state is atomic, so that Synchro_Status copies a state and counters that
// belong to the same moment.
void iSynchro_SetState(Synchro *s, SynchroState state) {
  std::lock_guard<std::mutex> hold(s->state_lock);
  s->state = state;
}

void iSynchro_Count(Synchro *s, uint32_t SynchroCounters::*counter) {
  std::lock_guard<std::mutex> hold(s->state_lock);
  ++(s->counters.*counter);
}

// Builds the path from the folder now on top: "" for the first push, then "a", then "a/b". The
// push may reallocate the stack, so references to its folders must not be used afterwards.
void iSynchro_Push(Synchro *s, const std::string &name) {
  Folder folder;
  folder.path = s->stack.empty()
                    ? name
                    : (s->stack.back().path.empty() ? name : s->stack.back().path + "/" + name);
  report(s, "Pushed \"%s\"", folder.path.c_str());
  s->stack.push_back(std::move(folder));
}

void iSynchro_DropTop(Synchro *s) {
  // A failed save is noted but the folder is popped all the same; otherwise the loops that empty
  // the stack would not end.
  Err error = save_folder_table(s, &s->stack.back());
  if (error != Err_None) {
    report(s, "* Saving the table of \"%s\" failed: %s", s->stack.back().path.c_str(),
           Error_ToString(error));
    note_error(s, error);
  }
  s->stack.pop_back();
}

Err iSynchro_ListSide(Synchro *s, int side, Folder *folder, std::vector<Listed> *listed,
                      bool *missing) {
  // A side's folder may be created just when the run is allowed to write to that side.
  uint32_t create = side == kSource ? SynchroFlag_ToSource : SynchroFlag_ToDestination;
  report(s, "Retrieving %s listing %s...", side == kSource ? "source" : "destination",
         shown_url(s->side[side], folder->path).c_str());
  Err error = list_side(s, side, *folder, (s->flags & create) != 0, listed, missing);
  if (error == Err_None) return Err_None;
  // Closing marks the side as not open, so the next pass of iSynchro_Run opens a new session for
  // the folders still on the stack.
  if (error == Err_Ended) close_side(s, side);
  report(s, "* Retrieval failed: %s", Error_ToString(error));
  return error;
}

// Loads the folder's table, lists both sides and updates the table.
Err iSynchro_ProcessFolder(Synchro *s, Folder *folder) {
  // The table must be loaded before listing, because list_side consults the recorded names to tell
  // a folder that vanished from one that was not there yet.
  Err error = load_folder_table(s, folder);
  if (error != Err_None) {
    report(s, "* Update failed: %s", Error_ToString(error));
    return error;
  }
  report(s, "Synchronizing...");
  std::vector<Listed> listed[2];
  bool missing[2] = {false, false};
  for (int side = kSource; side <= kDestination; ++side) {
    if (stop_requested(s)) return Err_Cancel;
    error = iSynchro_ListSide(s, side, folder, &listed[side], &missing[side]);
    if (error != Err_None) return error;
  }
  if (stop_requested(s)) return Err_Cancel;
  report(s, "Updating tables...");
  // A null pointer says the folder itself is missing, which an empty listing could not express.
  // Both listings must have succeeded by now, so the table is not updated from half a view.
  const std::vector<Listed> *sides[2] = {missing[kSource] ? nullptr : &listed[kSource],
                                         missing[kDestination] ? nullptr : &listed[kDestination]};
  update_folder_table(s, folder, sides);
  folder->current.clear();
  folder->started = false;
  // Keeps the folder from being listed again when it returns to the top after a subfolder is
  // finished.
  folder->processed = true;
  return Err_None;
}

// Turns the two action bits into the sign used for acting and reporting. With both bits set (0x3)
// the sides conflict: a preference picks the winner, source first if both are given, and without
// one '!' leaves the entry untouched.
char iSynchro_Direction(uint32_t action, SynchroFlags flags) {
  switch (action & (kTowardSource | kTowardDestination)) {
    case 0:
      return '=';
    case kTowardSource:
      return '<';
    case kTowardDestination:
      return '>';
    default:
      if (flags & SynchroFlag_PreferSource) return '>';
      if (flags & SynchroFlag_PreferDestination) return '<';
      return '!';
  }
}

// Copies or deletes one file entry the way its direction says.
Err iSynchro_ActOnFile(Synchro *s, const std::string &path, const std::string &name, Entry *entry,
                       char direction, bool *deleting) {
  // The side the sign points away from is the model: its file is copied over, and if it has none,
  // that absence is carried over as a delete.
  int from = direction == '>' ? kSource : kDestination;
  int to = 1 - from;
  *deleting = !entry->state[from].exists;
  Err error = Err_None;
  if (!*deleting) {
    FileState state{};
    error = copy_file(s, from, path, name, &state);
    // Records the target's state as it is after the copy, so the table holds what the next listing
    // is compared with.
    if (error == Err_None) entry->state[to] = state;
  } else if (entry->state[to].exists) {
    error = delete_file(s, to, path, name);
    if (error == Err_None) entry->state[to].exists = 0;
  }
  // On failure the entry keeps its action flags and both recorded states.
  if (error != Err_None) return error;
  entry->flags = 0;
  if (to == kDestination)
    iSynchro_Count(s, *deleting ? &SynchroCounters::deleted_on_destination
                                : &SynchroCounters::copied_to_destination);
  else
    iSynchro_Count(
        s, *deleting ? &SynchroCounters::deleted_on_source : &SynchroCounters::copied_to_source);
  return Err_None;
}

// Acts on the top folder's entries after the current one, until a
// subfolder is pushed, the folder is finished or a stop is asked for.
void iSynchro_ActOnEntries(Synchro *s) {
  // The folder is looked up by index on each pass, and the position is kept as a name in the
  // folder, so work can resume after subfolders have come and gone above it.
  size_t index = s->stack.size() - 1;
  while (!stop_requested(s)) {
    Folder &folder = s->stack[index];
    // Resumes at the first name after the last one handled: with current "b" and entries "a", "b",
    // "c" it continues at "c".
    auto it = folder.started ? folder.entries.upper_bound(folder.current) : folder.entries.begin();
    if (it == folder.entries.end()) {
      report(s, "Exiting \"%s\"", folder.path.c_str());
      // This destroys the folder that the local reference and iterator point into, so the function
      // must return at once.
      iSynchro_DropTop(s);
      return;
    }
    // The position is stored before acting, so a failed entry is passed over and a pushed
    // subfolder is not entered twice.
    folder.current = it->first;
    folder.started = true;
    Entry &entry = it->second;
    char direction = iSynchro_Direction(entry.flags, s->flags);
    // The winning side decides whether the name counts as a directory; '=' and '!' go by the
    // source.
    int shown_side = direction == '<' ? kDestination : kSource;
    if (entry.state[shown_side].is_directory) {
      if (s->flags & SynchroFlag_Recursive) {
        iSynchro_Push(s, it->first);
        return;
      }
      continue;
    }
    bool deleting = false;
    Err result = Err_None;
    if (direction == '<' || direction == '>') {
      result = iSynchro_ActOnFile(s, folder.path, it->first, &entry, direction, &deleting);
      // One failed file does not stop the folder, but the noted error makes the whole run end as
      // failed.
      if (result != Err_None) note_error(s, result);
    }
    report(s, "%s %c %s: %s %s%s %s -> %s", s->side[kSource].url->scheme, direction,
           s->side[kDestination].url->scheme, folder.path.c_str(), it->first.c_str(), "",
           deleting ? "DELETE" : "", Error_ToString(result));
  }
}

void iSynchro_Run(Synchro *s) {
  iSynchro_Push(s, "");
  while (!stop_requested(s) && !s->stack.empty()) {
    // Called on each pass because open_side returns at once for an open side and reconnects one
    // that was closed after a lost session.
    Err error = open_side(s, kSource);
    if (error == Err_None) error = open_side(s, kDestination);
    if (error != Err_None) {
      report(s, "* Connection failed: %s", Error_ToString(error));
      note_error(s, error);
      break;
    }
    Folder &top = s->stack.back();
    if (!top.processed) {
      error = iSynchro_ProcessFolder(s, &top);
      if (error != Err_None) {
        // A cancel is left out here because iSynchro_Worker notes it once the stack is unwound.
        // Any other failure gives up this folder alone, and the run goes on with those below it.
        if (error != Err_Cancel) note_error(s, error);
        iSynchro_DropTop(s);
        continue;
      }
    }
    iSynchro_ActOnEntries(s);
  }
}

int iSynchro_Worker(void *argument) {
  auto *s = static_cast<Synchro *>(argument);
  try {
    iSynchro_Run(s);
  } catch (const std::bad_alloc &) {
    // The exception must not leave the thread function; it becomes the run's error, and the
    // cleanup below still happens.
    note_error(s, Err_Memory);
  }
  while (!s->stack.empty()) iSynchro_DropTop(s);
  close_side(s, kSource);
  close_side(s, kDestination);
  // Has no effect if an earlier error was noted, so a failed copy followed by a stop still reports
  // the copy's error.
  if (stop_requested(s)) note_error(s, Err_Cancel);
  Err error = Err_None;
  {
    // The inner scope releases the lock before iSynchro_SetState takes it again; the mutex is not
    // recursive, so holding on to it would deadlock.
    std::lock_guard<std::mutex> hold(s->state_lock);
    error = static_cast<Err>(s->counters.error);
  }
  if (error == Err_None) {
    report(s, "############ Done...");
    iSynchro_SetState(s, SynchroState_Done);
  } else {
    iSynchro_SetState(s, SynchroState_Failed);
  }
  return error;
}

// Requires that the worker has ended and the sides are closed. It also serves Synchro_New for a
// partly built object, provided the specs were acquired.
void iSynchro_Free(Synchro *s) {
  for (Side &side : s->side) Memory_Delete(side.url);
  Config_Delete(s->master);
  release_specs();
  delete s;
}

}  // namespace

void report(Synchro *s, const char *format, ...) {
  // A null object is allowed: iSynchro_RemoteState reads its listing without one.
  if (s == nullptr || s->method == nullptr) return;
  char text[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Runs on whichever thread reports, the worker's or the caller's. The text lives in this stack
  // frame, so the method must copy what it wants to keep.
  s->method(s->user_data, text);
}

void note_error(Synchro *s, Err error) {
  std::lock_guard<std::mutex> hold(s->state_lock);
  if (s->counters.error == 0) s->counters.error = static_cast<uint32_t>(error);
}

// Reads the atomic without the lock, which makes it cheap enough to poll inside copy loops.
bool stop_requested(const Synchro *s) { return s->state.load() == SynchroState_StopRequested; }

}  // namespace fwsdk::synchro

using namespace fwsdk::synchro;

extern "C" {

FWSDK_API Err Synchro_New(const char *name, SynchroFlags flags, const char *source,
                          const char *destination, Synchro **synchro) {
  *synchro = nullptr;
  if (!iSynchro_ValidName(name) || source == nullptr || destination == nullptr) return Err_Invalid;
  if ((flags & (SynchroFlag_ToDestination | SynchroFlag_ToSource)) == 0) return Err_NotFound;
  auto *s = new (std::nothrow) Synchro;
  if (s == nullptr) return Err_Memory;
  Err error = acquire_specs();
  if (error != Err_None) {
    // A plain delete, since iSynchro_Free would release specs that were not acquired.
    delete s;
    return error;
  }
  s->flags = flags;
  const char *texts[2] = {source, destination};
  for (int side = kSource; side <= kDestination && error == Err_None; ++side) {
    error = URL_NewData(texts[side], &s->side[side].url);
    // An unsupported scheme is not refused here; open_side returns Err_Invalid for it when the run
    // starts.
    if (error == Err_None) s->side[side].kind = URL_GetProtocolType(s->side[side].url->scheme);
  }
  char folder[OS_TEXT_BUFFER_SIZE];
  char path[OS_TEXT_BUFFER_SIZE];
  std::string file_name = std::string(name) + ".sync";
  if (error == Err_None) error = Directory_GetSystem(SystemDirectory_Cache, folder);
  if (error == Err_None) error = File_CatDir(folder, file_name.c_str(), path);
  if (error == Err_None) {
    s->name = name;
    s->master_path = path;
    s->master = Config_New(master_spec());
    if (s->master == nullptr) error = Err_Memory;
  }
  if (error == Err_None) {
    error = Config_Read(s->master, path);
    // On the first run under this name there is no file yet, and the master table simply starts
    // empty.
    if (error == Err_NotFound) error = Err_None;
  }
  if (error != Err_None) {
    iSynchro_Free(s);
    return error;
  }
  *synchro = s;
  return Err_None;
}

FWSDK_API void Synchro_SetStatusMethod(Synchro *synchro, SynchroStatusMethod method,
                                       void *user_data) {
  // Set this while no worker runs, because report reads both fields without a lock.
  synchro->method = method;
  synchro->user_data = user_data;
}

FWSDK_API Err Synchro_Go(Synchro *synchro) {
  if (synchro->worker != nullptr && Thread_IsRunning(synchro->worker)) {
    report(synchro, "Go: Already running!");
    return Err_None;
  }
  // A finished worker's handle stays until the next start or the delete, and is freed here.
  if (synchro->worker != nullptr) Thread_Delete(synchro->worker);
  synchro->worker = nullptr;
  {
    std::lock_guard<std::mutex> hold(synchro->state_lock);
    // Counters and state are reset before the thread exists, since the worker checks the state at
    // once and adds to the counters.
    synchro->counters = {};
    synchro->state = SynchroState_Running;
  }
  report(synchro, "Go!");
  synchro->worker = Thread_New(iSynchro_Worker, synchro);
  if (synchro->worker == nullptr) {
    report(synchro, "Go failed.");
    std::lock_guard<std::mutex> hold(synchro->state_lock);
    // No worker exists to move the state on, so it would otherwise stay at running for good.
    synchro->state = SynchroState_Failed;
    return Err_Memory;
  }
  return Err_None;
}

FWSDK_API SynchroState Synchro_Status(Synchro *synchro, SynchroCounters *counters) {
  // Gives the worker a chance to run when a caller polls the status in a tight loop.
  Thread_Yield();
  std::lock_guard<std::mutex> hold(synchro->state_lock);
  if (counters != nullptr) *counters = synchro->counters;
  return synchro->state;
}

FWSDK_API void Synchro_Delete(Synchro *synchro) {
  if (synchro == nullptr) return;
  if (synchro->worker != nullptr) {
    // The worker must be gone before anything it uses is freed: it is
    // asked to stop, and sessions it may be blocked in are closed under it
    // until it ends.
    {
      std::lock_guard<std::mutex> hold(synchro->state_lock);
      // A worker that has already set its final state keeps it.
      if (synchro->state == SynchroState_Running) synchro->state = SynchroState_StopRequested;
    }
    // A wait of zero just tests for the exit. The interrupt is repeated each round because a
    // worker that was still connecting may have stored a new session since the last one.
    while (Thread_WaitExit(synchro->worker, 0) == Err_Timeout) {
      interrupt_sides(synchro);
      Thread_WaitExit(synchro->worker, kStopWaitMs);
    }
    Thread_Delete(synchro->worker);
  }
  while (!synchro->stack.empty()) {
    save_folder_table(synchro, &synchro->stack.back());
    synchro->stack.pop_back();
  }
  close_side(synchro, kSource);
  close_side(synchro, kDestination);
  // A master table without lines is not written, so no file is made for it.
  if (ConfigLine_First(synchro->master, nullptr) != nullptr)
    Config_Write(synchro->master, synchro->master_path.c_str());
  iSynchro_Free(synchro);
}

}  // extern "C"
