#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/util/bytes.h"

struct pcap;

namespace hld {

struct CapturedPacket {
  std::chrono::microseconds time{};  // since 1970
  std::uint32_t wire_length = 0;
  qz::ByteView frame;  // from the Ethernet header on; valid during the call only
};

// Ethernet frames from an interface or from a PCAP file. Belongs to one thread.
//
// The decoder listens this way too, not on a UDP socket: the system limits a socket's buffer to a
// few hundredths of a second of the lidar's data, while a capture's holds seconds.
class PacketSource {
 public:
  using Handler = std::function<void(const CapturedPacket&)>;

  static std::optional<PacketSource> open_live(const std::string& interface);
  static std::optional<PacketSource> open_file(const std::string& path);

  enum class FilterResult { kOk, kCompileFailed, kSetFailed };
  [[nodiscard]] FilterResult set_filter(const std::string& expression);

  // Hands over what has arrived, waiting up to 100 ms for it. False at the end of the file, and
  // when the source has failed.
  bool dispatch(const Handler& handler);

 private:
  explicit PacketSource(pcap* handle);

  std::unique_ptr<pcap, void (*)(pcap*)> handle_;
};

// Nothing unless the frame is a whole IPv4 UDP datagram.
std::optional<qz::ByteView> udp_payload(qz::ByteView frame);

}  // namespace hld
