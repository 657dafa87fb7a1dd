#include "framework/util/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>

#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/text.h"
#include "framework/util/thread.h"

namespace qz {
namespace {

// A child starts clean: default signal handling, normal scheduling, no standard input.
std::optional<pid_t> spawn(const std::vector<std::string>& arguments, int output = STDOUT_FILENO) {
  if (arguments.empty()) return std::nullopt;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (output != STDOUT_FILENO) posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setschedpolicy(&attributes, SCHED_OTHER);
  posix_spawnattr_setflags(
      &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSCHEDULER);

  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error == 0) return pid;
  QZ_LOG_ERROR("cannot run %s: %s", argv[0], std::strerror(error));
  return std::nullopt;
}

int wait_for_exit(pid_t pid) {
  int status = 0;
  if (TEMP_FAILURE_RETRY(::waitpid(pid, &status, 0)) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The predicate gets the arguments as /proc gives them, each ended by a zero byte.
template <typename Predicate>
std::vector<pid_t> processes_where(Predicate matches) {
  namespace fs = std::filesystem;
  std::vector<pid_t> found;
  std::error_code error;
  for (fs::directory_iterator entry("/proc", error), end; entry != end; entry.increment(error)) {
    const auto pid = parse_number<pid_t>(entry->path().filename().native());
    if (!pid) continue;
    const auto command_line = read_file(entry->path() / "cmdline");
    if (command_line && !command_line->empty() && matches(*command_line)) found.push_back(*pid);
  }
  return found;
}

}  // namespace

ProgramResult run_program(const std::vector<std::string>& arguments) {
  const auto pid = spawn(arguments);
  return {.exit_code = pid ? wait_for_exit(*pid) : -1};
}

ProgramResult run_program_for_output(const std::vector<std::string>& arguments) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {};
  const UniqueFd reading(ends[0]);
  UniqueFd writing(ends[1]);
  const auto pid = spawn(arguments, writing.get());
  if (!pid) return {};
  writing.reset();
  std::string output = read_all(reading.get()).value_or("");
  return {.exit_code = wait_for_exit(*pid), .output = std::move(output)};
}

bool start_program(const std::vector<std::string>& arguments) {
  const auto pid = spawn(arguments);
  if (pid) start_detached_thread("reaper", [pid] { wait_for_exit(*pid); });
  return pid.has_value();
}

std::vector<pid_t> find_processes(std::string_view name) {
  return processes_where([name](const std::string& command_line) {
    return split(split(command_line, '\0').front(), '/').back() == name;
  });
}

std::vector<pid_t> find_processes_by_command_line(std::string_view text) {
  return processes_where([text](std::string command_line) {
    std::replace(command_line.begin(), command_line.end(), '\0', ' ');
    return command_line.find(text) != std::string::npos;
  });
}

bool is_process_exist(std::string_view text) {
  return !find_processes_by_command_line(text).empty();
}

int qz_platform_kill_pid_by_name(std::string_view name) {
  const std::vector<pid_t> found = find_processes(name);
  for (const pid_t pid : found) ::kill(pid, SIGKILL);
  return static_cast<int>(found.size());
}

}  // namespace qz
