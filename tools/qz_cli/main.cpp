// qz_cli: the device's debug console, on the terminal it was started from. "sys exit" leaves it,
// and so does the end of its input; the terminal is put back either way.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "framework/log/log.h"
#include "tools/qz_cli/commands.h"
#include "tools/qz_cli/engine.h"
#include "tools/qz_cli/output.h"

namespace {

using namespace qz::cli;

void ignore_signal(int) {}

void onOutputChar(QzPlatformCli*, char c) { cli_write({&c, 1}); }

void onCommand(QzPlatformCli*, QzPlatformCliCommand* command) {
  char* tokens = qzPlatformCliTokenizeArgs(command->args);
  const char* first = qzPlatformCliGetToken(tokens, 1);
  cli_print("command unsupported: %s\r\n", first ? first : "");
  for (int i = 0; const char* token = qzPlatformCliGetToken(tokens, i + 1); ++i) {
    cli_print("Arg[%d] = %s\r\n", i, token);
  }
}

// Raw input without echo for as long as it lives.
class RawTerminal {
 public:
  RawTerminal() {
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    changed_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0;
  }
  ~RawTerminal() {
    if (!changed_) return;
    termios now{};
    if (::tcgetattr(STDIN_FILENO, &now) != 0) now = saved_;
    now.c_lflag |= saved_.c_lflag & (ICANON | ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &now);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

 private:
  termios saved_{};
  bool changed_ = false;
};

}  // namespace

int main() {
  qz::qz_platform_log_init("qz_cli");
  struct sigaction quiet {};
  quiet.sa_handler = ignore_signal;
  for (const int signal : {SIGINT, SIGTSTP, SIGTERM}) ::sigaction(signal, &quiet, nullptr);
  const RawTerminal terminal;
  if (!qz::qz_platform_sal_ns_init_proxy(console().proxy)) {
    cli_print("Zarpo Command Engine init Fail!\r\n");
  }

  QzPlatformCli* cli = qzPlatformCliNewDefault();
  if (!cli) return EXIT_FAILURE;
  cli->putChar = onOutputChar;
  cli->fallback = onCommand;
  bind_product_commands(cli);
  cli_print("Zarpo Command Engine v1.0.0, type help for Usage Guide\r\n");
  cli_print("The commands shown depend on your user; sys exit leaves.\r\n");
  qzPlatformCliProcess(cli);

  while (!console().exit) {
    char c = 0;
    const ssize_t got = ::read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      cli_print("\r\nExit ZarpoCli\r\n");
      break;
    }
    qzPlatformCliReceiveChar(cli, c);
    qzPlatformCliProcess(cli);
  }
  qzPlatformCliFree(cli);
  return 0;
}
