// What the two Unicore log decoders share: the C/N0 and used-satellite tables, the position
// quality scales, and the tables that turn one visibility or observation record into an entry.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>

#include "libs/file_io/little_endian.h"
#include "libs/gnss/core/publishers.h"
#include "libs/gnss/core/types.h"

namespace qz::gnss::unicore {

enum Signal : int {
  kGpsL1,
  kGpsL2,
  kGpsL5,
  kGloL1,
  kGloL2,
  kBdsB1,
  kBdsB2,
  kBdsB3,
  kBdsB1c,
  kBdsB2a,
  kGalE1,
  kGalE5a,
  kGalE5b,
  kQzsL1,
  kQzsL2,
  kQzsL5,
  kSignals,
  kNone = -1,
};

inline constexpr std::uint32_t kSvSlots = 65;  // by satellite index; 0 is not used

// C/N0 in dB-Hz of each signal, by satellite index.
using Cn0Tables = std::array<std::array<float, kSvSlots>, kSignals>;

struct UsedSatellites {
  std::int32_t count = 0;
  std::array<std::int32_t, kSvSlots> used{};
  std::array<std::int32_t, kSvSlots> common_visit{};
};
using UsedTable = std::array<UsedSatellites, 8>;  // by the usage log's system number

template <typename T>
T field(const std::uint8_t* frame, std::size_t offset) {
  return file_io::load<T>(reinterpret_cast<const char*>(frame), offset);
}

// Whole degrees; 0 for negative or unusable values.
template <typename T>
T whole(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<T>::max())) {
    return std::numeric_limits<T>::max();
  }
  return static_cast<T>(value);
}

// Truncated toward zero, 0 when out of range.
std::int32_t whole_seconds(float seconds);

bool long_enough(std::uint32_t length, std::uint64_t needed);
bool published(DAT_ID id, const void* record, std::uint32_t length);

POS_TYPE quality_of(std::uint32_t pos_type, float diff_age, bool wide_fix);
std::int32_t gga_quality_of(std::uint32_t pos_type);
// Leading decimal digits of a 4-character station id.
std::int32_t station_number(const std::uint8_t* text);

// A terminated copy of at most 63 characters of a text field of `size` bytes.
void copy_text(char* out, const std::uint8_t* text, std::size_t size);
// The last run of digits in a 33-byte version field, or its first character.
void build_number_text(char* out, const std::uint8_t* version);

// How a visibility record of one system becomes a list entry.
struct VisibilityRow {
  std::uint32_t system;
  std::uint32_t min_prn, max_prn;
  std::uint32_t index_base;   // satellite index = PRN - index_base
  std::uint32_t stored_base;  // stored number = PRN - stored_base
  GALAXY_TYPE type;
  SvListAssembler::System list_system;
  Signal l1, l2, l5, b1c, b2a;
};

SV_INFO satellite_of(const VisibilityRow& row, std::uint32_t prn, double elevation, double azimuth,
                     const Cn0Tables& cn0, const UsedSatellites& used);

// How an observation record's system and signal type select a C/N0 table.
struct RangeRow {
  std::uint32_t system;
  std::uint32_t min_prn, max_prn;
  std::uint32_t index_base;
  int level;
  const char* name;
  std::array<std::pair<std::uint32_t, Signal>, 6> signals;
};
inline constexpr std::pair<std::uint32_t, Signal> kEnd{99, kNone};

Signal signal_of(const RangeRow& row, std::uint32_t type);
// Stores one record's C/N0; false, logged, for a satellite out of the row's range.
bool store_cn0(std::span<const RangeRow> rows, std::uint32_t system, std::uint32_t type,
               std::uint32_t prn, float cn0, Cn0Tables& tables);

// The record count of a visibility log, the last field of its `header` bytes; false, logged, for
// more than `most` records or fewer bytes than they need.
bool visibility_count(const std::uint8_t* frame, std::uint32_t length, std::uint32_t header,
                      std::uint32_t record, std::uint32_t most, std::uint32_t& count);

// The system, visibility flag and record count that end the `header` bytes of the per-system
// visibility log; false for a missing frame or fewer bytes than the records need.
struct VisibilityHead {
  std::uint32_t system = 0;
  bool visible = false;
  std::uint32_t count = 0;
};
bool visibility_head(const std::uint8_t* frame, std::uint32_t length, std::uint32_t header,
                     std::uint32_t record, VisibilityHead& head);

// The solution fields of the best-position log, from its body on, into `blh`.
void read_position(const std::uint8_t* body, DAT_STRUCT_BLH& blh);
// The velocity fields of a velocity log's body, or of a combined log's velocity part.
void read_velocity(const std::uint8_t* body, DAT_STRUCT_VEL& vel);

// The record count of an observation log, the last field of its `header` bytes; false, logged,
// for a missing frame or fewer bytes than the records need.
bool range_count(const std::uint8_t* frame, std::uint32_t length, std::uint32_t header,
                 std::uint32_t record, std::uint32_t& count);

// The pseudorange DOP log, kept in `dop` and published.
QZ_INT32 publish_dop(const std::uint8_t* frame, std::uint32_t length, DAT_STRUCT_DOP& dop);
// The base station position log.
QZ_INT32 publish_base(const std::uint8_t* frame, std::uint32_t length);

// The position and velocity log in ECEF, whose body follows a header of `header` bytes.
QZ_INT32 publish_xyz(const std::uint8_t* frame, std::uint32_t length, std::uint32_t header);

// Publishes the satellite list once GPS, GLONASS, BDS, Galileo and, where supported, QZSS are
// all in, and then sets `sat_num`; -1 when publishing fails.
QZ_INT32 publish_satellites(SvListAssembler& list, bool support_qzss, std::uint32_t& sat_num);

// The satellite-usage log into a fresh table; the records start at `first`, and satellite numbers
// of `numbers` or more are skipped.
UsedTable used_satellites(const std::uint8_t* frame, std::uint32_t first, std::uint32_t count,
                          std::uint32_t numbers);

}  // namespace qz::gnss::unicore
