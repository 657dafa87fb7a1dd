#include "tools/qz_tsync/point_time.h"

#include "framework/util/text.h"

namespace qz::tsync {

std::optional<mcu_point_time> decode_point_time(ByteView payload) {
  if (payload.size() < mcu_point_time::kBytes) return std::nullopt;
  LittleEndianReader reader(payload);
  mcu_point_time point{.type = reader.read<std::uint16_t>()};
  point.time.week = reader.read<std::uint16_t>();
  point.time.second = reader.read<std::uint32_t>();
  point.time.sub_second = reader.read<std::uint32_t>();
  return point;
}

std::string date_argument(const GpsTime& time) {
  const CalendarTime date = gpstime_to_utctime(time);
  return format("%04d-%02d-%02d %02d:%02d:%02d", date.year, date.month, date.day, date.hour,
                date.minute, date.second);
}

}  // namespace qz::tsync
