// -launch and -ispidvalid.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "registry_commands.h"

// Starts a program, or a document through the program associated with its extension, and tests
// whether a process ID is in use. For a launch, build_command picks the executable and the leading
// argument words, the caller's arguments are appended, and start spawns the result in the file's
// own folder. With block set, the exit status of the child becomes the result of launch_file.
extern char **environ;

namespace setupcmd {

namespace {

bool is_executable_file(const std::string &path) {
  struct stat st;
  // The regular-file test matters because folders usually carry execute permission too.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A name without '/' is looked for along PATH, as posix_spawnp does.
bool found_on_path(const std::string &name) {
  const char *path = std::getenv("PATH");
  if (path == nullptr || *path == '\0') return false;
  std::string list = path;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = list.find(':', start);
    // The last entry has no ':' after it, so npos takes the rest of the list; "/bin::/opt" yields
    // "/bin", "" and "/opt".
    std::string folder = list.substr(start, end == std::string::npos ? end : end - start);
    if (folder.empty()) folder.push_back('.');  // an empty entry is the current folder
    folder += '/';
    folder += name;
    if (is_executable_file(folder)) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

// The child changes to the file's folder before it executes, so a relative "tools/run" would be
// looked for inside tools. If the current folder cannot be read, the path is returned unchanged.
std::string absolute(const std::string &path) {
  if (!path.empty() && path[0] == '/') return path;
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return path;
  return std::string(buffer) + "/" + path;
}

// The program and the arguments that start it, before the caller's ones.
bool build_command(const std::string &file, std::string &program, std::vector<std::string> &words) {
  bool has_folder = file.find('/') != std::string::npos;
  if (has_folder ? is_executable_file(file) : found_on_path(file)) {
    // A bare name stays bare so that posix_spawnp searches PATH for it; working_folder is then
    // empty, so relative PATH entries still resolve from the current folder.
    program = has_folder ? absolute(file) : file;
    words = {file};
    return true;
  }
  struct stat st;
  // Only an existing file is tried as a document; its extension then selects the program.
  if (::stat(file.c_str(), &st) != 0) return false;
  if (!associated_program(file, program)) return false;
  words = {program, absolute(file)};
  return true;
}

// The file's folder, else the current one (an empty result).
std::string working_folder(const std::string &file) {
  std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return std::string();
  // For "/run" the part before the slash is empty, so the root is named explicitly.
  return slash == 0 ? "/" : file.substr(0, slash);
}

// Starts the command; with block waits for it and gives its exit status.
bool start(const std::string &program, const std::vector<std::string> &words,
           const std::string &folder, const Options &options, int &status) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.hide) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // Runs in the child only, so the folder of this process stays unchanged.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char *> argv;
  // The pointers refer into words, which must stay unmodified until the spawn returns.
  for (const std::string &word : words) argv.push_back(const_cast<char *>(word.c_str()));
  argv.push_back(nullptr);
  // Pending output is written first, so it appears ahead of anything the child prints.
  std::fflush(stdout);
  pid_t pid;
  int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself and does not report through errno.
  if (rc != 0) return false;
  status = 0;
  if (!options.block) return true;
  int wait_status;
  while (::waitpid(pid, &wait_status, 0) < 0) {
    // An interrupted wait is repeated. After any other failure the launch still counts as
    // successful, with status 0.
    if (errno != EINTR) return true;
  }
  // An exit code of 3 gives 3, while death by signal 9 gives 128 + 9 = 137, as shells report it.
  if (WIFEXITED(wait_status))
    status = WEXITSTATUS(wait_status);
  else if (WIFSIGNALED(wait_status))
    status = 128 + WTERMSIG(wait_status);
  return true;
}

}  // namespace

int launch_file(const Options &options) {
  const std::string &file = options.values[0];
  std::string program;
  std::vector<std::string> words;
  int status = 0;
  bool ok = build_command(file, program, words);
  if (ok) {
    words.insert(words.end(), options.rest.begin(), options.rest.end());
    ok = start(program, words, working_folder(file), options, status);
  }
  if (!ok) {
    std::printf("%s launched unsuccessfully.\n", file.c_str());
    return kExitFailure;
  }
  std::printf("%s launched successfully.\n", file.c_str());
  return status;
}

int check_process(const Options &options) {
  errno = 0;
  char *end = nullptr;
  long id = std::strtol(options.values[0].c_str(), &end, 10);
  // Zero and negative IDs are excluded because kill would address process groups with them; the
  // upper bound keeps the cast to pid_t exact.
  bool valid_number = errno == 0 && end != options.values[0].c_str() && id > 0 && id <= INT_MAX;
  // Signal 0 delivers nothing and only checks the target. EPERM means that the process exists but
  // may not be signalled.
  bool alive = valid_number && (::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM);
  std::printf(alive ? "yes\n" : "no\n");
  // main returns this as the exit status, so 1 means running and 0 means not running.
  return alive ? 1 : 0;
}

}  // namespace setupcmd
