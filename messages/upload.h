// Commands to the upload service and its reports.
#pragma once

#include "messages/record.h"

namespace qz {

enum class UploadCommand : std::int32_t {
  kResume = 0,
  kNew = 1,
  kPause = 2,
  kCancel = 3,
  kNone = 4,  // never sent
};

struct UPLOAD_PROJECT_CMD_STRUCT {
  UploadCommand cmd{};
  char json[1600]{};  // holds credentials, so never log it; may be unterminated
};
QZ_RECORD_SIZE(UPLOAD_PROJECT_CMD_STRUCT, 1604);
QZ_FIELD_AT(UPLOAD_PROJECT_CMD_STRUCT, json, 4);

enum class UploadStatus : std::uint8_t {
  kIdle = 0,
  kUploading = 1,
  kCompleted = 2,
  kFailed = 3,
  kUploadingCam = 4,  // a camera container
};

// All zero outside upload mode.
struct UPLOAD_PROJECT_STATUS_STRUCT {
  char project[100]{};    // the folder's path; may be unterminated
  float progress{};       // 0 to 1
  std::uint32_t speed{};  // bytes per second
  UploadStatus status{};
  std::uint8_t reserved[3]{};
};
QZ_RECORD_SIZE(UPLOAD_PROJECT_STATUS_STRUCT, 112);
QZ_FIELD_AT(UPLOAD_PROJECT_STATUS_STRUCT, progress, 100);
QZ_FIELD_AT(UPLOAD_PROJECT_STATUS_STRUCT, status, 108);

enum class UploadNetMode : std::uint8_t { kWifiStation = 0, kModem = 1 };

}  // namespace qz
