#pragma once

#include "framework/util/bytes.h"

namespace qz::laser {

// Cuts a byte stream into records, carrying an incomplete one over to the next call.
template <typename Record>
class RecordStream {
 public:
  template <typename Handler>
  void feed(ByteView bytes, Handler on_record) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    ByteView rest = pending_;
    while (const std::optional<Record> record = record_from<Record>(rest)) {
      on_record(*record);
      rest = rest.subspan(sizeof(Record));
    }
    pending_.erase(pending_.begin(), pending_.end() - rest.size());
  }

 private:
  Bytes pending_;
};

}  // namespace qz::laser
