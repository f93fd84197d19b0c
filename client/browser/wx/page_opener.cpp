/*
 * Spawns xdg-open for a page or path, and installs that function together with ShellOpenFile as
 * the browser services the program uses.
 */
#include "browser/wx/page_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "browser/browser_drivers.h"
#include "explorer/shell_file_ops.h"

extern char **environ;

bool OpenWithDesktop(const std::string &url_or_path) {
  if (url_or_path.empty()) return false;
  const char *argv[] = {"xdg-open", url_or_path.c_str(), nullptr};
  pid_t pid = -1;
  if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
    return false;
  // The opener ends on its own; it is reaped without holding anything up.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  // True says only that the process started: its exit status is dropped, so a page xdg-open then
  // fails to show still counts as opened.
  return true;
}

void InstallProgramBrowserServices() {
  fwc::BrowserServices services;
  services.open_page = OpenWithDesktop;
  services.open_file = [](const std::string &path, std::function<void(int)> failed) {
    return fwc::ShellOpenFile(path, std::move(failed));
  };
  fwc::SetBrowserServices(std::move(services));
}
