#pragma once

// Other programs. They are found on the PATH and get their arguments as they are: no shell is
// involved. They inherit none of our descriptors but standard output and error.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace qz {

struct ProgramResult {
  int exit_code = -1;  // -1: it could not be started, or a signal ended it
  std::string output;  // only from run_program_for_output

  bool ok() const { return exit_code == 0; }
};

// Runs the program to its end: run_program({"umount", "/tfcard"}).ok().
ProgramResult run_program(const std::vector<std::string>& arguments);

// The same, and collects its standard output. Not for programs that leave a daemon behind.
ProgramResult run_program_for_output(const std::vector<std::string>& arguments);

// Starts the program and does not wait for it. False when it could not be started.
bool start_program(const std::vector<std::string>& arguments);

// The processes whose program, the last component of their first argument, has this name.
std::vector<pid_t> find_processes(std::string_view name);

// The processes whose command line, its arguments joined by spaces, contains the text.
std::vector<pid_t> find_processes_by_command_line(std::string_view text);
bool is_process_exist(std::string_view text);

// Sends SIGKILL to what find_processes gives and returns their number.
int qz_platform_kill_pid_by_name(std::string_view name);

}  // namespace qz
