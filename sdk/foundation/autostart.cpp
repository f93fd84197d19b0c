// The autostart entry of the running program in the start-up folder.
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Registry.h>
#include <fwsdk/Startup.h>
#include <fwsdk/Thread.h>

#include <string>

namespace {

constexpr char kEntrySuffix[] = "- Autostart.desktop";
constexpr char kDescriptionSuffix[] = " - Autostart";
// One argument word, "/hidden", after the program.
constexpr char kArguments[] = " /hidden";

// The SDK path of the entry. The start-up folder is kept in native form, so
// it is turned into an SDK path before the file name is joined to it.
Err iStartup_EntryPath(char *path) {
  char folder[OS_TEXT_BUFFER_SIZE];
  Err result = Directory_GetSystem(SystemDirectory_Startup, folder);
  if (result == Err_None) result = WinOSFile_DOSNameToFileName(folder, folder);
  if (result != Err_None) return result;
  std::string name = std::string(OS_GetApplicationName()) + kEntrySuffix;
  return File_CatDir(folder, name.c_str(), path);
}

}  // namespace

extern "C" {

FWSDK_API Err Startup_InstallSelf(void) {
  char path[OS_TEXT_BUFFER_SIZE];
  Err result = iStartup_EntryPath(path);
  if (result != Err_None) return result;
  char program[OS_TEXT_BUFFER_SIZE];
  result = Process_GetPathname(program);
  if (result != Err_None) return result;
  std::string description = std::string(OS_GetApplicationName()) + kDescriptionSuffix;
  return WinOSShortcut_Create(program, kArguments, path, description.c_str(), nullptr, -1);
}

FWSDK_API Err Startup_UninstallSelf(void) {
  char path[OS_TEXT_BUFFER_SIZE];
  Err result = iStartup_EntryPath(path);
  if (result != Err_None) return result;
  return File_Unlink(path);
}

}  // extern "C"
