// Started programs: launched from a command line without a shell, polled,
// waited for and detached.
#include <fwsdk/OS.h>
#include <fwsdk/Thread.h>
#include <unistd.h>

#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/module_path.h"
#include "platform/paths.h"
#include "platform/process_spawn.h"

namespace {

// The child's environment: the non-empty texts of a NULL-ended array, or
// nullptr (the caller's environment) when there are none.
Err child_environment(const char *const *texts, std::vector<char *> *block) {
  block->clear();
  if (texts == nullptr) return Err_None;
  try {
    for (const char *const *text = texts; *text != nullptr; ++text)
      if ((*text)[0] != '\0') block->push_back(const_cast<char *>(*text));
    if (!block->empty()) block->push_back(nullptr);
  } catch (const std::bad_alloc &) {
    return Err_Memory;
  }
  return Err_None;
}

Err launch(const char *program, const char *command_line, const char *const *environment,
           Process *record) {
  std::string native;
  if (program != nullptr) {
    char path[OS_TEXT_BUFFER_SIZE];
    Err err = fwplat::sdk_to_native_path(program, path, sizeof path);
    if (err != Err_None) return err;
    native = path;
  }
  std::vector<char *> env;
  Err err = child_environment(environment, &env);
  if (err != Err_None) return err;
  std::vector<std::string> args = fwplat::split_command_line(command_line);
  if (args.empty()) {
    if (program == nullptr) return Err_Fail;  // nothing to start
    args.push_back(native);                   // the program is its own argument 0
  }
  pid_t pid = 0;
  if (fwplat::spawn_program(program != nullptr ? native.c_str() : nullptr, args,
                            env.empty() ? nullptr : env.data(), &pid) != 0)
    return Err_Fail;
  record->process_id = static_cast<uint32_t>(pid);
  return Err_None;
}

}  // namespace

extern "C" {

FWSDK_API Err Process_Launch(const char *program, const char *command_line,
                             const char *const *environment, Process **process) {
  if (process == nullptr) return Err_Invalid;
  *process = nullptr;
  auto *record = static_cast<Process *>(Memory_New(sizeof(Process)));
  if (record == nullptr) return Err_Memory;
  record->process_id = 0;
  record->exit_code = PROCESS_STILL_ACTIVE;
  record->ended = 0;
  Err err;
  try {
    err = launch(program, command_line, environment, record);
  } catch (const std::bad_alloc &) {
    err = Err_Memory;
  }
  if (err != Err_None) {
    Memory_Delete(record);
    return err;
  }
  *process = record;
  return Err_None;
}

FWSDK_API int Process_IsActive(Process *process) {
  if (process == nullptr || process->ended) return 0;
  int exit_code = PROCESS_STILL_ACTIVE;
  int state = fwplat::poll_child(static_cast<pid_t>(process->process_id), &exit_code);
  if (state == 1) return 1;
  // Ended, or its state cannot be read: either way no wait would ever end,
  // and the pid must not be polled again (it may be reused).
  process->exit_code = state == 0 ? exit_code : -1;
  process->ended = 1;
  return 0;
}

FWSDK_API Err Process_WaitTerminate(Process *process) {
  while (Process_IsActive(process)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return Err_None;
}

FWSDK_API void Process_Detach(Process *process) {
  if (process == nullptr) return;
  if (Process_IsActive(process))
    fwplat::reap_in_background(static_cast<pid_t>(process->process_id));
  Memory_Delete(process);
}

FWSDK_API uint32_t Process_GetCurrentID(void) { return static_cast<uint32_t>(::getpid()); }

FWSDK_API Err Process_GetPathname(char *pathname) {
  if (pathname == nullptr) return Err_Invalid;
  char native[OS_TEXT_BUFFER_SIZE];
  Err err = fwplat::module_file_path(WinOS_GetInstance(), native, sizeof native);
  if (err != Err_None) return err;
  return fwplat::native_to_sdk_path(native, pathname, OS_TEXT_BUFFER_SIZE);
}

}  // extern "C"
