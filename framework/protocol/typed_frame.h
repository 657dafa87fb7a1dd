#pragma once

// The typed frame of the pipe pair between qz_ux and qz_nav (docs/framing.md).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

#include "framework/protocol/frame_scanner.h"
#include "framework/util/bytes.h"

namespace qz {

// A whole frame then fits into one atomic write to a pipe.
inline constexpr std::size_t kTypedMaxPayloadBytes = 4064;

struct custom_proto_frame {
  std::uint16_t type = 0;
  ByteView payload;
};

// Replaces the contents of `out`. False, with a log line, when the payload is too long.
[[nodiscard]] bool custom_proto__encode_data(std::uint16_t type, ByteView payload, Bytes& out);

struct TypedFormat {
  static Probe probe(ByteView bytes);
  static custom_proto_frame decode(ByteView frame);
};

// The receiving end of one stream with its handlers. One thread at a time.
struct TypedDecoder {
  using Handler = std::function<void(std::uint16_t type, ByteView payload)>;

  FrameScanner<TypedFormat> scanner;
  std::map<std::uint16_t, Handler> handlers;
};

// False for an empty handler or a type that has one already.
bool custom_proto__register_handler(TypedDecoder& decoder, std::uint16_t type,
                                    TypedDecoder::Handler handler);

// Calls the handler of every frame that the bytes complete. Frames without one are dropped.
void custom_proto__decode_data(TypedDecoder& decoder, ByteView bytes);

}  // namespace qz
