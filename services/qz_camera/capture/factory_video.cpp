/*
 * Wraps panoramas into numbered datagrams for a single UDP client and recognises that client's
 * request. Both directions share one frame: head, type, count, number, body length, body, a zeroed
 * checksum field and tail. A picture is cut into chunks, and each chunk goes out with its own
 * length and the picture's GPS time.
 */
#include "services/qz_camera/capture/factory_video.h"

#include <cmath>

#include "framework/util/clock.h"

namespace qz::camera {
namespace {

constexpr std::uint16_t kPort = 10003;
constexpr std::string_view kHead = "####";
constexpr std::string_view kTail = "$$";
// The frame around an empty body: head 4, type, count and number 3, length 2, checksum field 4,
// tail 2.
constexpr std::size_t kRequestBytes = 15;
constexpr std::uint8_t kRequestType = 0x00;
constexpr std::uint8_t kBusyType = 0x01;
constexpr std::uint8_t kPictureType = 0x10;
constexpr std::uint32_t kBusyCode = 1;
// The rest of the body adds 62 bytes and the frame 15, which keeps the length within its 16 bits
// and the datagram within the UDP limit.
constexpr std::size_t kChunkBytes = 60000;
constexpr std::size_t kUnusedPictureBytes = 48;
constexpr std::size_t kUnusedChecksumBytes = 4;

Bytes datagram(std::uint8_t type, std::size_t count, std::size_t number, ByteView body) {
  Bytes bytes;
  LittleEndianWriter(bytes)
      .bytes(bytes_of(kHead))
      .write<std::uint8_t>(type)
      .write<std::uint8_t>(count)
      .write<std::uint8_t>(number)
      .write<std::uint16_t>(body.size())
      .bytes(body)
      .zeros(kUnusedChecksumBytes)
      .bytes(bytes_of(kTail));
  return bytes;
}

bool is_request(ByteView bytes) {
  LittleEndianReader reader(bytes);
  const bool marked = chars_of(reader.bytes(kHead.size())) == kHead;
  const auto type = reader.read<std::uint8_t>();
  // Count and number may hold anything in a request.
  reader.skip(2);
  const auto body_length = reader.read<std::uint16_t>();
  return bytes.size() == kRequestBytes && marked && type == kRequestType && body_length == 0 &&
         chars_of(bytes).ends_with(kTail);
}

}  // namespace

SingleClientUdp::Options factory_video_port() {
  Bytes busy;
  LittleEndianWriter(busy).write<std::uint32_t>(kBusyCode);
  return {.name = "rk mpi ft udp0",
          .port = kPort,
          .send_buffer_bytes = kMaxPanoramaBytes,
          .is_request = is_request,
          .busy_answer = datagram(kBusyType, 1, 1, busy)};
}

std::vector<Bytes> factory_video_datagrams(ByteView picture, double time, int leap_seconds) {
  // GPS time runs ahead of UTC by the leap seconds and counts from its own epoch.
  const double gps_time = time + leap_seconds - kGpsEpochUnixSeconds;
  // Rounds up: 130000 bytes make chunks of 60000, 60000 and 10000, and an empty picture makes
  // none. At kMaxPanoramaBytes the count is 9, which fits its single byte.
  const std::size_t count = (picture.size() + kChunkBytes - 1) / kChunkBytes;
  std::vector<Bytes> datagrams;
  while (!picture.empty()) {
    const ByteView chunk = picture.first(std::min(picture.size(), kChunkBytes));
    picture = picture.subspan(chunk.size());
    Bytes body;
    LittleEndianWriter(body)
        .write<std::uint16_t>(chunk.size())
        .bytes(chunk)
        .write<std::int32_t>(static_cast<std::int32_t>(gps_time / kSecondsPerWeek))
        .write<double>(std::fmod(gps_time, kSecondsPerWeek))
        .zeros(kUnusedPictureBytes);
    datagrams.push_back(datagram(kPictureType, count, datagrams.size() + 1, body));
  }
  return datagrams;
}

}  // namespace qz::camera
