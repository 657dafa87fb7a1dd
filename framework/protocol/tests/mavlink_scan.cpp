// Reads a byte stream on standard input and prints the id and the payload, in hex, of every frame
// of the app link's dialect that it holds, one line each.

#include <cstdio>

#include "framework/protocol/mavlink.h"
#include "framework/protocol/mavlink_dialect.h"

int main() {
  qz::MavlinkDecoder decoder{qz::MavlinkFormat{qz::mavlink_message_crcs}};
  qz::Bytes chunk(4096);
  while (const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), stdin)) {
    decoder.feed(qz::ByteView(chunk).first(got), [](const qz::MavlinkMessage& message) {
      std::printf("%u ", message.id);
      for (const std::uint8_t byte : message.payload()) std::printf("%02x", byte);
      std::printf("\n");
    });
  }
}
