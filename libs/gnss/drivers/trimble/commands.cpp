// The Trimble packet framing and the command packets of the driver.
#include <cstring>

#include "libs/gnss/core/log.h"
#include "libs/gnss/core/nmea.h"
#include "libs/gnss/core/serial.h"
#include "libs/gnss/drivers/trimble/appfile.h"
#include "libs/gnss/drivers/trimble/trimble.h"

namespace qz::gnss {
namespace {

using trimble::AppFile;

constexpr int kPacketBytes = 512;
constexpr std::uint8_t kRecordSerialPort = 2;
constexpr std::uint8_t kRecordOutputMessage = 7;
constexpr std::uint8_t kOutputAll = 0;
constexpr std::uint8_t kOutputCmr = 2;
constexpr std::uint8_t kOutputRtcm = 3;
constexpr std::uint8_t kOutputRaw = 4;
constexpr std::uint8_t kOutputGga = 6;
constexpr std::uint8_t kOutputGsof = 10;
constexpr std::uint8_t kOutputPps = 11;
constexpr std::uint8_t kPortUart = 1;
constexpr std::uint8_t kPortGsensor = 3;
constexpr std::uint8_t kPortPps = 5;

int disable_flag = 0;

QZ_INT32 write_all(int fd, const std::uint8_t* bytes, int size, const char* what) {
  if (gnss_uart_write(fd, bytes, size) != size) {
    GNSS_LOG(7, "trimble %s write failed\n", what);
    return -1;
  }
  return 0;
}

QZ_INT32 send_packet(int fd, TRIMBLE_DATAID type, const std::uint8_t* data, QZ_INT32 n,
                     const char* what) {
  std::uint8_t out[kPacketBytes] = {};
  QZ_INT32 length = 0;
  if (trimble_compages_package(type, data, n, out, &length) != 0) {
    GNSS_LOG(7, "trimble %s framing failed\n", what);
    return -1;
  }
  return write_all(fd, out, length, what);
}

QZ_INT32 send_appfile(const AppFile& file, const char* what) {
  return send_packet(trimble_ports().fd_cmd, APPFILE, file.data, file.n, what);
}

std::uint8_t baud_code(std::uint32_t baud) {
  switch (baud) {
    case 19200:
      return 4;
    case 38400:
      return 5;
    default:
      return 7;
  }
}

// The GSOF output of the given sub-types, all at one frequency code.
QZ_INT32 send_gsof(std::initializer_list<std::uint8_t> subtypes, std::uint8_t code,
                   const char* what) {
  AppFile file;
  for (std::uint8_t s : subtypes) {
    file.add({kRecordOutputMessage, 8, kOutputGsof, trimble_ports().iport, code, 0, s, 0, 0, 0});
  }
  return send_appfile(file, what);
}

struct NmeaCode {
  DAT_ID id;
  std::uint8_t code;
};
constexpr NmeaCode kNmeaCodes[] = {
    {DAT_ID_GSV, 18}, {DAT_ID_GSA, 38}, {DAT_ID_GST, 13}, {DAT_ID_RMC, 40}, {DAT_ID_GLL, 44},
    {DAT_ID_VTG, 12}, {DAT_ID_ZDA, 8},  {DAT_ID_GRS, 45}, {DAT_ID_PJK, 14}, {DAT_ID_PJT, 15},
    {DAT_ID_ADV, 33}, {DAT_ID_HDT, 31}, {DAT_ID_AVR, 29}, {DAT_ID_BPQ, 41}, {DAT_ID_GGK, 7},
    {DAT_ID_VGK, 16}, {DAT_ID_VHD, 17}, {DAT_ID_ROT, 32},
};

}  // namespace

TrimblePorts& trimble_ports() {
  static TrimblePorts ports;
  return ports;
}

std::uint8_t zarpofrq_to_trimble(DAT_FRQ rate) {
  switch (rate) {
    case DAT_FRQ_START:
    case DAT_FRQ_OFF:
      return 0;
    case DAT_FRQ_ONCE:
      return 255;
    case DAT_FRQ_50HZ:
      return 15;
    case DAT_FRQ_20HZ:
      return 13;
    case DAT_FRQ_10HZ:
      return 1;
    case DAT_FRQ_5HZ:
      return 2;
    case DAT_FRQ_2HZ:
      return 11;
    case DAT_FRQ_2S:
      return 4;
    case DAT_FRQ_5S:
      return 5;
    case DAT_FRQ_10S:
      return 6;
    case DAT_FRQ_15S:
      return 12;
    case DAT_FRQ_30S:
      return 7;
    case DAT_FRQ_1M:
      return 8;
    case DAT_FRQ_5M:
      return 9;
    case DAT_FRQ_10M:
      return 10;
    default:
      return 3;
  }
}

std::uint8_t trimble_outmsg_convert_frq(DAT_FRQ rate) {
  switch (rate) {
    case DAT_FRQ_ONCE:
    case DAT_FRQ_AUTO:
    case DAT_FRQ_1HZ:
      return 2;
    case DAT_FRQ_10HZ:
      return 1;
    case DAT_FRQ_2S:
      return 3;
    case DAT_FRQ_5S:
      return 4;
    case DAT_FRQ_10S:
      return 5;
    case DAT_FRQ_30S:
      return 6;
    default:
      return 15;
  }
}

QZ_INT32 trimble_set_apfl_header(std::uint8_t* buf, QZ_INT32* index, std::uint8_t ifctry) {
  if (buf == nullptr || index == nullptr) return -1;
  const std::uint8_t header[7] = {0, 0, 0, 3, 0, 1, ifctry};
  std::memcpy(buf + *index, header, sizeof header);
  *index += sizeof header;
  return 0;
}

QZ_INT32 trimble_compages_package(TRIMBLE_DATAID type, const std::uint8_t* data, QZ_INT32 n,
                                  std::uint8_t* out, QZ_INT32* outlen) {
  if (data == nullptr || out == nullptr || outlen == nullptr) {
    GNSS_LOG(7, "trimble packet without data\n");
    return -1;
  }
  if (n < 0 || n > 255) {
    GNSS_LOG(7, "trimble packet data of %d bytes\n", n);
    return -1;
  }
  out[0] = STX;
  out[1] = 0;
  out[2] = static_cast<std::uint8_t>(type);
  out[3] = static_cast<std::uint8_t>(n);
  std::memcpy(out + 4, data, n);
  std::uint8_t sum = 0;
  for (QZ_INT32 i = 1; i < n + 4; ++i) sum = static_cast<std::uint8_t>(sum + out[i]);
  out[n + 4] = sum;
  out[n + 5] = ETX;
  *outlen = n + 6;
  return 0;
}

QZ_INT32 trimble_set_uart(std::uint32_t baud) {
  GNSS_LOG(5, "trimble set uart frq:%d\n", static_cast<int>(baud));
  return send_appfile(AppFile().add({kRecordSerialPort, 4, kPortUart, baud_code(baud), 0, 0}),
                      "uart");
}

QZ_INT32 trimble_set_uart_of_gsensor(std::uint32_t baud) {
  return send_appfile(AppFile().add({kRecordSerialPort, 4, kPortGsensor, baud_code(baud), 0, 0}),
                      "gsensor uart");
}

QZ_INT32 trimble_set_unlogall() {
  return send_appfile(
      AppFile(1).add({kRecordOutputMessage, 4, kOutputAll, trimble_ports().iport, 0, 0}),
      "unlogall");
}

QZ_INT32 trimble_set_disable_com1() {
  static constexpr std::uint8_t kPacket[] = {0x02, 0x00, 0x64, 0x0D, 0x05, 0x00, 0x00,
                                             0x03, 0x00, 0x01, 0x00, 0x07, 0x04, 0x00,
                                             0x00, 0x00, 0x00, 0x85, 0x03};
  if (disable_flag) return 0;
  if (write_all(trimble_ports().fd_cmd, kPacket, sizeof kPacket, "com1 off") != 0) return -1;
  disable_flag = 1;
  return 0;
}

QZ_INT32 trimble_set_com1_output_1hzgga() {
  static constexpr std::uint8_t kPacket[] = {0x02, 0x00, 0x64, 0x0D, 0x05, 0x00, 0x00,
                                             0x03, 0x00, 0x01, 0x00, 0x07, 0x04, 0x06,
                                             0x00, 0x03, 0x00, 0x8E, 0x03};
  QZ_INT32 result = 0;
  for (int i = 0; i < 2; ++i) {
    if (write_all(trimble_ports().fd_cmd, kPacket, sizeof kPacket, "com1 gga") != 0) result = -1;
    gnss_sleep_ms(100);
  }
  return result;
}

QZ_INT32 trimble_board_reset(std::uint8_t reset_flag) {
  GNSS_LOG(5, "trimble clean gnss\n");
  const std::uint8_t data[] = {0xFF, reset_flag, 'R', 'E', 'S', 'E', 'T'};
  return send_packet(trimble_ports().fd_cmd, RESETTB, data, sizeof data, "reset");
}

QZ_INT32 trimble_set_outmsg_record(std::uint32_t dat_id, DAT_FRQ rate) {
  const std::uint8_t port = trimble_ports().iport;
  // Corrections are produced at 1 Hz or not at all.
  const std::uint8_t t = rate == DAT_FRQ_1HZ ? 3 : 0;
  AppFile file;
  switch (dat_id) {
    case DAT_ID_CMR:
      file.add({kRecordOutputMessage, 5, kOutputCmr, port, t, 0, 2});
      break;
    case DAT_ID_CMR2:
      file.add({kRecordOutputMessage, 5, kOutputCmr, port, t, 0, 0});
      break;
    case DAT_ID_SCMR:
      file.add({kRecordOutputMessage, 5, kOutputCmr, port, t, 0, 3});
      break;
    case DAT_ID_RTCM:
      file.add({kRecordOutputMessage, 5, kOutputRtcm, port, t, 0, 0x11});
      break;
    case DAT_ID_RTCMV3: {
      const std::uint8_t g = trimble_outmsg_convert_frq(rate);
      const auto c = static_cast<std::uint8_t>(g * 17);
      file.add({kRecordOutputMessage, 12, kOutputRtcm, port, t, 0, 0x21, 0, 0, 0, c, 0xFF, 0, 0});
      break;
    }
    case DAT_ID_AUTO_DIFF:
    case DAT_ID_RTCMV32:
    case DAT_ID_RTCMV3X:
      file.add(
          {kRecordOutputMessage, 12, kOutputRtcm, port, t, 0, 0x31, 0, 0, 0, 0xFF, 0xFF, 0x3E, 0});
      break;
    case DAT_ID_RTD: {
      std::uint8_t packet[] = {0x02, 0x00, 0x64, 0x15, 0x00, 0x00, 0x00, 0x03, 0x00,
                               0x01, 0x00, 0x07, 0x0C, 0x03, 0x0F, 0x01, 0x00, 0x0A,
                               0x04, 0x00, 0x00, 0x22, 0x55, 0x20, 0x00, 0x48, 0x03};
      if (rate != DAT_FRQ_1HZ) {
        packet[15] = 0x00;
        packet[25] = 0x47;
      }
      return write_all(trimble_ports().fd_cmd, packet, sizeof packet, "rtd");
    }
    default:
      GNSS_LOG(7, "trimble correction output %u has no record\n", dat_id);
      return -1;
  }
  return send_appfile(file, "correction output");
}

QZ_INT32 trimble_set_gga_data(DAT_FRQ rate, NMEA_TYPE_ENUM type) {
  nmea_set_gga_div(rate);
  const std::uint8_t talker = type == NMEA_TYPE_GP ? 1 : 0;
  return send_appfile(AppFile().add({kRecordOutputMessage, 12, kOutputGga, trimble_ports().iport,
                                     zarpofrq_to_trimble(rate), 0, 0x48, talker, 0, 0, 0, 0, 0, 0}),
                      "gga");
}

QZ_INT32 trimble_set_gpgga_to_gsensor(DAT_FRQ rate) {
  return send_appfile(AppFile().add({kRecordOutputMessage, 4, kOutputGga, kPortGsensor,
                                     zarpofrq_to_trimble(rate), 0}),
                      "gsensor gga");
}

QZ_INT32 trimble_set_nmea_data(DAT_FRQ rate, DAT_ID id) {
  for (const NmeaCode& entry : kNmeaCodes) {
    if (entry.id != id) continue;
    return send_appfile(AppFile().add({kRecordOutputMessage, 4, entry.code, trimble_ports().iport,
                                       zarpofrq_to_trimble(rate), 0}),
                        "nmea");
  }
  GNSS_LOG(7, "trimble nmea output %u has no code\n", static_cast<unsigned>(id));
  return -1;
}

QZ_INT32 trimble_set_gsof_posinfo(DAT_FRQ) { return send_gsof({2, 1, 12}, 2, "gsof posinfo"); }
QZ_INT32 trimble_set_gsof_blh(DAT_FRQ) { return send_gsof({2}, 1, "gsof blh"); }
QZ_INT32 trimble_set_gsof_postime(DAT_FRQ rate) {
  return send_gsof({1}, zarpofrq_to_trimble(rate), "gsof postime");
}
QZ_INT32 trimble_set_gsof_dops(DAT_FRQ rate) {
  return send_gsof({9}, zarpofrq_to_trimble(rate), "gsof dops");
}
QZ_INT32 trimble_set_gsof_posvcv(DAT_FRQ rate) {
  return send_gsof({11}, zarpofrq_to_trimble(rate), "gsof posvcv");
}
QZ_INT32 trimble_set_gsof_possigma(DAT_FRQ rate) {
  return send_gsof({12}, zarpofrq_to_trimble(rate), "gsof possigma");
}
QZ_INT32 trimble_set_gsof_ecef_pos(DAT_FRQ rate) {
  return send_gsof({3}, zarpofrq_to_trimble(rate), "gsof ecef");
}
QZ_INT32 trimble_set_gsof_ecef_delta(DAT_FRQ rate) {
  return send_gsof({3, 6}, zarpofrq_to_trimble(rate), "gsof ecef delta");
}
QZ_INT32 trimble_set_gsof_received_baseinfo(DAT_FRQ rate) {
  return send_gsof({35}, zarpofrq_to_trimble(rate), "gsof base");
}
QZ_INT32 trimble_set_gsof_34(DAT_FRQ rate) {
  return send_gsof({48}, zarpofrq_to_trimble(rate), "gsof satellites");
}

QZ_INT32 trimble_set_obs(DAT_FRQ rate) {
  trimble_set_raw_div(rate);
  // Raw output is never switched off: off asks for 1 Hz.
  const DAT_FRQ sent = rate == DAT_FRQ_OFF ? DAT_FRQ_1HZ : rate;
  return send_appfile(AppFile().add({kRecordOutputMessage, 8, kOutputRaw, trimble_ports().iport,
                                     zarpofrq_to_trimble(sent), 0, 7, 1, 0, 0}),
                      "raw");
}

QZ_INT32 trimble_set_ppsout() {
  return send_appfile(AppFile().add({kRecordOutputMessage, 4, kOutputPps, kPortPps, 3, 0}), "pps");
}

QZ_INT32 trimble_set_rt29(DAT_FRQ) {
  static constexpr std::uint8_t kPacket[] = {0x02, 0x00, 0x56, 0x03, 0x01, 0x00, 0x01, 0x5B, 0x03};
  return write_all(trimble_ports().fd_dat, kPacket, sizeof kPacket, "raw request");
}

QZ_INT32 trimble_set_eph(DAT_FRQ) {
  TRIMBLE_SAT_STATUS status{};
  trimble_prc_gsof_get_svstatus(&status);
  struct Group {
    const std::uint32_t* flags;
    int count;
    std::uint8_t subtype;
    int first;
  };
  const Group groups[] = {
      {status.gps, 32, 1, 1},      {status.glonass, 24, 9, 52}, {status.beidou, 63, 21, 1},
      {status.galileo, 36, 11, 1}, {status.qzss, 10, 14, 193},  {status.irnss, 7, 26, 1},
  };
  for (const Group& group : groups) {
    for (int i = 0; i < group.count; ++i) {
      if (group.flags[i] != 1) continue;
      const std::uint8_t data[] = {group.subtype, static_cast<std::uint8_t>(i + group.first), 0};
      if (send_packet(trimble_ports().fd_dat, GETSVDATA, data, sizeof data, "ephemeris") != 0) {
        return -1;
      }
    }
  }
  return 0;
}

namespace {
TRIMBLE_GNSS_STATE gnss_state = GNSS_UNKOWNING_STATE;
}

TRIMBLE_GNSS_STATE trimble_gnss_state_get() { return gnss_state; }
void trimble_gnss_state_set(TRIMBLE_GNSS_STATE state) { gnss_state = state; }

TRIMBLE_SAT_STATUS& trimble_sat_status() {
  static TRIMBLE_SAT_STATUS table{};
  return table;
}

QZ_INT32 trimble_prc_gsof_get_svstatus(TRIMBLE_SAT_STATUS* out) {
  if (out == nullptr) return -1;
  *out = trimble_sat_status();
  trimble_sat_status() = TRIMBLE_SAT_STATUS{};
  return 0;
}

namespace {
std::uint32_t raw_div = 1000;
}

void trimble_set_raw_div(DAT_FRQ rate) {
  switch (rate) {
    case DAT_FRQ_50HZ:
      raw_div = 20;
      break;
    case DAT_FRQ_20HZ:
      raw_div = 50;
      break;
    case DAT_FRQ_10HZ:
      raw_div = 100;
      break;
    default:
      raw_div = 1000;
  }
}

std::uint32_t trimble_raw_div() { return raw_div; }

}  // namespace qz::gnss
