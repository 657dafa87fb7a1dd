/*
 * Plays the device's side of a serial line over a pseudo-terminal, with a symbolic link as the
 * node that programs open. Reads and writes first go through one poll helper on the non-blocking
 * master, whose hang-up flag tells whether a program holds the other end.
 */
#include "sim/devices/common/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>

#include <filesystem>
#include <thread>

#include "framework/util/files.h"

namespace sim {

using namespace std::chrono_literals;

PseudoTerminal::PseudoTerminal(const std::string& node)
    : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
  char slave[64];
  termios settings{};
  // unlockpt must succeed before the other end can be opened below.
  if (!master_ || ::unlockpt(master_.get()) != 0 ||
      ::ptsname_r(master_.get(), slave, sizeof slave) != 0 ||
      ::tcgetattr(master_.get(), &settings) != 0) {
    throw std::system_error(errno, std::generic_category(), "no pseudo-terminal for " + node);
  }
  ::cfmakeraw(&settings);
  ::tcsetattr(master_.get(), TCSANOW, &settings);

  // The master reports a hang-up only once the other end has been open.
  qz::open_file(slave, O_RDWR | O_NOCTTY);
  // A link left by an earlier run would make create_symlink throw.
  std::filesystem::remove(node);
  std::filesystem::create_symlink(slave, node);
}

bool PseudoTerminal::write(qz::ByteView bytes, std::chrono::milliseconds patience) {
  while (!bytes.empty()) {
    // A timeout gives 0 and a closed node sets POLLHUP, so either ends the write, perhaps with
    // part of the bytes already out.
    if (poll(POLLOUT, patience) != POLLOUT) return false;
    const ssize_t count = ::write(master_.get(), bytes.data(), bytes.size());
    if (count < 0 && errno != EAGAIN) return false;
    bytes = bytes.subspan(std::max<ssize_t>(count, 0));
  }
  return true;
}

qz::Bytes PseudoTerminal::read(std::chrono::milliseconds timeout) {
  const short events = poll(POLLIN, timeout);
  // After a hang-up poll returns at once, so without this pause a reading loop would spin.
  if (events == POLLHUP) std::this_thread::sleep_for(std::min(timeout, 10ms));
  if (!(events & POLLIN)) return {};

  qz::Bytes bytes(4096);
  bytes.resize(std::max<ssize_t>(::read(master_.get(), bytes.data(), bytes.size()), 0));
  return bytes;
}

// poll reports POLLHUP even when no events are asked for.
bool PseudoTerminal::attached() const { return !(poll(0, 0ms) & POLLHUP); }

int PseudoTerminal::baud() const {
  constexpr std::pair<speed_t, int> kRates[] = {
      {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
      {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
  // The master sees the settings that the program made on its own end.
  termios settings{};
  ::tcgetattr(master_.get(), &settings);
  for (const auto& [code, rate] : kRates) {
    if (code == ::cfgetospeed(&settings)) return rate;
  }
  return 0;
}

short PseudoTerminal::poll(short events, std::chrono::milliseconds timeout) const {
  pollfd watched{.fd = master_.get(), .events = events};
  ::poll(&watched, 1, static_cast<int>(timeout.count()));
  return watched.revents;
}

}  // namespace sim
