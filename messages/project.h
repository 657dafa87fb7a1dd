// The life of a project: its start, its stop and the reports on its files.
#pragma once

#include "messages/record.h"

namespace qz {

inline constexpr const char* kProjectRoot = "/tfcard/ZELTA_ALL";
// Holds one working folder per project on the internal storage.
inline constexpr const char* kProjectWorkRoot = "/userdata/ZELTA_ALL";

// The app may send any byte; a code without a name counts as an embedded scene.
enum class project_scene : std::uint8_t {
  kOutdoor = 1,
  kAuto = 2,
  kIndoor = 3,
  kVast = 4,
  kNoContact = 5,
  kTunnel = 11,
  kContact = 12,
  kSmallScene = 13,
};

// The options of a project, one byte.
struct project_color {
  std::uint8_t bits{};

  constexpr bool PrjColor() const { return bits & 0x01; }  // colour the points
  constexpr bool Prj3dgs() const { return bits & 0x02; }   // take photos more often
  constexpr bool PrjCam() const { return bits & 0x04; }    // store no photos
  constexpr bool PrjRtk() const { return bits & 0x08; }
  constexpr bool PrjLas() const { return bits & 0x10; }  // write the LAS map
  constexpr int LasMode() const { return (bits >> 5) & 0x03; }
};

// An empty path switches the scene of the running project.
struct project_start_info {
  char start_time[40]{};  // local time, as 2025-03-01-142530
  char path[160]{};
  project_scene scene{};
  project_color color{};
  std::uint8_t store_raw{};  // 1: keep the packet captures and the photos
};
QZ_RECORD_SIZE(project_start_info, 203);
QZ_FIELD_AT(project_start_info, path, 40);
QZ_FIELD_AT(project_start_info, scene, 200);

enum class project_stop_reason : std::uint8_t {
  kNormal = 0,
  kLowBattery = 1,  // no time to generate the map
};

// A data file that has been closed.
struct MD5_INFO_STRUCT {
  char path[160]{};  // relative to the project folder
  char md5[40]{};    // 32 lower-case hexadecimal digits
};
QZ_RECORD_SIZE(MD5_INFO_STRUCT, 200);
QZ_FIELD_AT(MD5_INFO_STRUCT, md5, 160);

// The digest of the first `size` bytes of a raw GNSS file.
struct DVN_INFO_STRUCT {
  char name[256]{};  // without its folder
  std::uint32_t size{};
  std::uint8_t md5[16]{};
};
QZ_RECORD_SIZE(DVN_INFO_STRUCT, 276);
QZ_FIELD_AT(DVN_INFO_STRUCT, size, 256);
QZ_FIELD_AT(DVN_INFO_STRUCT, md5, 260);

enum class CloudPreviewAction : std::uint8_t { kStart = 0, kAbort = 1 };

struct check_cloud_preview_req {
  char path[200]{};  // of the LAS file; may be unterminated
  CloudPreviewAction action{};
};
QZ_RECORD_SIZE(check_cloud_preview_req, 201);
QZ_FIELD_AT(check_cloud_preview_req, action, 200);

// A camera that the user has mounted on the scanner. The texts may be unterminated.
struct ex_cam_info {
  char type[64]{};
  char sn[64]{};
  std::uint8_t version{};
};
QZ_RECORD_SIZE(ex_cam_info, 129);
QZ_FIELD_AT(ex_cam_info, sn, 64);

}  // namespace qz
