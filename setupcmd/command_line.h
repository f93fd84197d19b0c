// The command line of setupcmd: option flags, up to four values of the last
// counted option, and the words left over (file patterns of the text modes or
// the arguments of a launched program).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace setupcmd {

// Exit code of a refused or failed command where the utility reports errors
// through its exit code.
constexpr int kExitFailure = 1;

// Each value holds at most this many characters; longer ones are refused.
constexpr std::size_t kMaxValueLength = 1023;

struct Options {
  bool unix_to_dos = false;         // -r
  bool ignore_case = false;         // -i
  bool prompt = false;              // -prompt
  bool value = false;               // -value
  bool password = false;            // -pwd
  bool at_line_start = false;       // -beg
  bool replace_line = false;        // -replaceline
  bool date = false;                // -date
  bool add_path = false;            // -addpath
  bool set_env = false;             // -setenv
  bool delete_path = false;         // -delpath
  bool add_reg_key = false;         // -addregkey
  bool add_reg_value = false;       // -addregvalue
  bool delete_reg_key = false;      // -delregkey
  bool delete_reg_value = false;    // -delregvalue
  bool broadcast_change = false;    // -broadcastchange
  bool change = false;              // -c
  bool is_pid_valid = false;        // -ispidvalid
  bool uppercase = false;           // -uppercase
  bool random_number = false;       // -randnum
  bool crypt = false;               // -crypt
  bool launch = false;              // -launch
  bool hide = false;                // -hide
  bool block = false;               // -block
  bool current_folder = false;      // -cwd
  bool short_name = false;          // -shortname
  bool forward_slash = false;       // -forwardslash
  bool short_path = false;          // -shortpath
  bool folder_permissions = false;  // -SetFolderPerm
  bool recursive = false;           // -recursive
  bool remove_folder = false;       // -removedir
  bool quiet = false;               // -quiet

  std::string values[4];          // values 1 to 4 of the last counted option
  std::size_t values_given = 0;   // how many of them the command line gave
  std::vector<std::string> rest;  // the words after the last value
  std::string program;            // the name this program was started by
};

// Parses argv. Unknown options are reported on standard output and skipped.
// Returns false (after printing why) when a value is longer than
// kMaxValueLength.
bool parse_command_line(int argc, char **argv, Options &options);

// Prints the usage text.
void print_usage(const Options &options);

// True for a variable name a batch "set NAME=value" line can carry: letters,
// digits and underscores, not starting with a digit.
bool is_variable_name(const std::string &name);

// True when the text holds a CR or LF.
bool has_line_end(const std::string &text);

}  // namespace setupcmd
