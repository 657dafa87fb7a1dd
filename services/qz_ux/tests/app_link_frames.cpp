// Writes one frame of every message of the app link to standard output, its payload all ones.

#include <cstdio>

#include "framework/protocol/mavlink.h"
#include "messages/app_link.h"

int main() {
  for (const auto& [id, length, crc_extra] : qz::app_link_messages) {
    const qz::MavlinkMessageInfo dialect[] = {{id, crc_extra, length, length}};
    qz::MavlinkChannel channel{.dialect = dialect};
    qz::Bytes frame;
    if (!mavlink_finalize_message_chan(channel, id, qz::Bytes(length, 1), frame)) return 1;
    std::fwrite(frame.data(), 1, frame.size(), stdout);
  }
}
