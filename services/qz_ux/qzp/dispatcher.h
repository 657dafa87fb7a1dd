#pragma once

// Hands the commands of a business packet to the parsers of their groups.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "framework/protocol/qzp.h"
#include "framework/util/bytes.h"

namespace qz::ux::qzp {

// A packet carries at most this many commands.
inline constexpr std::size_t kMaxCommands = 10;

// The request that a group parser carries out.
struct Request {
  int io = 0;  // where its answers go
  int channel = 0;
  std::uint8_t type = 0;
  std::uint32_t serial = 0;
  std::uint16_t group = 0;
};

// Carries out the command that begins at its header block and runs to the end of the payload, and
// sends its answers. Gives the bytes it took, or nothing when the command is malformed.
using GroupParser = std::function<std::optional<std::size_t>(ByteView command, const Request&)>;

// The table of command groups. Filled before the first packet, then used by one thread.
class Dispatcher {
 public:
  void add(std::uint16_t group, GroupParser parser) { parsers_[group] = std::move(parser); }

  // A group whose commands are counted and whose rest of the payload is passed over unread.
  void pass_over(std::uint16_t group) { passed_over_.insert(group); }

  // Carries out the commands of the packet in order. False, logged, at the first malformed one;
  // those before it stay carried out.
  bool qzp_cmd_parse(const qzp_business_packet& packet, int io, int channel) const;

 private:
  std::map<std::uint16_t, GroupParser> parsers_;
  std::set<std::uint16_t> passed_over_;
};

}  // namespace qz::ux::qzp
