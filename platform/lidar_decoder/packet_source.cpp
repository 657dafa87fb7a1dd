/*
 * Captures Ethernet frames through libpcap, live or from a file, and cuts the UDP payload out of
 * them. A source is opened, given a filter and then drained by repeated dispatch calls, in which
 * libpcap passes each packet to forward and forward calls the Handler. udp_payload returns a view
 * into the captured bytes, so the payload lasts no longer than the frame.
 */
#include "platform/lidar_decoder/packet_source.h"

#include <net/ethernet.h>
#include <netinet/in.h>
#include <pcap/pcap.h>
#include <poll.h>

namespace hld {
namespace {

constexpr int kSnapshotBytes = 65535;
constexpr int kBufferBytes = 32 << 20;
// The longest that the kernel collects packets before it shows them. Each batch takes one block of
// the buffer, which so lasts for some three seconds.
constexpr int kBatchTimeMs = 25;
constexpr int kWaitMs = 100;
// Bounds one call, so that the replay of a long file returns to its caller now and then, which can
// check for a stop.
constexpr int kPacketsPerDispatch = 1000;

void forward(u_char* handler, const pcap_pkthdr* header, const u_char* data) {
  const auto time =
      std::chrono::seconds(header->ts.tv_sec) + std::chrono::microseconds(header->ts.tv_usec);
  (*reinterpret_cast<const PacketSource::Handler*>(handler))(
      {time, header->len, {data, header->caplen}});
}

}  // namespace

PacketSource::PacketSource(pcap* handle) : handle_(handle, pcap_close) {}

std::optional<PacketSource> PacketSource::open_live(const std::string& interface) {
  char error[PCAP_ERRBUF_SIZE];
  pcap* handle = pcap_create(interface.c_str(), error);
  if (handle == nullptr) return std::nullopt;
  // Owns the handle from here on, so the failing return below closes it.
  PacketSource source(handle);
  // libpcap accepts these settings only before activation.
  pcap_set_snaplen(handle, kSnapshotBytes);
  pcap_set_promisc(handle, 1);
  pcap_set_timeout(handle, kBatchTimeMs);
  pcap_set_buffer_size(handle, kBufferBytes);
  // A positive result of pcap_activate is a warning and leaves the handle usable. Non-blocking
  // mode leaves the waiting to the poll in dispatch.
  if (pcap_activate(handle) < 0 || pcap_setnonblock(handle, 1, error) != 0) return std::nullopt;
  return source;
}

std::optional<PacketSource> PacketSource::open_file(const std::string& path) {
  char error[PCAP_ERRBUF_SIZE];
  pcap* handle = pcap_open_offline(path.c_str(), error);
  return handle ? std::optional(PacketSource(handle)) : std::nullopt;
}

PacketSource::FilterResult PacketSource::set_filter(const std::string& expression) {
  bpf_program program{};
  if (pcap_compile(handle_.get(), &program, expression.c_str(), 0, 0) != 0) {
    return FilterResult::kCompileFailed;
  }
  const bool set = pcap_setfilter(handle_.get(), &program) == 0;
  pcap_freecode(&program);
  return set ? FilterResult::kOk : FilterResult::kSetFailed;
}

bool PacketSource::dispatch(const Handler& handler) {
  auto* const user = reinterpret_cast<u_char*>(const_cast<Handler*>(&handler));
  const int count = pcap_dispatch(handle_.get(), kPacketsPerDispatch, forward, user);
  // For a file, 0 means the end. For a live source it means that nothing has arrived, so this call
  // waits and leaves new packets to the next one.
  if (count != 0 || pcap_file(handle_.get()) != nullptr) return count > 0;
  pollfd readable{.fd = pcap_get_selectable_fd(handle_.get()), .events = POLLIN};
  ::poll(&readable, 1, kWaitMs);
  return true;
}

std::optional<qz::ByteView> udp_payload(qz::ByteView frame) {
  constexpr std::size_t kIpProtocolOffset = 9;
  constexpr std::size_t kShortestIpHeader = 20;
  constexpr std::size_t kUdpHeaderBytes = 8;

  qz::BigEndianReader reader(frame);
  reader.skip(2 * ETHER_ADDR_LEN);
  if (reader.read<std::uint16_t>() != ETHERTYPE_IP || reader.rest().size() < kShortestIpHeader ||
      reader.rest()[kIpProtocolOffset] != IPPROTO_UDP) {
    return std::nullopt;
  }
  // The header's length in 32-bit words: 5 gives 20 bytes, 6 gives 24 with options.
  const std::size_t ip_header_words = reader.rest()[0] & 0x0f;
  reader.skip(ip_header_words * sizeof(std::uint32_t));
  reader.skip(2 * sizeof(in_port_t));
  const std::size_t udp_length = reader.read<std::uint16_t>();
  reader.skip(sizeof(std::uint16_t));
  // The UDP length includes its own header: 596 - 8 = 588. Padding after the datagram stays out.
  const qz::ByteView payload = reader.bytes(udp_length - kUdpHeaderBytes);
  return reader.ok() ? std::optional(payload) : std::nullopt;
}

}  // namespace hld
