/*
 * Puts switchable faults between a device and its pseudo-terminal. The switches are looked up at
 * each call, so a test can change them while the device runs.
 */
#include "sim/devices/common/faulty_line.h"

#include <thread>

namespace sim {

qz::Bytes FaultyLine::send(qz::ByteView message) {
  if (switches_.flag("silent")) return {};
  qz::Bytes bytes = with_noise(message);
  return terminal_.write(bytes) ? bytes : qz::Bytes{};
}

void FaultyLine::reply(qz::ByteView message) {
  if (switches_.flag("silent")) return;
  const qz::Bytes bytes = with_noise(message);
  qz::ByteView rest = bytes;
  for (int cuts = switches_.flag("split") ? 3 : 0; cuts > 0; --cuts) {
    // The remainder is below the length, so something is left for the last piece: 10 bytes cut at
    // 4, 0 and 5 leave 1.
    const std::size_t size = random_() % rest.size();
    terminal_.write(rest.first(size));
    rest = rest.subspan(size);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  terminal_.write(rest);
}

qz::Bytes FaultyLine::read(std::chrono::milliseconds timeout) {
  // Read even when silent, so that these bytes are dropped and not delivered later.
  qz::Bytes bytes = terminal_.read(timeout);
  return switches_.flag("silent") ? qz::Bytes{} : bytes;
}

qz::Bytes FaultyLine::with_noise(qz::ByteView message) {
  qz::Bytes bytes(switches_.flag("noise") ? random_() % 16 : 0);
  for (auto& byte : bytes) byte = random_();
  bytes.insert(bytes.end(), message.begin(), message.end());
  return bytes;
}

}  // namespace sim
