// The MAVLink v2 messages that the scanner and the app exchange; docs/app_link.md tells how.
//
// Most commands are answered with the same message: ackFlag is 0 in the request and 1 in the
// answer, whose result is 0 for success and 1 for failure unless noted. A text may fill its field.
#pragma once

#include <cstdint>

#include "messages/app_link_codec.h"
#include "messages/record.h"

namespace qz {

inline constexpr std::uint16_t kAppLinkPort = 8984;

enum class AppDeviceState : std::uint8_t {
  kInitialising = 0,
  kReady = 1,
  kError = 2,
  kOpening = 3,
  kWorking = 4,
  kClosing = 5,
  kPoseInitialising = 6,  // never sent
  kPoweringOff = 7,
  kPreview = 8,
};

enum class ProjectCommand : std::uint8_t {
  kNone = 0,
  kStop = 1,
  kStart = 2,  // while a project runs: switch its scene
  kHold = 3,   // accepted while a project runs, to no effect
};

enum class ProjectCtrlResult : std::uint8_t {
  kDone = 0,
  kFailed = 1,
  kNameExists = 2,
  kCardFull = 3,
  kSystemError = 4,
};

enum class CtrlPointResult : std::uint8_t {
  kDone = 0,
  kFailed = 1,
  kExists = 2,
  kNoProject = 3,
  kAccuracyTooLow = 4,
  kViewBlocked = 5,
};

enum AppEventFlag : std::uint64_t {
  APP_EVENT_SECOND_CLIENT = 0x01,
  APP_EVENT_SLAM_COLLAPSE = 0x04,
  APP_EVENT_STATION_CONNECTED = 0x08,  // this and the next only over Bluetooth
  APP_EVENT_STATION_ERROR = 0x10,
};

enum class LogExport : std::uint8_t { kDate = 1, kNewest = 2, kDateAndNeighbours = 3 };

// Only reading is served over TCP.
enum class WifiApCommand : std::uint8_t { kSet = 0, kRead = 1, kReset = 2 };

// Correction data for the receiver: a message of the published MAVLink common set.
struct GPS_RTCM_DATA {
  static constexpr AppMessageSpec kSpec{233, 182, 35};
  std::uint8_t flags{};
  std::uint8_t len{};
  std::uint8_t data[180]{};
  QZ_WIRE_FIELDS(flags, len, data)
};

// Sent about once a second by both sides. Over Bluetooth the device only answers.
struct slam_heart_beat {
  static constexpr AppMessageSpec kSpec{8000, 105, 144};
  std::uint8_t devType{};
  std::uint8_t sysStatus{};
  std::uint8_t protocolVersion{};
  std::uint8_t reserved{};
  std::uint8_t clientType{};
  char sessionId[100]{};
  QZ_WIRE_FIELDS(devType, sysStatus, protocolVersion, reserved, clientType, sessionId)
};

// Once a second.
struct slam_system_status {
  static constexpr AppMessageSpec kSpec{8001, 181, 158};
  std::uint64_t runTime{};  // ms
  std::uint32_t sensorPresent{};
  std::uint32_t sensorHealth{};  // a set bit is a healthy sensor
  std::uint32_t emmcFree{};      // MB
  std::uint32_t tfFree{};
  std::uint32_t reserved24{};
  std::uint32_t reserved28{};
  std::uint16_t sysErrorCode{};
  AppDeviceState sysStatus{};
  std::int8_t reserved35{};
  std::int8_t cpuTemp{};  // °C
  std::int8_t imuTemp{};
  std::uint8_t powerSupply{};   // 1 battery, 2 external, 4 hold-up capacity
  std::uint8_t batteryLevel{};  // per cent, 255 unknown
  std::uint8_t cpuUsage[8]{};   // per cent
  std::uint8_t ramUsage{};
  std::uint8_t navErrCode{};
  std::uint8_t reserved50{};
  std::uint8_t motorErrCode{};
  std::uint8_t batCountDown{};
  std::uint8_t reservedA{};
  std::uint8_t reservedB{};
  std::uint8_t imuCalibState{};
  std::uint8_t ctrlPointState{};
  std::uint8_t slamLibErrorState{};
  std::uint8_t reservedC{};
  std::uint32_t slamProgress{};    // per cent
  std::uint32_t slamRemainTime{};  // seconds
  std::uint8_t netStatus{};
  std::uint8_t reserved68[113]{};
  QZ_WIRE_FIELDS(runTime, sensorPresent, sensorHealth, emmcFree, tfFree, reserved24, reserved28,
                 sysErrorCode, sysStatus, reserved35, cpuTemp, imuTemp, powerSupply, batteryLevel,
                 cpuUsage, ramUsage, navErrCode, reserved50, motorErrCode, batCountDown, reservedA,
                 reservedB, imuCalibState, ctrlPointState, slamLibErrorState, reservedC,
                 slamProgress, slamRemainTime, netStatus, reserved68)
};

// Asked for with slam_msg_request. A firmware version is four bytes, the major number lowest.
struct slam_system_info {
  static constexpr AppMessageSpec kSpec{8002, 230, 42};
  std::uint64_t reserved0[3]{};
  std::uint64_t totalWorkTime{};  // seconds
  std::uint64_t totalWorkMil{};
  std::uint64_t reserved40{};
  std::uint32_t mpuFwVersion{};
  std::uint32_t mcuFwVersion{};
  std::uint32_t motorFwVersion{};
  std::uint32_t totalProjNum{};
  std::uint8_t devTypeEnum{};
  char pn[20]{};
  char sn[20]{};
  char gnssFwVersion[20]{};
  std::uint8_t ackFlag{};
  std::uint8_t result{};
  std::uint8_t reserved127[12]{};
  std::uint32_t slipRingWorkTime{};  // seconds
  std::uint32_t slipRingLife{};
  std::uint8_t reserved147[9]{};
  std::uint16_t navSysModel{};
  std::uint8_t fwTypeEnum{};
  char cpuId[32]{};
  char gnssModel[12]{};
  std::uint8_t reserved203[27]{};
  QZ_WIRE_FIELDS(reserved0, totalWorkTime, totalWorkMil, reserved40, mpuFwVersion, mcuFwVersion,
                 motorFwVersion, totalProjNum, devTypeEnum, pn, sn, gnssFwVersion, ackFlag, result,
                 reserved127, slipRingWorkTime, slipRingLife, reserved147, navSysModel, fwTypeEnum,
                 cpuId, gnssModel, reserved203)
};

struct slam_project_ctrl {
  static constexpr AppMessageSpec kSpec{8003, 105, 31};
  ProjectCommand cmd{};
  std::uint8_t sceneMode{};  // a project_scene
  std::uint8_t color{};      // project_color bits
  std::uint8_t ackFlag{};
  ProjectCtrlResult result{};
  char projectName[100]{};  // empty lets the device choose
  QZ_WIRE_FIELDS(cmd, sceneMode, color, ackFlag, result, projectName)
};

// Asks for slam_system_info, slam_storage_info or the control points.
struct slam_msg_request {
  static constexpr AppMessageSpec kSpec{8004, 130, 196};
  std::uint16_t msgId{};
  std::uint8_t param[128]{};
  QZ_WIRE_FIELDS(msgId, param)
};

// Sizes in MB. A state is 2, or 0 when the storage is missing.
struct slam_storage_info {
  static constexpr AppMessageSpec kSpec{8005, 26, 206};
  float emmcTotal{};
  float emmcUsed{};
  float emmcFree{};
  float tfTotal{};
  float tfUsed{};
  float tfFree{};
  std::uint8_t emmcState{};
  std::uint8_t tfState{};
  QZ_WIRE_FIELDS(emmcTotal, emmcUsed, emmcFree, tfTotal, tfUsed, tfFree, emmcState, tfState)
};

// Formats the card.
struct slam_tfcard_empty {
  static constexpr AppMessageSpec kSpec{8006, 2, 231};
  std::uint8_t ackFlag{};
  std::uint8_t result{};
  QZ_WIRE_FIELDS(ackFlag, result)
};

// Once a second while a project runs.
struct slam_project_basic_info {
  static constexpr AppMessageSpec kSpec{8007, 143, 160};
  float speed{};
  float mil{};
  float x{};
  float y{};
  float z{};
  float roll{};
  float pitch{};
  float heading{};
  std::uint32_t workTime{};  // seconds
  float reserved36{};
  std::uint8_t reserved40{};
  std::uint8_t scene{};
  std::uint8_t color{};
  char projectName[100]{};
  QZ_WIRE_FIELDS(speed, mil, x, y, z, roll, pitch, heading, workTime, reserved36, reserved40, scene,
                 color, projectName)
};

struct slam_latest_photos {
  static constexpr AppMessageSpec kSpec{8008, 120, 231};
  char photo1[40]{};
  char photo2[40]{};
  char photo3[40]{};
  QZ_WIRE_FIELDS(photo1, photo2, photo3)
};

// Which photos show this point?
struct slam_point_to_photo {
  static constexpr AppMessageSpec kSpec{8009, 205, 132};
  double x{};
  double y{};
  double z{};
  std::uint8_t ackFlag{};
  char projectName[100]{};
  char originalPhoto[40]{};
  char processedPhoto[40]{};
  QZ_WIRE_FIELDS(x, y, z, ackFlag, projectName, originalPhoto, processedPhoto)
};

// Which coordinate has the pixel in row h and column w?
struct slam_photo_to_relative_coordinate {
  static constexpr AppMessageSpec kSpec{8010, 33, 30};
  double lat{};
  double lon{};
  double alt{};
  std::uint32_t h{};
  std::uint32_t w{};
  std::uint8_t ackFlag{};
  QZ_WIRE_FIELDS(lat, lon, alt, h, w, ackFlag)
};

// Once a second.
struct slam_rtk_status {
  static constexpr AppMessageSpec kSpec{8011, 3, 56};
  std::uint8_t rtkEnvStatus{};
  std::uint8_t rtcmValid{};  // 1 once any correction data has come
  std::uint8_t slamStatus{};
  QZ_WIRE_FIELDS(rtkEnvStatus, rtcmValid, slamStatus)
};

// Sets the lever arm of the control-point pole.
struct slam_ctrl_point_pole_info {
  static constexpr AppMessageSpec kSpec{8012, 27, 140};
  double x{};
  double y{};
  double z{};
  std::uint8_t type{};  // 0 only reads the stored pole
  std::uint8_t ackFlag{};
  std::uint8_t result{};
  QZ_WIRE_FIELDS(x, y, z, type, ackFlag, result)
};

struct slam_ctrl_point_sequence {
  static constexpr AppMessageSpec kSpec{8013, 127, 61};
  double x{};
  double y{};
  double z{};
  std::uint8_t action{};  // 0 adds the point, anything else deletes it
  std::uint8_t ackFlag{};
  CtrlPointResult result{};
  char sequence[100]{};
  QZ_WIRE_FIELDS(x, y, z, action, ackFlag, result, sequence)
};

struct slam_point_to_coordinate_start {
  static constexpr AppMessageSpec kSpec{8014, 10, 94};
  double timestamp{};  // GPS seconds
  std::uint8_t ackFlag{};
  std::uint8_t result{};
  QZ_WIRE_FIELDS(timestamp, ackFlag, result)
};

struct slam_point_to_coordinate_sample {
  static constexpr AppMessageSpec kSpec{8015, 54, 225};
  double timestamp{};  // GPS seconds
  double lat{};
  double lon{};
  double alt{};
  std::uint32_t h{};
  std::uint32_t w{};
  float hacc{};
  float vacc{};
  float distance{};
  std::uint8_t ackFlag{};
  std::uint8_t result{};
  QZ_WIRE_FIELDS(timestamp, lat, lon, alt, h, w, hacc, vacc, distance, ackFlag, result)
};

struct slam_request_path {
  static constexpr AppMessageSpec kSpec{8016, 106, 228};
  std::uint32_t type{};  // 0: the folder for firmware updates
  std::uint8_t ackFlag{};
  std::uint8_t result{};  // 2 for an unknown type
  char path[100]{};
  QZ_WIRE_FIELDS(type, ackFlag, result, path)
};

struct slam_request_reboot {
  static constexpr AppMessageSpec kSpec{8017, 2, 3};
  std::uint8_t ackFlag{};
  std::uint8_t result{};
  QZ_WIRE_FIELDS(ackFlag, result)
};

struct slam_upload_event {
  static constexpr AppMessageSpec kSpec{8018, 8, 106};
  std::uint64_t flags{};  // AppEventFlag bits
  QZ_WIRE_FIELDS(flags)
};

struct slam_remove_project {
  static constexpr AppMessageSpec kSpec{8020, 102, 140};
  std::uint8_t ackFlag{};
  std::uint8_t result{};  // 2 while another removal is under way
  char projectName[100]{};
  QZ_WIRE_FIELDS(ackFlag, result, projectName)
};

// Restarts the services.
struct slam_reset_app {
  static constexpr AppMessageSpec kSpec{8021, 2, 113};
  std::uint8_t ackFlag{};
  std::uint8_t result{};
  QZ_WIRE_FIELDS(ackFlag, result)
};

// One line of the running project's control-point file.
struct slam_upload_ctrl_point {
  static constexpr AppMessageSpec kSpec{8022, 201, 30};
  std::uint8_t isLast{};
  char line[200]{};
  QZ_WIRE_FIELDS(isLast, line)
};

struct slam_bat_switch_status {
  static constexpr AppMessageSpec kSpec{8024, 1, 215};
  std::uint8_t status{};
  QZ_WIRE_FIELDS(status)
};

struct slam_bat_switch_confirm {
  static constexpr AppMessageSpec kSpec{8025, 1, 35};
  std::uint8_t confirm{};  // 0 stops the project, 1 continues it
  QZ_WIRE_FIELDS(confirm)
};

// Once a second, the gravest codes first.
struct slam_error_code {
  static constexpr AppMessageSpec kSpec{8026, 41, 203};
  std::uint32_t codes[10]{};
  std::uint8_t count{};
  QZ_WIRE_FIELDS(codes, count)
};

struct slam_request_shutdown {
  static constexpr AppMessageSpec kSpec{8027, 2, 141};
  std::uint8_t ackFlag{};
  std::uint8_t result{};
  QZ_WIRE_FIELDS(ackFlag, result)
};

// Exports logs to the card.
struct slam_log_ctrl {
  static constexpr AppMessageSpec kSpec{8028, 107, 141};
  std::uint16_t year{};
  LogExport cmd{};
  std::uint8_t ackFlag{};
  std::uint8_t month{};
  std::uint8_t day{};
  std::uint8_t result{};
  char fileName[100]{};
  QZ_WIRE_FIELDS(year, cmd, ackFlag, month, day, result, fileName)
};

struct slam_laser_link_event {
  static constexpr AppMessageSpec kSpec{8029, 17, 93};
  double unlinkTime{};
  double unlinkGap{};
  std::uint8_t linkStatus{};
  QZ_WIRE_FIELDS(unlinkTime, unlinkGap, linkStatus)
};

struct slam_pcap_rate_event {
  static constexpr AppMessageSpec kSpec{8030, 13, 200};
  double eventTime{};
  std::uint32_t pcapRate{};
  std::uint8_t rateStatus{};
  QZ_WIRE_FIELDS(eventTime, pcapRate, rateStatus)
};

// The speed of the lidar's Ethernet link has changed.
struct slam_lan_link_speed_event {
  static constexpr AppMessageSpec kSpec{8031, 12, 210};
  double time{};             // Unix time
  std::uint16_t oldSpeed{};  // Mb/s
  std::uint16_t newSpeed{};
  QZ_WIRE_FIELDS(time, oldSpeed, newSpeed)
};

struct slam_ex_cam_info {
  static constexpr AppMessageSpec kSpec{8032, 194, 164};
  std::uint8_t ackFlag{};
  std::uint8_t result{};
  char type[64]{};
  char sn[64]{};
  std::uint8_t tpVer[64]{};  // the first byte is the firmware version
  QZ_WIRE_FIELDS(ackFlag, result, type, sn, tpVer)
};

// The Wi-Fi network to join in upload mode.
struct slam_upload_connect_params {
  static constexpr AppMessageSpec kSpec{8038, 203, 71};
  std::uint8_t ackFlag{};
  std::uint8_t result{};
  std::uint8_t netMode{};  // only 0, Wi-Fi station, is accepted
  char reserved3[100]{};
  char ssid[50]{};
  char passwd[50]{};
  QZ_WIRE_FIELDS(ackFlag, result, netMode, reserved3, ssid, passwd)
};

struct slam_upload_mode_switch {
  static constexpr AppMessageSpec kSpec{8039, 3, 213};
  std::uint8_t ackFlag{};
  std::uint8_t result{};
  std::uint8_t cmd{};  // 0 enters upload mode, 1 leaves it
  QZ_WIRE_FIELDS(ackFlag, result, cmd)
};

// One piece of the upload credential. Only the last is answered.
struct slam_upload_send_cert {
  static constexpr AppMessageSpec kSpec{8040, 204, 200};
  std::uint8_t ackFlag{};
  std::uint8_t result{};
  std::uint8_t total{};
  std::uint8_t index{};
  char cert[200]{};
  QZ_WIRE_FIELDS(ackFlag, result, total, index, cert)
};

// Once a second in upload mode.
struct slam_upload_project_progress {
  static constexpr AppMessageSpec kSpec{8041, 109, 182};
  float progress{};
  std::uint32_t speed{};
  char project[100]{};
  std::uint8_t status{};  // an UploadStatus
  QZ_WIRE_FIELDS(progress, speed, project, status)
};

struct slam_upload_project_action {
  static constexpr AppMessageSpec kSpec{8042, 103, 9};
  std::uint8_t ackFlag{};
  std::uint8_t result{};
  char projectName[100]{};
  std::uint8_t action{};  // an UploadCommand
  QZ_WIRE_FIELDS(ackFlag, result, projectName, action)
};

struct slam_check_cloud_preview {
  static constexpr AppMessageSpec kSpec{8043, 103, 227};
  std::uint8_t ackFlag{};
  char projectName[100]{};
  std::uint8_t status{};  // answer: 0 accepted, 2 refused. Later reports: a CloudPreviewStatus
  std::uint8_t action{};  // a CloudPreviewAction
  QZ_WIRE_FIELDS(ackFlag, projectName, status, action)
};

struct slam_wifi_ap_parameter {
  static constexpr AppMessageSpec kSpec{8046, 101, 54};
  WifiApCommand cmd{};
  std::uint8_t result{};
  char ssid[32]{};
  char passwd[32]{};
  char bssid[32]{};
  std::uint8_t channel{};
  std::uint8_t band{};
  std::uint8_t bandWidth{};
  QZ_WIRE_FIELDS(cmd, result, ssid, passwd, bssid, channel, band, bandWidth)
};

struct slam_set_host_utc_time {
  static constexpr AppMessageSpec kSpec{8051, 10, 5};
  double time{};  // Unix time, in seconds or milliseconds
  std::uint8_t ackFlag{};
  std::uint8_t result{};  // a HostTimeResult
  QZ_WIRE_FIELDS(time, ackFlag, result)
};

// Sorted by id.
inline constexpr auto app_link_messages = app_message_specs<
    GPS_RTCM_DATA, slam_heart_beat, slam_system_status, slam_system_info, slam_project_ctrl,
    slam_msg_request, slam_storage_info, slam_tfcard_empty, slam_project_basic_info,
    slam_latest_photos, slam_point_to_photo, slam_photo_to_relative_coordinate, slam_rtk_status,
    slam_ctrl_point_pole_info, slam_ctrl_point_sequence, slam_point_to_coordinate_start,
    slam_point_to_coordinate_sample, slam_request_path, slam_request_reboot, slam_upload_event,
    slam_remove_project, slam_reset_app, slam_upload_ctrl_point, slam_bat_switch_status,
    slam_bat_switch_confirm, slam_error_code, slam_request_shutdown, slam_log_ctrl,
    slam_laser_link_event, slam_pcap_rate_event, slam_lan_link_speed_event, slam_ex_cam_info,
    slam_upload_connect_params, slam_upload_mode_switch, slam_upload_send_cert,
    slam_upload_project_progress, slam_upload_project_action, slam_check_cloud_preview,
    slam_wifi_ap_parameter, slam_set_host_utc_time>();

}  // namespace qz
