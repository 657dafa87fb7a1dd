// The events of the message bus. The numbers are the same in every service and must not change.
#pragma once

#include <array>
#include <cstdint>

// Name, number and, where there is one, the payload.
#define QZ_EVENTS(X)                                                           \
  X(MSG_ID_PROJECT_START, 1) /* project_start_info */                          \
  X(MSG_ID_PROJECT_STOP, 2)  /* project_stop_reason */                         \
  X(MSG_ID_PROJECT_PAUSE, 3)                                                   \
  X(MSG_ID_PROJECT_RESUME, 4)                                                  \
  X(MSG_ID_MCU_READY, 5)                                                       \
  X(MSG_ID_TIME_READY, 6)                                                      \
  X(MSG_ID_PWR_SHUTDOWN, 8)  /* u8 shutdown level */                           \
  X(MSG_ID_PWR_POWERDOWN, 9) /* u8: 1 external power lost, 0 back */           \
  X(MSG_ID_PWR_BAT_LOW, 10)  /* u8: 1 low, 0 recovered */                      \
  X(MSG_ID_MOTOR_READY, 12)                                                    \
  X(MSG_ID_LSLAM_READY, 14)                                                    \
  X(MSG_ID_LSLAM_FAULT, 15)                                                    \
  X(MSG_ID_VSLAM_READY, 16)                                                    \
  X(MSG_ID_VSLAM_FAULT, 17)                                                    \
  X(MSG_ID_BOARD_CFG_CPLT, 18)                                                 \
  X(MSG_ID_NAV_NOTIFY, 21)   /* NAV_NOTIFY_STRUCT */                           \
  X(MSG_ID_PWR_NOTIFY, 22)   /* PWR_NOTIFY_STRUCT */                           \
  X(MSG_ID_MOTOR_NOTIFY, 23) /* MOTOR_NOTIFY_STRUCT */                         \
  X(MSG_ID_LSLAM_NOTIFY, 24) /* LSLAM_NOTIFY_STRUCT */                         \
  X(MSG_ID_VSLAM_NOTIFY, 25) /* VSLAM_NOTIFY_STRUCT */                         \
  X(MSG_ID_LSLAM_PROJECT_STOP, 26)                                             \
  X(MSG_ID_LSLAM_PROJECT_READY, 27)                                            \
  X(MSG_ID_MCU_CONFIG, 28)               /* MCU_CONFIG_STRUCT */               \
  X(MSG_ID_REQ_POINT_INFO_FROM_SLAM, 29) /* slam_point_info_req */             \
  X(MSG_ID_ACK_POINT_INFO_FROM_SLAM, 30) /* slam_point_info_ack */             \
  X(MSG_ID_ANGLE_TAKE_PHOTO, 31)         /* f64 Unix time */                   \
  X(MSG_ID_REQ_MCU_CONFIG, 32)           /* McuConfigRequest */                \
  X(MSG_ID_ACK_MCU_CONFIG, 33)           /* u8: 0 permitted */                 \
  X(MSG_ID_LSLAM_POSE_READY, 34)                                               \
  X(MSG_ID_LSLAM_STATUS, 35)      /* i32 */                                    \
  X(MSG_ID_RTK_ENV_STATUS, 36)    /* i8 */                                     \
  X(MSG_ID_PPS_INFO, 37)          /* SYNC_PPS_INFO_STRUCT */                   \
  X(MSG_ID_FT_SET, 38)            /* FT_CMD_STRUCT */                          \
  X(MSG_ID_FT_CAM_CMD, 39)        /* FT_CMD_STRUCT */                          \
  X(MSG_ID_FT_CAM_CMD_ACK, 40)    /* FT_CAM_CMD_ACK_STRUCT */                  \
  X(MSG_ID_FT_LASER_CMD, 41)      /* FT_CMD_STRUCT */                          \
  X(MSG_ID_FT_LASER_CMD_ACK, 42)  /* FT_LASER_CMD_ACK_STRUCT */                \
  X(MSG_ID_FT_MOTOR_CMD, 43)      /* FT_CMD_STRUCT */                          \
  X(MSG_ID_FT_MOTOR_CMD_ACK, 44)  /* FT_MOTOR_CMD_ACK_STRUCT */                \
  X(MSG_ID_APP_MONITOR, 45)       /* a missing process's name, unterminated */ \
  X(MSG_ID_BAT_SWITCH, 46)        /* BatterySwapReady */                       \
  X(MSG_ID_WEB_CMD, 48)           /* WEB_CMD_STRUCT */                         \
  X(MSG_ID_WEB_CMD_ACK, 49)       /* WEB_CMD_ACK_STRUCT */                     \
  X(MSG_ID_SOFTWARE_SHUTDOWN, 50) /* FT_CMD_STRUCT, all zero */                \
  X(MSG_ID_MD5_INFO, 51)          /* MD5_INFO_STRUCT */                        \
  X(MSG_ID_NMEA, 52)              /* NMEA_MSG_STRUCT */                        \
  X(MSG_ID_IMU_CALIB_STATUS, 53)  /* MSG_IMU_CALIB_STATUS */                   \
  X(MSG_ID_BLH, 54)               /* DAT_STRUCT_BLH of the GNSS library */     \
  X(MSG_ID_LASER_LINK_EVENT, 55)  /* LASER_LINK_EVENT_STRUCT */                \
  X(MSG_ID_FT_UX_CMD, 56)         /* FT_UX_CMD_STRUCT */                       \
  X(MSG_ID_FT_UX_CMD_ACK, 57)     /* FT_UX_CMD_STRUCT */                       \
  X(MSG_ID_PCAP_RATE_EVENT, 58)   /* PCAP_RATE_EVENT_STRUCT */                 \
  X(MSG_ID_DVN_INFO, 59)          /* DVN_INFO_STRUCT */                        \
  X(MSG_ID_BOARD_REQ_PARM, 60)                                                 \
  X(MSG_ID_UX_REBOOT, 61)                /* u32 delay in microseconds */       \
  X(MSG_ID_UX_SET_EX_CAM_INFO, 69)       /* ex_cam_info */                     \
  X(MSG_ID_UPLOAD_PROJECT_STATUS, 70)    /* UPLOAD_PROJECT_STATUS_STRUCT */    \
  X(MSG_ID_UX_UPLOAD_PROJECT_CMD, 71)    /* UPLOAD_PROJECT_CMD_STRUCT */       \
  X(MSG_ID_PWR_KEY_CMD, 72)              /* PowerKey */                        \
  X(MSG_ID_NET_STATUS, 73)               /* u8: 1 while the modem is online */ \
  X(MSG_ID_CHECK_CLOUD_PREVIEW, 74)      /* check_cloud_preview_req */         \
  X(MSG_ID_UX_UPLOAD_NET_MODE, 75)       /* UploadNetMode */                   \
  X(MSG_ID_UX_SET_HOST_UTC_TIME, 76)     /* f64 Unix time */                   \
  X(MSG_ID_UX_SET_HOST_UTC_TIME_ACK, 77) /* HOST_UTC_TIME_ACK_STRUCT */        \
  X(MSG_ID_UX_UPLOAD_MODE_STATUS, 78)    /* u8: 1 in upload mode */

namespace qz {

enum qz_event_id : std::int32_t {
#define QZ_EVENT_ENUMERATOR(name, id) name = (id),
  QZ_EVENTS(QZ_EVENT_ENUMERATOR)
#undef QZ_EVENT_ENUMERATOR
};

inline constexpr std::int32_t kLastEventId = MSG_ID_UX_UPLOAD_MODE_STATUS;

// Indexed by event id; null where a number is unused.
inline constexpr auto Event_Names = [] {
  std::array<const char*, kLastEventId + 1> names{};
#define QZ_EVENT_NAME(name, id) names[id] = #name;
  QZ_EVENTS(QZ_EVENT_NAME)
#undef QZ_EVENT_NAME
  return names;
}();

// A name for the log, whatever the number. State charts use -1 for a step without an event.
constexpr const char* Chart_Get_Event_Name(std::int32_t event) {
  if (event == -1) return "CHART_NO_EVENT";
  const bool known = event > 0 && event <= kLastEventId && Event_Names[event] != nullptr;
  return known ? Event_Names[event] : "ILLEGAL_EVENT";
}

}  // namespace qz

#undef QZ_EVENTS
