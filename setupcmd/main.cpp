// setupcmd: one set-up job per run, chosen from the command line.
#include <cstdio>
#include <cstdlib>

#include "commands.h"

namespace setupcmd {

namespace {

// Runs the first command whose option was given; where the command's
// required value is missing the usage is printed instead.
int dispatch(const Options &o) {
  const std::string *v = o.values;
  // Showing the usage gives 0, so a missing value does not make the run fail.
  auto usage = [&o] {
    print_usage(o);
    return 0;
  };
  auto needs = [&](bool present, int (*command)(const Options &)) {
    return present ? command(o) : usage();
  };
  // The order of these tests is the precedence: with several options given, the first match runs
  // and the others are ignored.
  if (o.folder_permissions) return needs(!v[0].empty(), set_folder_permissions);
  if (o.short_path) return needs(!v[0].empty(), print_short_path);
  // Counts values instead of testing for text, so an empty folder name reaches remove_folder,
  // which refuses it with a message.
  if (o.remove_folder) return needs(o.values_given >= 1, remove_folder);
  if (o.current_folder) return print_current_folder(o);
  if (o.launch) return needs(!v[0].empty(), launch_file);
  // An empty text is a valid value to encrypt, so it is enough that one was given.
  if (o.crypt) return needs(o.values_given >= 1, print_crypt);
  if (o.random_number) return print_random_number(o);
  if (o.broadcast_change) return 0;  // no settings broadcast exists here
  if (o.date) return needs(!v[0].empty(), print_date);
  if (o.uppercase) return needs(!v[0].empty(), print_uppercase);
  // Both "0" and text without a leading number convert to 0 and lead to the usage.
  if (o.is_pid_valid) return needs(std::atol(v[0].c_str()) != 0, check_process);
  if (o.set_env) return needs(!v[0].empty(), set_environment_variable);
  if (o.add_path) return needs(!v[0].empty(), add_to_path);
  if (o.delete_path) return needs(!v[0].empty(), delete_from_path);
  // The registry commands need both the root name and the subkey.
  bool key_given = !v[0].empty() && !v[1].empty();
  if (o.add_reg_key) return needs(key_given, add_registry_key);
  if (o.add_reg_value) return needs(key_given, add_registry_value);
  if (o.delete_reg_key) return needs(key_given, delete_registry_key);
  if (o.delete_reg_value) return needs(key_given, delete_registry_value);
  if (o.prompt) return needs(!v[0].empty() && !v[1].empty() && !v[2].empty(), prompt_for_input);
  bool value_complete = !v[0].empty() && !v[1].empty() && !v[2].empty();
  // Text files are the fallback when no other command matched: value needs all three of its
  // strings, and at least one file must be named.
  if ((!o.value || value_complete) && !o.rest.empty()) return process_text_files(o);
  return usage();
}

}  // namespace

}  // namespace setupcmd

// The command's result becomes the exit status, including that of a program launched with block.
int main(int argc, char **argv) {
  setupcmd::Options options;
  int result = setupcmd::parse_command_line(argc, argv, options) ? setupcmd::dispatch(options)
                                                                 : setupcmd::kExitFailure;
  std::fflush(stdout);
  return result;
}
