// The command builders of the two Unicore command sets, on the port and dialect each driver
// gives. A builder returns 0 when every write went out and -1, logged, when one failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "libs/gnss/core/commands.h"
#include "libs/gnss/core/types.h"

namespace qz::gnss::unicore {

struct CommandPort {
  int fd;            // where the commands go
  const char* name;  // the receiver's name for the port that the logs are asked on
  bool old_dialect;  // boards below the UB482
};

bool send(const CommandPort& port, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline QZ_INT32 result_of(bool sent) { return sent ? 0 : -1; }

// A correction group: the log lines stop at the first failure, the unlog lines all go out.
QZ_INT32 set_corrections(const CommandPort& port, const CommandGroup& group, bool off);
// The MSM groups, switched off as a rover, and each one's unlog sparing what the other needs.
QZ_INT32 set_msm(const CommandPort& port, DAT_FRQ rate, bool is_base);
QZ_INT32 set_msm_extended(const CommandPort& port, DAT_FRQ rate, bool is_base);
QZ_INT32 set_ephemeris_corrections(const CommandPort& port, DAT_FRQ rate);
// GGA and ZDA cannot be switched off here.
QZ_INT32 set_nmea(const CommandPort& port, DAT_FRQ rate, DAT_ID id, NMEA_TYPE_ENUM talker);

QZ_INT32 set_elevation_mask(const CommandPort& port, std::uint8_t degrees);  // at most 90
QZ_INT32 set_constellations(const CommandPort& port, const GNSS_SATELLITE_ABLE_STRUCT& able);
// Stops at the first failed write. `l1_when_positive`: any positive L1 flag unmasks L1.
QZ_INT32 set_signals(const CommandPort& port, const GNSS_SIGNAL_TRACKING_STRUCT& tracking,
                     bool l1_when_positive);
QZ_INT32 set_pps(const CommandPort& port, std::uint8_t enable);
// 20 s for 0, 300 s for anything else.
QZ_INT32 set_rtk_timeout(const CommandPort& port, std::uint32_t timeout);
QZ_INT32 set_b1c_b2a(const CommandPort& port, QZ_BOOL enable);
QZ_INT32 set_base(const CommandPort& port, const GNSS_BASE_SET_STRUCT& base);
QZ_INT32 set_rover(const CommandPort& port);
QZ_INT32 set_undulation(const CommandPort& port);
QZ_INT32 set_msm_bds(const CommandPort& port);
QZ_INT32 set_reliability(const CommandPort& port, std::uint8_t level);  // at most 4
QZ_INT32 set_ip(const CommandPort& port);
QZ_INT32 set_eth_port(const CommandPort& port);
QZ_INT32 set_saveconfig(const CommandPort& port);
QZ_INT32 set_fixed_rtk_timeout(const CommandPort& port);
QZ_INT32 set_fixed_dgps_timeout(const CommandPort& port);
QZ_INT32 clean_data(const CommandPort& port);

// Power and reset lines, and the reset commands.
QZ_INT32 reset(const CommandPort& port, const GNSS_BOARD_PORT_INFO& wiring, GNSS_RESET_TYPE type);

QZ_INT32 publish_corrections(int fd, const QZ_INT8* data, QZ_INT32 length);

bool contains(const char* bytes, std::size_t count, std::string_view text);
// Writes the rate command for `port_name` and looks for its echo within 500 ms.
bool set_band(int fd, bool old_dialect, std::int32_t baud, const char* port_name);

}  // namespace qz::gnss::unicore
