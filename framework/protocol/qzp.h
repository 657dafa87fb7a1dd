#pragma once

// The two framing layers of the receiver command protocol (docs/framing.md).

#include <cstddef>
#include <cstdint>
#include <functional>

#include "framework/protocol/frame_scanner.h"
#include "framework/util/bytes.h"

namespace qz {

inline constexpr std::size_t kQzpMaxTransferPayloadBytes = 250;
inline constexpr std::size_t kQzpMaxBusinessPayloadBytes = 65280;

struct qzp_transfer_frame {
  std::uint8_t channel = 0;
  std::uint8_t sequence = 0;
  ByteView payload;
};

struct qzp_business_packet {
  std::uint8_t type = 0;
  std::uint32_t serial = 0;
  ByteView payload;
};

// Appends the packet to `out`. False, with a log line, for an empty or overlong payload.
[[nodiscard]] bool qz_business_protocol_data_packet(const qzp_business_packet& packet, Bytes& out);

// Appends the data to `out` as transfer frames, each of which takes and advances `sequence`. False,
// with a log line, when there is no data.
[[nodiscard]] bool qz_transfer_protocol_data_packet(ByteView data, std::uint8_t channel,
                                                    std::uint8_t& sequence, Bytes& out);

struct QzpTransferFormat {
  static Probe probe(ByteView bytes);
  static qzp_transfer_frame decode(ByteView frame);
};

// Turns one client's byte stream into business packets. One thread at a time.
class QzpDecoder {
 public:
  // The packet's payload is valid only during the call.
  using Sink = std::function<void(const qzp_business_packet&)>;

  // Takes bytes of the stream, cut anywhere.
  void qzp_parser_decode(ByteView bytes, const Sink& sink);

  // Takes the payload of one transfer frame.
  void qzp_parser_business(ByteView payload, const Sink& sink);

 private:
  FrameScanner<QzpTransferFormat> transfer_;
  Bytes business_;
};

}  // namespace qz
