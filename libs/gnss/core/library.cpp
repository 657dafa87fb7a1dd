/*
 * Holds the process's one shared state object, built on first use, and the last step to the host:
 * a record is staged in the shared dispatch area, then passed to the host's callback.
 */
#include "libs/gnss/core/library.h"

#include <cstring>

namespace qz::gnss {

Library& library() {
  static Library instance;
  return instance;
}

QZ_INT32 publish(DAT_ID id, const void* data, std::uint32_t length) {
  const device_pub_dat_fn host = library().board.device_pub_dat;
  if (host == nullptr) return -1;
  return host(id, data, static_cast<QZ_INT32>(length)) == 0 ? 0 : -1;
}

GNSS_DISPATCH_STR& dispatch_record(const void* bytes, std::uint32_t length) {
  Library& lib = library();
  GNSS_DISPATCH_STR& record = lib.dispatch;
  // Clearing what the last call wrote is enough to keep the tail zero: 60 bytes after 80 leave 20
  // zeros.
  std::memset(record.dat, 0, lib.dispatch_used);
  record.cnt = 0;
  record.div_flag = 0;
  record.index = 0;
  if (length > kDispatchBytes) length = kDispatchBytes;
  std::memcpy(record.dat, bytes, length);
  lib.dispatch_used = length;
  return record;
}

DAT_FRQ stored_rate(DAT_ID id) {
  if (id <= DAT_ID_START || id >= DAT_ID_END) return DAT_FRQ_START;
  return library().settings.subdatinfo[id].datfrq;
}

}  // namespace qz::gnss
