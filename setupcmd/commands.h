// The commands of setupcmd. Each returns the program's exit code.
#pragma once

#include "command_line.h"

namespace setupcmd {

// Folders (folders.cpp).
int set_folder_permissions(const Options &options);
int print_short_path(const Options &options);
int remove_folder(const Options &options);
int print_current_folder(const Options &options);

// Processes (launch.cpp).
int launch_file(const Options &options);
int check_process(const Options &options);

// Values (crypt.cpp, date.cpp).
int print_crypt(const Options &options);
int print_random_number(const Options &options);
int print_date(const Options &options);
int print_uppercase(const Options &options);

// Registry and system environment (registry_commands.cpp).
int set_environment_variable(const Options &options);
int add_to_path(const Options &options);
int delete_from_path(const Options &options);
int add_registry_key(const Options &options);
int add_registry_value(const Options &options);
int delete_registry_key(const Options &options);
int delete_registry_value(const Options &options);

// Input (prompt.cpp).
int prompt_for_input(const Options &options);

// Text files (text_modes.cpp).
int process_text_files(const Options &options);

}  // namespace setupcmd
