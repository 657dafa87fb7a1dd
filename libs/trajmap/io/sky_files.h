#pragma once

#include <trajmap/sensor_types.h>

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace SLAM {

// The receiver's "#SKYINFO" files: epochs of a text header line and a binary body.
namespace customSkyInfoFile {

// Appends one record per epoch; true when the whole file was read. Throws std::runtime_error on a
// format error (after logging it); the records read before it stay.
bool readSkyInfoFile(const std::string& path, std::deque<SkyrInfo>& records);

}  // namespace customSkyInfoFile

// Writes sky records as framed satellite blocks protected by CRC-24Q, with a text listing.
class PldxFile {
 public:
  static constexpr int kMaxSatelliteNumber = 216;
  static constexpr int kValueSlots = 219;

  struct BlockInfo {
    std::array<std::uint8_t, 3> msgHead{};
    std::uint16_t msgLength = 0;
    std::uint8_t msgBroadType = 0;
    std::uint16_t msgID = 0;
    std::uint16_t pldxVersion = 0;
    std::uint16_t gpsWeek = 0;
    std::uint32_t gpsSec = 0;
    std::array<std::uint8_t, 32> satelliteMask{};    // bit 7 - n % 8 of byte n / 8
    std::array<std::uint8_t, kValueSlots> values{};  // per satellite number
  };

  // Fills a block from the record's first `count` entries.
  void convertSkyrInfoToBlockInfo(const SkyrInfo& record, BlockInfo& block) const;
  // The CRC-24Q of RTCM 3, most significant byte first.
  static void calculateCRC24Q(const std::uint8_t* data, std::size_t length, std::uint8_t out[3]);
  // The frames to `path`, the listing to `path` + ".txt". False, with an error logged, if a file
  // could not be opened or written.
  bool writePldxFile(const std::string& path, const std::vector<SkyrInfo>& records) const;

  // The frame of one block, without its CRC.
  std::vector<std::uint8_t> serialize(const BlockInfo& block) const;

 private:
  const int frameOverhead_ = 6;
  const int fixedLength_ = 39;
  const std::array<std::uint8_t, 3> sync_{0x55, 0x2A, 0xD3};
};

}  // namespace SLAM
