// The Trimble driver's operations: the three ports and their baud rate, the firmware version, the
// output subscriptions it remembers, the power and reset lines, and the receive step.
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "libs/file_io/output_file.h"
#include "libs/gnss/core/commands.h"
#include "libs/gnss/core/library.h"
#include "libs/gnss/core/log.h"
#include "libs/gnss/core/serial.h"
#include "libs/gnss/drivers/trimble/trimble.h"

namespace qz::gnss {
namespace {

// On a board type below GNSS_BOARD_TYPE__BD930P the command and correction ports open at 38400 and
// the command link is then raised to 115200; other boards open at 115200 at once. The data port
// opens at 115200 on both.
constexpr std::int32_t kOlderBoardBaud = 38400;
constexpr std::int32_t kBaud = 115200;
// Tried in this order to quiet an older board whose rate is not known. The loop leaves the host
// port at 9600, so the attempts that follow set their own rate first.
constexpr std::int32_t kSearchRates[] = {115200, 38400, 9600};
// The pauses bound how long a setup can block. A round takes up to 3 x 300 ms to quiet the board,
// 3 x 800 ms to change the rate and 3 x 700 ms to check it, 5.4 s in all, so three failed rounds
// pause for about 16 s.
constexpr int kBaudRounds = 3;
constexpr int kBaudTries = 3;
constexpr unsigned kUnlogPauseMs = 300;
constexpr unsigned kBaudPauseMs = 400;
constexpr unsigned kCheckPauseMs = 300;
constexpr int kAckReadBytes = 20;
constexpr std::uint8_t kEnq = 0x05;
constexpr std::uint8_t kAck = 0x06;

constexpr std::uint8_t kVersionQuery[] = {0x02, 0x00, 0x6F, 0x00, 0x6F, 0x03};
constexpr unsigned kVersionPauseMs = 100;
constexpr int kVersionReplyBytes = 499;
constexpr int kPacketHeaderBytes = 4;
constexpr const char* kVersionFile = "/sw/oembord_version.txt";
constexpr float kUnknownVersion = 4.93f;
// Exclusive bound. It keeps the version in hundredths below 100000, so the conversion to long in
// trimble_get_proper_diff_data cannot overflow.
constexpr float kMaxVersion = 1000.0f;
constexpr long kLastRtcm30Version = 492;  // hundredths: later firmware sends RTCM 3.2

constexpr int kReadBytes = 6144;
constexpr long kSilenceMs = 3000;
constexpr unsigned kRequestPauseMs = 20;
constexpr std::uint8_t kPortIndex = 15;

// What the driver remembers between calls. The command and data descriptors are not here but in
// trimble_ports(), so opening and closing has to keep the two places in step.
struct DriverState {
  int fd_dif = -1;  // the correction port, or the command port when there is none
  GNSS_BASIC_INIT_INFO init_info{};
  GNSS_SUB_DAT_INFO subscriptions[kDatIdCount] = {};
  GNSS_STATUS_INFO status{};
  // Filled by parse_identity from the version reply; a field whose key is missing from a reply
  // keeps its earlier value.
  GNSS_BOARD_VER_STRUCT version{};
  // Set from outside through qz_gnss_set_cleaneph_status_trimble; the receive step itself moves it
  // from START to ING when the data device disappears.
  std::uint32_t cleaneph = CLEAN_EPH_STATUS_DEFAULT;
  // Cleared by the first setup, so that a later one, such as after a silence, does not wipe the
  // remembered subscriptions.
  bool first_init = true;
  TrimbleSilence silence;
  // One buffer shared by all receive steps, so two of them must not run at the same time.
  std::uint8_t chunk[kReadBytes];
};

// Built on the first call and kept until the process ends, which is what lets subscriptions and
// version outlive a reopening of the ports.
DriverState& state() {
  static DriverState instance;
  return instance;
}

// Relies on the numeric order of the board types: a new type numbered below BD930P would be given
// the 38400 start and the rate change.
bool older_board(std::uint32_t board) { return board < GNSS_BOARD_TYPE__BD930P; }

// The two failures are kept apart because trimble_set_init_port accepts a missing correction port
// but not one that refuses its setting.
enum class Opened { kYes, kNoDevice, kRefusedSetting };

// Opens a port at the rate, 8N1; a port that refuses the setting is closed again.
Opened open_serial(const char* path, std::int32_t baud, int& fd) {
  fd = gnss_uart_open(path, 0);
  // The negative result stays in fd, where the callers log it and where the receive step sees that
  // the data port still has to be opened.
  if (fd < 0) return Opened::kNoDevice;
  if (const MW_RESULT result = gnss_uart_option_set(fd, baud, 8, 1, 'n'); result != MW_OK) {
    GNSS_LOG(kLogError, "uart option set fail : %d \r\n", result);
    gnss_uart_close(&fd);
    return Opened::kRefusedSetting;
  }
  return Opened::kYes;
}

// The correction descriptor may be the command port's: it never outlives it.
void close_command_port() {
  DriverState& s = state();
  // The comparison comes before the close because it needs the descriptor's value while the
  // command port is still open.
  if (s.fd_dif == trimble_ports().fd_cmd) s.fd_dif = -1;
  gnss_uart_close(&trimble_ports().fd_cmd);
}

// The command port goes first: that forgets a shared correction descriptor before fd_dif is
// closed. In the other order one descriptor number would be closed twice, and by the second time
// it could belong to another open file.
void close_ports() {
  DriverState& s = state();
  close_command_port();
  gnss_uart_close(&s.fd_dif);
  gnss_uart_close(&trimble_ports().fd_dat);
}

// Changes the host's side of the link; the receiver's side changes through trimble_set_uart. The
// result is not looked at, since the acknowledgement check later decides whether both sides agree.
void set_command_rate(std::int32_t baud) {
  gnss_uart_option_set(trimble_ports().fd_cmd, baud, 8, 1, 'n');
}

// Looks at the first byte alone, so an ACK that arrives behind other output does not count. This
// is why the receiver is told to stop its output, and the port is flushed before an ENQ.
bool acknowledged() {
  std::uint8_t reply[kAckReadBytes];
  const int got = gnss_uart_read(trimble_ports().fd_cmd, reply, sizeof reply);
  return got > 0 && reply[0] == kAck;
}

// Reads "KEY,<value><end>" at `at` into a 64-byte field; false when the key is not there.
bool read_field(std::string_view text, std::size_t& at, const char* key, const char* format,
                char (&field)[64]) {
  // The search starts at the previous key, so keys must be read in the order in which they stand
  // in the reply. A missing key leaves `at` at npos.
  at = text.find(key, at);
  if (at == std::string_view::npos) return false;
  // The view has no terminating zero, which sscanf needs, so the rest of the text is copied into a
  // string.
  const std::string tail(text.substr(at));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // The width 63 in the formats leaves one byte of the field for the terminator. When the value
  // does not match, the field keeps its old content and the result is still true: true means that
  // the key was found.
  std::sscanf(tail.c_str(), format, field);
#pragma GCC diagnostic pop
  return true;
}

// Reads the keys in sequence and stops at the first one missing, so a reply with VERSION but no
// SERIAL updates the first field and leaves the serial number and core version as they were.
void parse_identity(std::string_view text) {
  GNSS_BOARD_VER_STRUCT& v = state().version;
  std::size_t at = 0;
  if (read_field(text, at, "VERSION", "VERSION,%63[^,],", v.gnss_hard_version) &&
      read_field(text, at, "SERIAL", "SERIAL,%63[^;];", v.gnss_sn)) {
    read_field(text, at, "CORE_VER", "CORE_VER,%63[^;];", v.gnss_cord_version);
  }
  GNSS_LOG(kLogInfo, "trimble version:%s sn:%s core:%s\n", v.gnss_hard_version, v.gnss_sn,
           v.gnss_cord_version);
}

// A version number that the correction-format test can take; a garbled one is no version.
bool plausible(float version) {
  // The finite test matters because the %f conversion also accepts the words "nan" and "inf".
  return std::isfinite(version) && version >= 0 && version < kMaxVersion;
}

// May leave an implausible number in `version` when it returns false; the caller then replaces it
// from the file or with kUnknownVersion.
bool parse_version(std::string_view text, float& version) {
  const std::size_t at = text.find("VERSION");
  if (at == std::string_view::npos) return false;
  const std::string tail(text.substr(at));
  return std::sscanf(tail.c_str(), "VERSION,%f", &version) == 1 && plausible(version);
}

// Saves two decimals, as in "5.37", for a later setup in which the receiver does not answer. A
// failed write is just logged, because the current setup goes on with the number in memory.
void store_version(float version) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", version);
  if (!file_io::replace_file(kVersionFile, text)) {
    GNSS_LOG(kLogDebug, "write %s err\n", kVersionFile);
  }
}

// Applies the same plausibility test as a live reply, so a damaged file counts as having no
// version.
bool stored_version(float& version) {
  std::FILE* file = std::fopen(kVersionFile, "r");
  if (file == nullptr) return false;
  const bool read = std::fscanf(file, "%f", &version) == 1 && plausible(version);
  std::fclose(file);
  return read;
}

// This range and those in is_nmea depend on the order of DAT_ID: an identifier inserted inside a
// range is treated as that kind of message.
bool is_correction(DAT_ID id) { return id >= DAT_ID_AUTO_DIFF && id <= DAT_ID_RTD; }

bool is_nmea(DAT_ID id) {
  return id == DAT_ID_GSV || (id >= DAT_ID_GSA && id <= DAT_ID_PJT) ||
         (id >= DAT_ID_ADV && id <= DAT_ID_ROT);
}

// The command of one subscription: -1 when it could not be sent, or when a correction is asked
// of a rover.
QZ_INT32 subscribe(const GNSS_SUB_DAT_INFO& sub) {
  const DAT_ID id = sub.datid;
  const DAT_FRQ rate = sub.datfrq;
  if (is_correction(id)) {
    // Setting up a rover puts the mode at NONE, so correction subscriptions remembered from base
    // operation are refused when they are sent again.
    if (trimble_base_mode() == GNSS_BASE_MODE__NONE) return -1;
    return trimble_set_outmsg_record(id, rate);
  }
  if (is_nmea(id)) return trimble_set_nmea_data(rate, id);
  switch (id) {
    case DAT_ID_RAW:
      return trimble_set_obs(rate);
    case DAT_ID_EPH:
      return trimble_set_eph(rate);
    case DAT_ID_GGA:
    case DAT_ID_QZPPP:
    case DAT_ID_GPPOS:
      return trimble_set_gga_data(rate, sub.nmea_type_enum);
    case DAT_ID_BLH:
    case DAT_ID_TIME:
    case DAT_ID_PRE:
    case DAT_ID_POSINFO:
      // The call carries the rate but not the identifier, so these four subscriptions are the same
      // command to the receiver.
      return trimble_set_gsof_posinfo(rate);
    case DAT_ID_DOP:
      return trimble_set_gsof_dops(rate);
    case DAT_ID_SV_TRACK:
      return trimble_set_gsof_34(rate);
    case DAT_ID_BASE_POSITION:
      return trimble_set_gsof_received_baseinfo(rate);
    case DAT_ID_GSENSOR:
      trimble_set_nmea_data(DAT_FRQ_10HZ, DAT_ID_RMC);
      return 0;
    case DAT_ID_POSVCV:
      return trimble_set_gsof_posvcv(rate);
    case DAT_ID_VELOCITY:
    case DAT_ID_SIGMA:
      return trimble_set_rt29(rate);
    // Identifiers without a command of their own are still remembered by the caller, and report
    // success.
    default:
      return 0;
  }
}

long elapsed_ms(const timespec& since, const timespec& now) {
  // The nanosecond part may be negative and still gives the right sum: from 1.9 s to 2.1 s is 1000
  // - 800 = 200 ms.
  return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

// A port that returned end of file: after 3 s of it the receiver is set up again, unless an
// ephemeris clear is under way (the receiver restarts then on its own).
void note_end_of_file() {
  DriverState& s = state();
  timespec now{};
  // A monotonic clock, so that setting the system time can neither trigger nor delay a new setup.
  clock_gettime(CLOCK_MONOTONIC_RAW, &now);
  if (!s.silence.empty_read(now)) return;
  GNSS_LOG(kLogError, "reinit gnss board\n");
  if (s.cleaneph != CLEAN_EPH_STATUS_DEFAULT) return;
  qz_gnss_init_trimble(&library().board);
  trimble_set_disable_com1();
}

}  // namespace

// The first empty read starts the count and later ones compare with it. Once true is returned the
// count is cleared, so a receiver that stays silent is set up again after a further period, not on
// each read.
bool TrimbleSilence::empty_read(const timespec& now) {
  if (!running) {
    running = true;
    since = now;
    return false;
  }
  // The limit itself is not enough: 3000 ms still returns false, 3001 ms returns true.
  if (elapsed_ms(since, now) <= kSilenceMs) return false;
  running = false;
  return true;
}

TrimbleSilence& trimble_silence() { return state().silence; }

// Opens command, correction and data port in that order. A failure leaves the ports opened before
// it open, so with just the data port missing the version can still be asked for; the next call
// closes them.
QZ_INT32 trimble_set_init_port(const GNSS_BASIC_INIT_INFO* info) {
  if (info == nullptr) return -1;
  DriverState& s = state();
  TrimblePorts& ports = trimble_ports();
  // Makes the function repeatable: descriptors from an earlier setup are released before the new
  // ones overwrite them.
  close_ports();
  const GNSS_BOARD_PORT_INFO& wiring = info->portinfo;
  const std::int32_t baud = older_board(info->boardtype) ? kOlderBoardBaud : kBaud;
  switch (open_serial(wiring.port_cmd_path, baud, ports.fd_cmd)) {
    case Opened::kYes:
      break;
    case Opened::kNoDevice:
      GNSS_LOG(kLogError, "open uart err on: %d\n", ports.fd_cmd);
      return -1;
    case Opened::kRefusedSetting:
      return -1;
  }
  switch (open_serial(wiring.port_recvdiff_path, baud, s.fd_dif)) {
    case Opened::kYes:
      break;
    case Opened::kNoDevice:
      // Wiring without a separate correction port is no error: corrections then share the command
      // port, and close_command_port undoes the sharing.
      s.fd_dif = ports.fd_cmd;
      GNSS_LOG(kLogInfo, "use s_trimble_fd_cmd as s_trimble_fd_dif\n");
      break;
    case Opened::kRefusedSetting:
      GNSS_LOG(kLogError, "diff uart option set fail\r\n");
      return -1;
  }
  if (open_serial(wiring.port_dat_path, kBaud, ports.fd_dat) != Opened::kYes) {
    GNSS_LOG(kLogError, "open usb err on: %d\n", ports.fd_dat);
    return -1;
  }
  ports.iport = kPortIndex;
  GNSS_LOG(kLogInfo, "cmd fd:%d dat fd:%d dif fd:%d\n", ports.fd_cmd, ports.fd_dat, s.fd_dif);
  return 0;
}

// Moves the host to the rate, sends one ENQ and expects an ACK, which shows that both sides use
// the same rate. A return of -1 can also mean that the port refused the rate, and then it is
// closed.
QZ_INT32 trimble_check_oem_baud_com_rate(std::int32_t baud) {
  const int fd = trimble_ports().fd_cmd;
  if (const MW_RESULT result = gnss_uart_option_set(fd, baud, 8, 1, 'n'); result != MW_OK) {
    GNSS_LOG(kLogError, "set uart option err on:%d\r\n", result);
    close_command_port();
    return -1;
  }
  // Drops what was received or queued before, since old bytes in front of the ACK would make
  // acknowledged() fail.
  tcflush(fd, TCIOFLUSH);
  if (gnss_uart_write(fd, &kEnq, 1) != 1) GNSS_LOG(kLogError, "enq write err\n");
  gnss_sleep_ms(kBaudPauseMs);
  return acknowledged() ? 0 : -1;
}

// Returns at once for newer boards. For an older one each round quiets the receiver, asks for
// 115200 and then confirms it; success comes from the ENQ check alone.
QZ_INT32 trimble_set_init_port_baudrate() {
  if (!older_board(library().board.boardtype)) return 0;
  for (int round = 0; round < kBaudRounds; ++round) {
    // Whatever rate the receiver is at, it stops talking, so that its answers can be read.
    for (const std::int32_t rate : kSearchRates) {
      set_command_rate(rate);
      trimble_set_unlogall();
      gnss_sleep_ms(kUnlogPauseMs);
    }
    for (int attempt = 0; attempt < kBaudTries; ++attempt) {
      // Sent once at each rate because the receiver may be at either: at 38400 the first command
      // moves it, and at 115200 the second one reaches it.
      set_command_rate(kOlderBoardBaud);
      trimble_set_uart(kBaud);
      gnss_sleep_ms(kBaudPauseMs);
      set_command_rate(kBaud);
      trimble_set_uart(kBaud);
      gnss_sleep_ms(kBaudPauseMs);
      // Ends the attempts early but does not count as success yet; the check below follows in
      // either case.
      if (acknowledged()) break;
    }
    for (int attempt = 0; attempt < kBaudTries; ++attempt) {
      if (trimble_check_oem_baud_com_rate(kBaud) == 0) {
        GNSS_LOG(kLogInfo, "iBuadrate[%d]\n", kBaud);
        return 0;
      }
      gnss_sleep_ms(kCheckPauseMs);
    }
  }
  GNSS_LOG(kLogError, "com baud set and check failed \n");
  return -1;
}

// Takes the version from the receiver, else from the version file, else from kUnknownVersion, and
// chooses the correction format by it. A silent receiver is therefore no error, and -1 is returned
// for a null argument alone.
QZ_INT32 trimble_get_proper_diff_data(AUTO_DIFF_DATA_STRUCT* out) {
  if (out == nullptr) return -1;
  const int fd = trimble_ports().fd_cmd;
  // A failed write does not end the function: without a usable reply the stored version is used.
  if (gnss_uart_write(fd, kVersionQuery, sizeof kVersionQuery) != sizeof kVersionQuery) {
    GNSS_LOG(kLogError, "version query write err\n");
  }
  gnss_sleep_ms(kVersionPauseMs);
  char reply[kVersionReplyBytes];
  const int got = gnss_uart_read(fd, reply, sizeof reply);
  // The reply may hold any byte: only what came is looked at, behind the packet header.
  const std::string_view text =
      got > kPacketHeaderBytes
          ? std::string_view(reply + kPacketHeaderBytes,
                             static_cast<std::size_t>(got) - kPacketHeaderBytes)
          : std::string_view();
  parse_identity(text);
  float version = 0;
  if (parse_version(text, version)) {
    store_version(version);
  } else {
    GNSS_LOG(kLogError, "cant get trimble version,read front file\n");
    if (!stored_version(version)) {
      GNSS_LOG(kLogError, "cant get trimble version\n");
      // 4.93 is just past kLastRtcm30Version, so an unknown receiver gets DAT_ID_RTCMV32. It is
      // also stored, and the next setup without an answer reads it back.
      version = kUnknownVersion;
      store_version(version);
    }
  }
  const float hundredths = version * 100.0f;
  // The 0.3 makes up for the rounding of float. 4.93f times 100 is about 492.99998, which alone
  // would be cut to 492 and select the older format; with 0.3 added it gives 493. 4.92 gives 492.3
  // and so stays 492.
  const long k = static_cast<long>(static_cast<double>(hundredths) + 0.3);
  out->dat_id = k <= kLastRtcm30Version ? DAT_ID_RTCMV3 : DAT_ID_RTCMV32;
  std::snprintf(out->gnss_hard_version, sizeof out->gnss_hard_version, "%.2f", version);
  return 0;
}

// DAT_FRQ_OFF is the mark by which trimble_check_and_set_request_data skips an entry.
void trimble_sub_dat_info_init() {
  for (GNSS_SUB_DAT_INFO& sub : state().subscriptions) {
    sub.datfrq = DAT_FRQ_OFF;
    sub.datmask = 0;
  }
}

QZ_INT32 trimble_get_sub_dat_info(std::uint32_t dat_id, GNSS_SUB_DAT_INFO* out) {
  if (out == nullptr || dat_id >= kDatIdCount) return -1;
  const GNSS_SUB_DAT_INFO& stored = state().subscriptions[dat_id];
  // Taken from the argument, because the stored identifier is not filled in until the first
  // subscription.
  out->datid = static_cast<DAT_ID>(dat_id);
  out->datfrq = stored.datfrq;
  out->datmask = stored.datmask;
  out->datstatus = stored.datstatus;
  return 0;
}

// Remembers the request before sending it, so one that fails now is still sent again by
// trimble_check_and_set_request_data.
QZ_INT32 qz_gnss_set_subdat_log_trimble(GNSS_SUB_DAT_INFO* sub) {
  if (sub == nullptr) return -1;
  // Must come before the table is indexed, since the identifier is used directly as the index.
  if (sub->datid >= kDatIdCount) {
    GNSS_LOG(kLogError, "err dat_id[%u]\n", sub->datid);
    return -1;
  }
  GNSS_SUB_DAT_INFO& stored = state().subscriptions[sub->datid];
  stored.datid = sub->datid;
  stored.datfrq = sub->datfrq;
  stored.datmask = sub->datmask;
  stored.nmea_type_enum = sub->nmea_type_enum;
  if (subscribe(*sub) != 0) {
    GNSS_LOG(kLogError, "trimble_set_log err\n");
    return -1;
  }
  return 0;
}

// Sends each active subscription twice with 20 ms after each, so ten of them pause for 400 ms.
// Failures are logged by the setter and do not stop the loop; the result is 0 in any case.
QZ_INT32 trimble_check_and_set_request_data() {
  for (std::uint32_t id = 0; id < kDatIdCount; ++id) {
    const GNSS_SUB_DAT_INFO& stored = state().subscriptions[id];
    if (stored.datfrq == DAT_FRQ_OFF) continue;
    // A copy, because the setter writes its argument back into the same table entry.
    GNSS_SUB_DAT_INFO again{stored.datid, stored.datfrq, stored.datmask, 0, stored.nmea_type_enum};
    for (int i = 0; i < 2; ++i) {
      qz_gnss_set_subdat_log_trimble(&again);
      gnss_sleep_ms(kRequestPauseMs);
    }
  }
  return 0;
}

QZ_INT32 qz_gnss_reset_trimble(GNSS_RESET_TYPE type) {
  // When the pins handle the reset, their result is final; otherwise the type is translated into a
  // command to the receiver.
  if (QZ_INT32 result = 0; reset_by_pins(library().board.portinfo, type, result)) return result;
  switch (type) {
    case GNSS_RESET_TYPE_SOFTWARE:
      return trimble_board_reset(0);
    case GNSS_RESET_TYPE_CLEANCONFIG:
      return trimble_board_reset(1);
    case GNSS_RESET_TYPE_CLEANEPH:
      return trimble_board_reset(2);
    default:
      GNSS_LOG(kLogError, "not support reset type[ %u ]\n", type);
      return -1;
  }
}

// Opens the ports, agrees on the rate, reads the version and then sets the sensor output. Port and
// rate failures are remembered and turn the result into -1 at the end, while a failure to set the
// sensor's port ends the setup at once.
QZ_INT32 qz_gnss_init_trimble(GNSS_BASIC_INIT_INFO* info) {
  if (info == nullptr) return -1;
  DriverState& s = state();
  if (s.first_init) {
    trimble_sub_dat_info_init();
    s.first_init = false;
  }
  // Kept because the receive step takes the data port's path from here when it has to open the
  // port again.
  s.init_info = *info;
  // A board that cannot be reached is still asked for its version: the correction format then
  // comes from the version file.
  const bool ports = trimble_set_init_port(info) == 0;
  if (!ports) GNSS_LOG(kLogError, "trimble port init err\n");
  const bool baud = trimble_set_init_port_baudrate() == 0;
  if (trimble_get_proper_diff_data(&s.status.autodiff) != 0) {
    GNSS_LOG(kLogError, "get gnss version  err\n");
    return -1;
  }
  if (trimble_set_uart_of_gsensor(kBaud) != 0) {
    GNSS_LOG(kLogError, "trimble_set_uart_of_gsensor err\n");
    return -1;
  }
  const bool gga = trimble_set_gpgga_to_gsensor(DAT_FRQ_10HZ) == 0;
  return ports && baud && gga ? 0 : -1;
}

QZ_INT32 qz_gnss_pub_diffdata_trimble_new(QZ_INT32 fd, QZ_INT8* data, QZ_INT32 length) {
  if (data != nullptr && length > 0) {
    // Zero-filled, so a two-byte packet d3 00 is logged as d3 00 00 00 without reading past its
    // end.
    std::uint8_t first[4] = {};
    std::memcpy(first, data, static_cast<std::size_t>(std::min(length, 4)));
    GNSS_LOG(kLogInfo, "datbuf[0]:%02x,datbuf[1]:%02x,datbuf[2]:%02x,datbuf[3]:%02x\n", first[0],
             first[1], first[2], first[3]);
  }
  return write_corrections(fd, data, length);
}

QZ_INT32 qz_gnss_pub_diffdata_trimble(QZ_INT8* data, QZ_INT32 length) {
  return qz_gnss_pub_diffdata_trimble_new(state().fd_dif, data, length);
}

// Hands out what the last setup read; the receiver is not asked.
QZ_INT32 qz_gnss_get_version_trimble(GNSS_BOARD_VER_STRUCT* out) {
  if (out == nullptr) return -1;
  *out = state().version;
  return 0;
}

// A reference to the live state, so its content changes with the next setup.
const AUTO_DIFF_DATA_STRUCT& trimble_auto_diff() { return state().status.autodiff; }

QZ_INT32 qz_gnss_set_cleaneph_status_trimble(QZ_UINT32 status) {
  state().cleaneph = status;
  return 0;
}

QZ_INT32 qz_gnss_get_cleaneph_status_trimble() { return static_cast<QZ_INT32>(state().cleaneph); }

// Does at most one read per call and returns 0 when bytes went to the buffer. A result of -1 is
// also the ordinary outcome of a call that brought no data, so the caller is expected to call
// again.
QZ_INT32 trimble_set_data_recv() {
  DriverState& s = state();
  TrimblePorts& ports = trimble_ports();
  ReceiveBuffer* buffer = library().primary.get();
  if (buffer == nullptr) return -1;
  const char* path = s.init_info.portinfo.port_dat_path;
  // After a clear is started, the vanished device node shows that the receiver has gone down.
  // Moving to ING makes this happen once, and later calls go on to open the port again.
  if (s.cleaneph == CLEAN_EPH_STATUS_START && ::access(path, F_OK) != 0) {
    s.cleaneph = CLEAN_EPH_STATUS_ING;
    GNSS_LOG(kLogInfo, "%s don't exist!\n", path);
    gnss_uart_close(&ports.fd_dat);
    return -1;
  }
  // A port that could not be opened is tried again on each call, so the data comes back without a
  // new setup once the device appears.
  if (ports.fd_dat < 0) {
    switch (open_serial(path, kBaud, ports.fd_dat)) {
      case Opened::kYes:
        break;
      case Opened::kNoDevice:
        gnss_detect_gnss_board(0);
        GNSS_LOG(kLogError, "open %s failed\n", path);
        return -1;
      case Opened::kRefusedSetting:
        return -1;
    }
  }
  const int got = gnss_uart_read(ports.fd_dat, s.chunk, sizeof s.chunk);
  if (got > 0) {
    s.silence.running = false;
    buffer->receive(s.chunk, static_cast<std::uint32_t>(got));
    return 0;
  }
  if (got < 0) {
    // An interrupted read says nothing about the line, so the count of silence starts over. Other
    // errors leave the count as it is.
    if (errno == EINTR) s.silence.running = false;
    return -1;
  }
  // Just a read of 0 bytes reaches this point, and it alone counts as silence.
  note_end_of_file();
  return -1;
}

// The lambdas adapt functions that take a const pointer to members that take a plain one, as
// function pointer types do not convert. A null member is an operation this driver does not offer,
// so it must be tested before a call.
const GNSS_INTERFACE_STRUCT s_gnss_interface_trimble{
    .qz_gnss_init = qz_gnss_init_trimble,
    .qz_gnss_reset = qz_gnss_reset_trimble,
    .qz_gnss_set_subdat_log = qz_gnss_set_subdat_log_trimble,
    .qz_gnss_set_uelemask = qz_gnss_set_uelemask_trimble,
    .qz_gnss_set_updopmask = qz_gnss_set_updopmask_trimble,
    .qz_gnss_set_1ppsctrl = qz_gnss_set_1ppsctrl_trimble,
    .qz_gnss_set_satellite_able =
        [](GNSS_SATELLITE_ABLE_STRUCT* able) { return qz_gnss_set_satellite_able_trimble(able); },
    .qz_gnss_set_signal_tracking =
        [](GNSS_SIGNAL_TRACKING_STRUCT* track) {
          return qz_gnss_set_signal_tracking_trimble(track);
        },
    .qz_gnss_set_base_station =
        [](GNSS_BASE_SET_STRUCT* base) { return qz_gnss_set_base_station_trimble(base); },
    .qz_gnss_set_rover_station = qz_gnss_set_rover_station_trimble,
    .qz_gnss_pub_diffdata = qz_gnss_pub_diffdata_trimble,
    .qz_gnss_pub_diffdata_new = qz_gnss_pub_diffdata_trimble_new,
    .qz_gnss_get_version = qz_gnss_get_version_trimble,
    .qz_gnss_set_rtx = qz_gnss_set_RTX_trimble,
    .qz_gnss_set_rtcmb1cb2a_able = nullptr,
    .qz_gnss_set_all_param = qz_gnss_set_all_param_trimble,
    .qz_gnss_set_cleaneph_status = qz_gnss_set_cleaneph_status_trimble,
    .qz_gnss_get_cleaneph_status = qz_gnss_get_cleaneph_status_trimble,
    .qz_gnss_set_rtk_timeout = nullptr,
    .qz_gnss_set_wide_fix = nullptr,
    .qz_gnss_get_tracking_param = nullptr,
    .qz_gnss_set_tracking_param = nullptr,
};

}  // namespace qz::gnss
