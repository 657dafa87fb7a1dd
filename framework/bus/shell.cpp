/*
 * Answers a shell command by reading its number from the start of the payload and then either
 * writing the requested value into the reply or changing the level of one log module.
 */
#include "framework/bus/shell.h"

#include "framework/log/log.h"
#include "framework/util/text.h"

namespace qz {

Reply answer_shell_command(ByteView payload, std::uint64_t max_threads) {
  const auto command = record_from<ShellCommand>(payload);
  if (!command) return {};

  Reply reply{.status = true};
  if (command == ShellCommand::kLogLevelGet) {
    LittleEndianWriter(reply.data).write<LogLevel>(log_level_get());
  } else if (command == ShellCommand::kThreadCountGet) {
    LittleEndianWriter(reply.data).write<std::uint64_t>(max_threads);
  } else if (command == ShellCommand::kLogLevelSet) {
    // The command alone was enough until here; a payload from which the whole record cannot be
    // read gets a default Reply.
    const auto request = record_from<SH_Command_T>(payload);
    if (!request) return {};
    const std::string module(text_of(request->module));
    if (!log_level_set(module, static_cast<LogLevel>(request->level))) {
      QZ_LOG_WARN("cannot set level %u of log module %s", request->level, module.c_str());
    }
  }
  return reply;
}

}  // namespace qz
