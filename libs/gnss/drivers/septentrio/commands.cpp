// The Septentrio X5 command set, port set-up and receive steps.
#include "libs/gnss/core/commands.h"

#include <termios.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "libs/gnss/core/library.h"
#include "libs/gnss/core/log.h"
#include "libs/gnss/core/nmea.h"
#include "libs/gnss/core/recording.h"
#include "libs/gnss/core/rtcm.h"
#include "libs/gnss/core/serial.h"
#include "libs/gnss/core/split_rules.h"
#include "libs/gnss/drivers/septentrio/septentrio.h"
#include "libs/gnss/drivers/unicore_common/receive.h"

namespace qz::gnss {
namespace {

// Drives a Septentrio X5 receiver over two serial ports: commands and NMEA use the command port,
// while SBF blocks and corrections use the data port. Initialisation finds the baud rate, stops
// old output, binds ten streams to fixed rates and then opens the data port. Later subscriptions
// only move message names between those streams. Most commands wait for an expected piece of the
// reply, and descriptors, recorded rates and the last reply sit in one static state. Incoming
// bytes go to two library streams and are split by one rule table, and the interface table at the
// end exposes the calls.
constexpr int kBaud = 460800;
constexpr int kFallbackBaud = 115200;
// Each round tries both baud rates, so the scan makes up to 40 attempts before it gives up.
constexpr int kBaudRounds = 20;
constexpr int kSendAttempts = 4;
// With kSendAttempts this bounds a checked command: 4 * 102 = 408 reads at most, with a pause
// after each of the first three failed attempts.
constexpr int kReadsPerAttempt = 102;
constexpr int kVersionTries = 10;
constexpr int kUsbOpenTries = 10;
constexpr unsigned kRebootMs = 10000;
constexpr double kRadToDeg = 57.29577951308232;
constexpr const char* kDefaultPowerPin = "/sys/class/leds/Board_Power/brightness";

// The position in this list is the DAT_FRQ value, so the order has to follow that enumeration. A
// null marks a rate for which there is no word.
constexpr RateWords kRates{nullptr,   "off",     " ",       nullptr, "msec20", "msec50",
                           "msec100", "msec200", "msec500", "sec1",  "sec2",   "sec5",
                           "sec10",   "sec15",   "sec30",   "sec60", nullptr,  "min5",
                           "min10",   nullptr,   nullptr,   nullptr};

// The rate of output stream n, for n = 1..10.
constexpr DAT_FRQ kStreamRate[11] = {DAT_FRQ_START, DAT_FRQ_10HZ, DAT_FRQ_5HZ, DAT_FRQ_2HZ,
                                     DAT_FRQ_1HZ,   DAT_FRQ_2S,   DAT_FRQ_5S,  DAT_FRQ_10S,
                                     DAT_FRQ_15S,   DAT_FRQ_30S,  DAT_FRQ_1M};

// One receiver is served at a time; every function here shares this record.
struct X5State {
  // -1 means closed, for both descriptors.
  int fd_cmd = -1;
  int fd_dat = -1;
  char cmd_name[32] = {};
  char dat_name[32] = {};
  char cmd_path[64] = {};
  char dat_path[64] = {};
  // The last rate accepted for each data id. subscribe compares against it to skip repeats, and
  // DAT_FRQ_START stands for nothing asked yet.
  DAT_FRQ record[kDatIdCount] = {};
  // Holds the latest read of the last checked command. The next checked command overwrites it, so
  // a caller has to take what it needs before sending again.
  char reply[2048] = {};
  GNSS_BOARD_VER_STRUCT version{};
  std::uint32_t cleaneph = 0;
  // Set once the receiver has accepted a fixed position; set_diffdata produces corrections only
  // while it is true.
  bool is_base = false;
  // Satisfies the parameter of read_port; it is separate from cleaneph, which the interface calls
  // set and read.
  std::atomic<std::uint32_t> unused_cleaneph{0};
};

X5State& state() {
  static X5State instance;
  return instance;
}

// SBF goes out on the data port, NMEA on the command port, corrections on the data port.
const char* sbf_port() { return state().dat_name; }
const char* nmea_port() { return state().cmd_name; }
const char* diff_port() { return state().dat_name; }

QZ_INT32 result_of(bool ok) { return ok ? 0 : -1; }

// Run whenever the receiver may have lost its set-up. Without it, subscribe would take a renewed
// request for a repeat and send nothing.
void clear_records() {
  for (DAT_FRQ& rate : state().record) rate = DAT_FRQ_START;
}

void set_record(DAT_ID id, DAT_FRQ rate) {
  state().record[id] = rate;
  // Corrections are never skipped as unchanged.
  if (id >= DAT_ID_CMR && id <= DAT_ID_RTCA) {
    // This also resets the entry written just above. A second request for DAT_ID_CMR at the same
    // rate is thus sent again, and septentrio_x5_recorded_rate shows DAT_FRQ_START for this range.
    for (std::uint32_t i = DAT_ID_CMR; i <= DAT_ID_RTCA; ++i) state().record[i] = DAT_FRQ_START;
  }
}

// Drops both the unread input and the output not yet sent, so an answer to an earlier command
// cannot be taken for the answer to the next.
void discard(int fd) { tcflush(fd, TCIOFLUSH); }

// vsnprintf returns the length the full text would need. A value equal to the buffer size already
// means a lost character, so 512 bytes hold at most 511. A cut line counts as failure and is not
// sent.
bool format_line(char* text, std::size_t size, const char* format, va_list args) {
  const int length = std::vsnprintf(text, size, format, args);
  return length >= 0 && static_cast<std::size_t>(length) < size;
}

// Writes the text and waits for a reply holding `check`; an empty check only writes.
bool send_check_text(int fd, const char* text, const char* check) {
  if (fd < 0 || text == nullptr || check == nullptr) return false;
  X5State& s = state();
  const int length = static_cast<int>(std::strlen(text));
  for (int attempt = 1;; ++attempt) {
    // Repeated on every attempt, so a late answer to the previous one is thrown away first.
    discard(fd);
    // A short write ends the call at once; only a missing answer leads to another attempt.
    if (gnss_uart_write(fd, text, length) != length) {
      GNSS_LOG(kLogError, "uart_write err!\n");
      return false;
    }
    if (check[0] == '\0') return true;
    std::memset(s.reply, 0, sizeof s.reply);
    for (int read = 0; read < kReadsPerAttempt; ++read) {
      // Each read starts again at the front of the buffer, so the expected text has to come within
      // one read. One byte is kept back for the terminator.
      const int got = gnss_uart_read_outtime(fd, s.reply, sizeof s.reply - 1, 10);
      if (got <= 0) continue;
      s.reply[got] = '\0';
      if (std::strstr(s.reply, check) != nullptr) return true;
    }
    GNSS_LOG(kLogError, "send cmd '%s' err, %s\n", text, s.reply);
    // Tested before the pause, so the last failure returns without waiting another 100 ms.
    if (attempt == kSendAttempts) return false;
    gnss_sleep_ms(100);
    GNSS_LOG(kLogDebug, "resend count %d\n", attempt);
  }
}

bool send_check(int fd, const char* check, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Formats and sends on the given descriptor, for use while a port is still being set up and is not
// yet stored in the state.
bool send_check(int fd, const char* check, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  const bool fits = format_line(text, sizeof text, format, args);
  va_end(args);
  return fits && send_check_text(fd, text, check);
}

// Checked on the command port.
bool command(const char* check, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same for the stored command port. Once that port is closed the descriptor is -1, and
// send_check_text answers false.
bool command(const char* check, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  const bool fits = format_line(text, sizeof text, format, args);
  va_end(args);
  return fits && send_check_text(state().fd_cmd, text, check);
}

// A run of ten S characters makes a Septentrio port accept commands, whatever kind of input it was
// set to. With the pauses this takes about half a second.
void enable_command(int fd) {
  for (int i = 0; i < 10; ++i) {
    gnss_uart_write(fd, "S", 1);
    gnss_sleep_ms(50);
  }
}

// Puts the port into command mode and at the working rate, at both ends. The answer to the first
// line is not looked at; the result rests on the baud rate command.
bool set_baud_and_port(int fd, const char* name) {
  enable_command(fd);
  send_check(fd, " DataInOut,", "setDataInOut,%s,CMD,,\r\n", name);
  if (send_check(fd, " COMSettings,", "scs,%s,baud%d,,,,\r\n", name, kBaud)) {
    gnss_uart_option_set(fd, kBaud, 8, 1, 'n');
    return true;
  }
  // No answer may mean that the receiver has already changed its rate and answered at the new one.
  // Our end follows, and the same line is sent once more.
  gnss_uart_option_set(fd, kBaud, 8, 1, 'n');
  gnss_sleep_ms(100);
  return send_check(fd, " COMSettings,", "scs,%s,baud%d,,,,\r\n", name, kBaud);
}

// The descriptor, or -1.
int open_port(const char* device, const char* name, bool command_port) {
  int fd = gnss_uart_open(device, 0);
  if (fd < 0) {
    GNSS_LOG(kLogError, "uart open failed, errno[ %s ] \n", std::strerror(errno));
    return -1;
  }
  std::printf("init __septentrio_x5_set_init_port\n");
  // The data port needs no scan: set_init_dat_port has set the receiver's end through the command
  // port before this opens ours.
  if (!command_port) {
    gnss_uart_option_set(fd, kBaud, 8, 1, 'n');
    return fd;
  }
  for (int round = 0; round < kBaudRounds; ++round) {
    // The working rate comes first, so a receiver already set up is found on the first try.
    for (const int local : {kBaud, kFallbackBaud}) {
      enable_command(fd);
      gnss_uart_option_set(fd, local, 8, 1, 'n');
      discard(fd);
      // The line asks for 460800 whichever rate is being tried. A receiver listening at 115200 is
      // thus told to move up, and the next round can meet it there even if this answer is missed.
      if (!send_check(fd, "$R", "scs,%s,baud%d,,,,\r\n", name, kBaud)) continue;
      if (set_baud_and_port(fd, name)) {
        GNSS_LOG(kLogInfo, "scan baud rate ok\n");
        GNSS_LOG(kLogInfo, "init septentrio x5 ok %d\n", fd);
        return fd;
      }
    }
  }
  // Reached after the last round; closing here keeps the descriptor from leaking.
  gnss_uart_close(&fd);
  return -1;
}

// The value of `key`: the text between the double quotes after its equals sign. False when the
// key is there without a readable value; `out` is left alone when the key is absent.
bool identity_value(const char* reply, const char* key, char (&out)[64]) {
  // Finds the key first and then the next equals sign and quotes after it. With key="abc" in the
  // reply, open and close are four characters apart and 4 - 1 = 3 are copied.
  const char* at = std::strstr(reply, key);
  if (at == nullptr) return true;
  const char* equals = std::strchr(at, '=');
  if (equals == nullptr) return false;
  const char* open = std::strchr(equals, '"');
  if (open == nullptr) return false;
  const char* close = std::strchr(open + 1, '"');
  if (close == nullptr) return false;
  // Longer values are cut to 63 characters, which leaves room for the terminator.
  const std::size_t length = std::min<std::size_t>(close - open - 1, sizeof out - 1);
  std::memcpy(out, open + 1, length);
  out[length] = '\0';
  return true;
}

// Asks for the receiver's identity and stores firmware, serial and hardware strings. It uses a
// buffer of its own instead of the shared reply. A key missing from the reply leaves the stored
// value as it was and is not an error.
QZ_INT32 read_identity(int fd) {
  char reply[1000] = {};
  for (int i = 0; i < kVersionTries; ++i) {
    discard(fd);
    // 20 is the length of the literal: 18 characters and the line end.
    if (gnss_uart_write(fd, "lif,identification\r\n", 20) != 20) {
      GNSS_LOG(kLogError, "uart write err\n");
      return -1;
    }
    gnss_sleep_ms(200);
    std::memset(reply, 0, sizeof reply);
    gnss_uart_read_outtime(fd, reply, sizeof reply - 1, 10);
    GNSS_LOG(kLogDebug, "version: '%s'\n", reply);
    // A reply of 100 characters or fewer is taken as incomplete and asked for again. After the
    // tenth try the parsing goes ahead with whatever came last.
    if (std::strlen(reply) > 100) break;
    GNSS_LOG(kLogError, "get version err\n");
  }
  GNSS_BOARD_VER_STRUCT& v = state().version;
  if (!identity_value(reply, "firmware version", v.gnss_cord_version)) return -1;
  if (!identity_value(reply, "rxfullid=", v.gnss_sn)) return -1;
  if (!identity_value(reply, "mainboard type", v.gnss_hard_version)) return -1;
  return 0;
}

// Opens the command port and prepares both ports on the receiver's side. The order matters:
// command writes to the stored descriptor, so that has to be in place first.
QZ_INT32 set_init_port() {
  X5State& s = state();
  GNSS_LOG(kLogDebug, "com: %s\n", s.cmd_path);
  GNSS_LOG(kLogDebug, "dat: %s\n", s.dat_path);
  gnss_uart_close(&s.fd_cmd);
  s.fd_cmd = open_port(s.cmd_path, s.cmd_name, true);
  if (s.fd_cmd < 0) {
    GNSS_LOG(kLogError, "open uart err on: %s\n", s.cmd_path);
    return -1;
  }
  if (!command("DataInOut, ", "setDataInOut, %s, CMD, none\r\n", s.cmd_name)) {
    GNSS_LOG(kLogError, "setDataInOut 1 err\n");
    return -1;
  }
  // A receiver that doesn't identify itself can still be used, so this is logged and the set-up
  // goes on.
  if (read_identity(s.fd_cmd) != 0) {
    GNSS_LOG(kLogError, "get version err\n");
  } else {
    GNSS_LOG(kLogInfo, "ver: %s\n%s\n%s\n", s.version.gnss_cord_version, s.version.gnss_sn,
             s.version.gnss_hard_version);
  }
  // The data port is configured from here through the command port; our end of it is opened later
  // by set_init_dat_port.
  if (!command("DataInOut, ", "setDataInOut, %s, auto, none\r\n", s.dat_name)) {
    GNSS_LOG(kLogError, "setDataInOut 1 err\n");
    return -1;
  }
  if (!command("DataInOut, ", "setDataInOut,%s, ,none\r\n", s.dat_name)) {
    GNSS_LOG(kLogError, "setDataInOut 2 err\n");
    return -1;
  }
  return 0;
}

// Silences all ports and empties the NMEA and SBF message lists, so that streams left from a saved
// set-up don't mix with those about to be asked for. The chain stops at the first command that
// fails.
bool close_all_out() {
  return command(" DataInOut,", "setDataInOut,all, ,none\r\n") &&
         command(" NMEAOutput,", "setNMEAOutput,all,, none,\r\n") &&
         command(" SBFOutput,", "setSBFOutput,all,, none,\r\n");
}

// Binds each of the ten NMEA and SBF streams to a fixed rate, with no messages in them yet. The
// result is saved in the receiver, so a later start finds it and skips most of the work.
bool init_streams() {
  X5State& s = state();
  // The two queries stand for the whole saved set-up: the mitigation switched on and the first SBF
  // stream tied to our data port. If the data port has another name, the set-up is written again.
  const bool present =
      command("WBIMitigation, on", "gwbi\r\n") && command(s.dat_name, "getSBFOutPut, Stream1\r\n");
  if (!present) GNSS_LOG(kLogError, "check err\n");
  std::printf("__check_config %d\n", present ? 0 : 1);
  // Needed even when the set-up is present, because close_all_out has just taken the output types
  // off all ports.
  if (!command(" DataInOut,", "setDataInOut,%s,,%s,\r\n", s.dat_name, "SBF") ||
      !command(" DataInOut,", "setDataInOut,%s,,%s,\r\n", s.cmd_name, "NMEA")) {
    GNSS_LOG(kLogError, "uart_write err!\n");
    return false;
  }
  if (present) return true;
  bool ok = true;
  // Gives stream n the rate kStreamRate[n], so Stream4 runs at 1 Hz. set_output_rate counts on
  // this numbering when it picks a stream. The test of ok in the condition ends the loop after the
  // first failure.
  for (int n = 1; n <= 10 && ok; ++n) {
    ok = command(" NMEAOutput,", "setNMEAOutput, Stream%d, %s, none,%s\r\n", n, nmea_port(),
                 kRates[kStreamRate[n]]);
  }
  for (int n = 1; n <= 10 && ok; ++n) {
    ok = command(" SBFOutput,", "setSBFOutput, Stream%d, %s, none,%s\r\n", n, sbf_port(),
                 kRates[kStreamRate[n]]);
  }
  ok = ok && command(" NotchFiltering,", "snf,all,auto\r\n") &&
       command(" SatelliteUsage,", "ssu,all\r\n") && command(" SignalUsage,", "snu,all,all\r\n") &&
       command(" WBIMitigation,", "swbi,on\r\n") && command(" RAIMLevels,", "srl,on\r\n");
  if (!ok) {
    GNSS_LOG(kLogError, "set_default_config err!\n");
    return false;
  }
  GNSS_LOG(kLogInfo, "SavetoBoot...\n");
  // Comes last, so that a set-up which failed halfway is not what the receiver starts with next
  // time.
  return command("CopyConfigFile,", "exeCopyConfigFile,Current,Boot\r\n");
}

// Decides by the port's name; mixed case such as Usb does not count. USB ports get no baud rate
// command and more tries to open.
bool is_usb(const char* name) {
  return std::strstr(name, "USB") != nullptr || std::strstr(name, "usb") != nullptr;
}

// Sets the receiver's end of the data port first and then opens ours at the same rate. The rate in
// the text has to agree with kBaud, which open_port uses.
QZ_INT32 set_init_dat_port() {
  X5State& s = state();
  if (!is_usb(s.dat_name) && !command("COMSettings, ", "scs, %s, baud460800,,,,\r\n", s.dat_name)) {
    GNSS_LOG(kLogError, "setDataInOut 3 err\n");
    return -1;
  }
  gnss_uart_close(&s.fd_dat);
  const int tries = is_usb(s.dat_name) ? kUsbOpenTries : 1;
  for (int i = 0; i < tries; ++i) {
    s.fd_dat = open_port(s.dat_path, s.dat_name, false);
    if (s.fd_dat >= 0) return 0;
    // Pauses only between tries, so ten failed tries wait nine seconds.
    if (i + 1 < tries) {
      GNSS_LOG(kLogError, "re open usb com %d\n", i + 1);
      gnss_sleep_ms(1000);
    }
  }
  return -1;
}

// Returns nothing: on failure fd_dat is left at -1, and septentrio_x5_set_data_recv2 sees that and
// tries again.
void reopen_data_port() {
  X5State& s = state();
  gnss_uart_close(&s.fd_dat);
  s.fd_dat = open_port(s.dat_path, s.dat_name, false);
  GNSS_LOG(kLogInfo, "reopen dev %s\n", s.dat_path);
}

// Moves an SBF block list to the stream of a rate: removed from every stream, then added to one.
bool set_output_rate(bool sbf, DAT_FRQ rate, const char* remove, const char* add) {
  const char* check = sbf ? " SBFOutput," : " NMEAOutput,";
  const char* kind = sbf ? "SBF" : "NMEA";
  // Takes the names off all streams first. Otherwise a change of rate would leave them in the old
  // stream, and the data would come at both rates.
  if (!command(check, "set%sOutput, all,, %s,\r\n", kind, remove)) return false;
  // Switching off is complete with the removal. This case and the single output have to be dealt
  // with before the limits below, which would turn them into a running stream.
  if (rate == DAT_FRQ_OFF) return true;
  gnss_sleep_ms(10);
  if (rate == DAT_FRQ_ONCE) {
    // The once commands want bare names, so the leading sign is skipped: +DOP becomes DOP and -GGA
    // becomes GGA.
    return sbf ? command(" exeSBFOnce,", "exeSBFOnce,%s,%s\r\n", sbf_port(), add + 1)
               : command(" NMEAOnce,", "exeNMEAOnce,%s,%s\r\n", nmea_port(), remove + 1);
  }
  // Rates outside the ten streams are moved to the nearest end: anything before DAT_FRQ_10HZ in
  // the enumeration uses Stream1, anything after DAT_FRQ_1M uses Stream10.
  if (rate < DAT_FRQ_10HZ) rate = DAT_FRQ_10HZ;
  if (rate > DAT_FRQ_1M) rate = DAT_FRQ_1M;
  // DAT_FRQ_1HZ is three places after DAT_FRQ_10HZ, which gives stream 4, the one init_streams set
  // to that rate.
  const int stream = static_cast<int>(rate - DAT_FRQ_10HZ) + 1;
  return command(check, "set%sOutput, Stream%d,, %s,\r\n", kind, stream, add);
}

bool set_sbf(DAT_FRQ rate, const char* remove, const char* add) {
  return set_output_rate(true, rate, remove, add);
}

// The NMEA sentence that carries a data id, or null when the id is not served by NMEA and
// subscribe has to look further. Two ids share GGA, so a change to one moves or stops the sentence
// for both.
const char* sentence_of(DAT_ID id) {
  switch (id) {
    case DAT_ID_GGA:
    case DAT_ID_QZPPP:
      return "GGA";
    case DAT_ID_GSV:
      return "GSV";
    case DAT_ID_GSA:
      return "GSA";
    case DAT_ID_GST:
      return "GST";
    case DAT_ID_RMC:
      return "RMC";
    case DAT_ID_GLL:
      return "GLL";
    case DAT_ID_VTG:
      return "VTG";
    case DAT_ID_ZDA:
      return "ZDA";
    case DAT_ID_GRS:
      return "GRS";
    default:
      return nullptr;
  }
}

// Ties a correction format to the output type opened on the port, the command that selects its
// messages, and the messages themselves.
struct CorrectionRow {
  DAT_ID id;
  const char* type;
  const char* command;
  const char* messages;
};

// Several formats share a command and differ in their message lists. An id without a row, such as
// DAT_ID_CMR2, makes set_diffdata fail on a base.
constexpr CorrectionRow kCorrections[] = {
    {DAT_ID_CMR, "+CMRv2", "sc2o", "CMR0+CMR1+CMR2"},
    {DAT_ID_RTCM, "+RTCMv2", "sr2o", "RTCM3+RTCM32+RTCM18|19"},
    {DAT_ID_RTCMV3, "+RTCMv3", "sr3o", "RTCM1004+RTCM1012+RTCM1006+RTCM1033"},
    {DAT_ID_RTCMV32, "+RTCMv3", "sr3o", "RTCM1074+RTCM1084+RTCM1094+RTCM1124+RTCM1006+RTCM1033"},
    {DAT_ID_RTCMV3X, "+RTCMv3", "sr3o",
     "RTCM1074+RTCM1084+RTCM1094+RTCM1114+RTCM1124+RTCM1006+RTCM1033"},
    {DAT_ID_RTD, "+RTCMv2", "sr2o", "RTCM1+RTCM31+RTCM3+RTCM32"},
};

bool write_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sends on the command port without waiting for an answer and without flushing first; true means
// only that every byte was written. Callers pause afterwards instead.
bool write_line(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  const bool fits = format_line(text, sizeof text, format, args);
  va_end(args);
  if (!fits) return false;
  GNSS_LOG(kLogDebug, "tempSzcmd: %s\n", text);
  const int length = static_cast<int>(std::strlen(text));
  if (gnss_uart_write(state().fd_cmd, text, length) == length) return true;
  GNSS_LOG(kLogError, "uart_write err!\n");
  return false;
}

// Starts or stops a correction format on the data port. The outcome depends on is_base, so the
// base position has to be set before corrections are subscribed.
QZ_INT32 set_diffdata(DAT_ID id, DAT_FRQ rate) {
  // A rover produces no corrections: whatever was asked, all three output kinds are switched off,
  // and the answers are not looked at. The result is 0, so the request counts as done.
  if (!state().is_base) {
    command(" CMRv2Output,", "sc2o,+%s,none\r\n", sbf_port());
    gnss_sleep_ms(10);
    command(" RTCMv2Output,", "sr2o,+%s,none\r\n", sbf_port());
    gnss_sleep_ms(10);
    command(" RTCMv3Output,", "sr3o,+%s,none\r\n", sbf_port());
    gnss_sleep_ms(100);
    return 0;
  }
  const CorrectionRow* row = nullptr;
  for (const CorrectionRow& r : kCorrections) {
    if (r.id == id) row = &r;
  }
  if (row == nullptr) GNSS_LOG(kLogError, "not diff data [ %d ]...\n", id);
  // Sent before the missing row is dealt with; without a row the type is empty. Then the error is
  // returned.
  command(" DataInOut,", "sdio,%s,,%s\r\n", diff_port(), row ? row->type : "");
  GNSS_LOG(kLogDebug, "diff out: %s\n", row ? row->type : "");
  if (row == nullptr) {
    GNSS_LOG(kLogError, "not support dat id [ %d ]\n", id);
    return -1;
  }
  // This format needs one more line before its messages are switched on, and a failed write there
  // stops the whole request.
  if (id == DAT_ID_RTCM) {
    if (!write_line("%s,+%s,%d\r\n", "sr2b", "RTCM18|19", 2)) return -1;
    gnss_sleep_ms(100);
  }
  // Switching off uses the same command with the word none in place of the message list.
  const bool sent = write_line("%s,+%s,%s\r\n", row->command, sbf_port(),
                               rate == DAT_FRQ_OFF ? "none" : row->messages);
  gnss_sleep_ms(100);
  return result_of(sent);
}

// The rate decides only between off and on: every rate but DAT_FRQ_OFF sets the same fixed
// interval for messages 1019 and 1020. Off stops all RTCM 3 output on the data port, not just
// these two.
QZ_INT32 set_diffeph(DAT_FRQ rate) {
  if (rate == DAT_FRQ_OFF) {
    return result_of(command(" RTCMv3Output,", "setRTCMv3Output,%s,none\r\n", sbf_port()));
  }
  return result_of(command(" RTCMv3Interval,", "setRTCMv3Interval,RTCM1019+RTCM1020,60\r\n"));
}

// Turns one data request into receiver commands, trying corrections first, then NMEA and then SBF.
// An id past the table is ignored with 0, and one without a case is simply recorded.
QZ_INT32 subscribe(const GNSS_SUB_DAT_INFO& info) {
  const DAT_ID id = info.datid;
  const DAT_FRQ rate = info.datfrq;
  // Checked before the lookup below, which uses the id as an index.
  if (id >= kDatIdCount) return 0;
  // A request for one output is never a repeat.
  if (rate != DAT_FRQ_ONCE && rate == state().record[id]) return 0;
  bool ok = true;
  if ((id >= DAT_ID_CMR && id <= DAT_ID_CMR2) || (id >= DAT_ID_RTCM && id <= DAT_ID_RTD)) {
    ok = set_diffdata(id, rate) == 0;
  } else if (const char* sentence = sentence_of(id); sentence != nullptr) {
    // set_output_rate wants the same name twice, once with the sign that removes it and once with
    // the sign that adds it: -GGA and +GGA.
    const std::string remove = std::string("-") + sentence;
    const std::string add = std::string("+") + sentence;
    ok = set_output_rate(false, rate, remove.c_str(), add.c_str());
  } else {
    switch (id) {
      case DAT_ID_RAW:
        ok = set_sbf(rate, "-measepoch", "+measepoch");
        break;
      case DAT_ID_EPH:
        ok = set_sbf(rate, "-GPSNav-GLONav-GALNav-BDSnav-QZSNav",
                     "+GPSNav+GLONav+GALNav+BDSnav+QZSNav");
        gnss_sleep_ms(100);
        break;
      // These four ids come from the same blocks, so the latest request sets the rate for all of
      // them, and switching one off stops the others too.
      case DAT_ID_BLH:
      case DAT_ID_TIME:
      case DAT_ID_PRE:
      case DAT_ID_POSINFO:
        ok = set_sbf(rate, "-PVTGeodetic-PVTGeodetic-PosCovGeodetic",
                     "+PVTGeodetic+PVTGeodetic+PosCovGeodetic");
        break;
      case DAT_ID_DOP:
        ok = set_sbf(rate, "-DOP", "+DOP");
        break;
      case DAT_ID_SV_TRACK:
        ok = set_sbf(rate, "-ChannelStatus-MeasEpoch", "+ChannelStatus+MeasEpoch");
        break;
      case DAT_ID_BASE_POSITION:
        ok = set_sbf(rate, "-BaseStation", "+BaseStation");
        break;
      case DAT_ID_MAGNETOMETER:
      case DAT_ID_PLD:
      case DAT_ID_DIFFEPH:
        ok = set_diffeph(rate) == 0;
        break;
      case DAT_ID_XYZ:
        ok = set_sbf(rate, "-PVTCartesian-PosCovCartesian-VelCovCartesian",
                     "+PVTCartesian+PosCovCartesian+VelCovCartesian");
        gnss_sleep_ms(100);
        break;
      default:
        break;
    }
  }
  if (!ok) {
    GNSS_LOG(kLogError, "set sub data log err [ %d ] err!\n", id);
    return -1;
  }
  // Recorded only after the receiver accepted it, so a failed request is sent again when it is
  // repeated.
  set_record(id, rate);
  return 0;
}

// Brings the receiver from unknown state to ready. The steps build on each other: the command port
// first, then silence, then the streams, and the data port last. The first failure ends it with
// -1.
QZ_INT32 qz_gnss_init_septentrio_x5(GNSS_BASIC_INIT_INFO* info) {
  if (info == nullptr) return -1;
  X5State& s = state();
  clear_records();
  GNSS_BOARD_PORT_INFO& ports = info->portinfo;
  // A path this short counts as not given. The default goes into the caller's record and also into
  // the library's copy, which is the one the reset call reads.
  if (std::strlen(ports.powerpinpath) <= 4) {
    std::snprintf(ports.powerpinpath, sizeof ports.powerpinpath, "%s", kDefaultPowerPin);
    std::snprintf(library().board.portinfo.powerpinpath, sizeof ports.powerpinpath, "%s",
                  kDefaultPowerPin);
  }
  // Port names such as COM1 go straight into commands, so one of two characters or fewer is
  // refused before anything is sent.
  if (std::strlen(ports.port_cmd_name) <= 2) {
    GNSS_LOG(kLogError, "port_cmd_name err %s\n", ports.port_cmd_name);
    return -1;
  }
  if (std::strlen(ports.port_dat_name) <= 2) {
    GNSS_LOG(kLogError, "port_dat_name err %s\n", ports.port_dat_name);
    return -1;
  }
  std::snprintf(s.cmd_name, sizeof s.cmd_name, "%s", ports.port_cmd_name);
  std::snprintf(s.dat_name, sizeof s.dat_name, "%s", ports.port_dat_name);
  std::snprintf(s.cmd_path, sizeof s.cmd_path, "%s", ports.port_cmd_path);
  std::snprintf(s.dat_path, sizeof s.dat_path, "%s", ports.port_dat_path);
  // A new start is a rover until a base position is set again, so that corrections are not
  // produced on an old setting.
  s.is_base = false;
  if (set_init_port() != 0) {
    GNSS_LOG(kLogError, "septentrio_x5_set_init_port err\n");
    return -1;
  }
  if (!close_all_out()) {
    GNSS_LOG(kLogError, "__septentrio_x5_close_all_out err");
    return -1;
  }
  if (!init_streams()) {
    GNSS_LOG(kLogError, "__septentrio_x5_init_SBF_NMEA_out err\n");
    return -1;
  }
  if (set_init_dat_port() != 0) {
    GNSS_LOG(kLogError, "septentrio_x5_set_init_dat_port err\n");
    return -1;
  }
  if (get_save_dat_config_support() == 1) {
    // Extra blocks for saved data. Their results are not checked, so a refusal does not undo an
    // otherwise good start.
    set_sbf(DAT_FRQ_1HZ, "-Support", "+Support");
    set_sbf(DAT_FRQ_1HZ, "-MeasExtra", "+MeasExtra");
  }
  return 0;
}

// Resets by pin or by command. The command kinds block the caller for the ten seconds of
// kRebootMs; the pin kinds return what the pin helper gives.
QZ_INT32 qz_gnss_reset_septentrio_x5(GNSS_RESET_TYPE type) {
  GNSS_LOG(kLogInfo, "gnss_reset %d\n", type);
  const GNSS_BOARD_PORT_INFO& wiring = library().board.portinfo;
  const char* soft = nullptr;
  switch (type) {
    case GNSS_RESET_TYPE_POWER_ON:
    case GNSS_RESET_TYPE_POWER_OFF:
      // The receiver starts again with its saved set-up: every output is asked for anew.
      clear_records();
      return write_pin(wiring.powerpinpath, type == GNSS_RESET_TYPE_POWER_ON);
    case GNSS_RESET_TYPE_HARDWARE: {
      clear_records();
      return pulse_pin(wiring.resetpinpath);
    }
    case GNSS_RESET_TYPE_SOFTWARE:
      soft = "erst,soft,none\r\n";
      break;
    case GNSS_RESET_TYPE_CLEANCONFIG:
      soft = "erst, soft, +Config\r\n";
      break;
    case GNSS_RESET_TYPE_CLEANEPH:
      soft = "erst, soft, +SatData\r\n";
      break;
    // Returns before the records are cleared, as nothing has happened to the receiver.
    default:
      GNSS_LOG(kLogError, "not support reset type[ %d ]\n", type);
      return -1;
  }
  clear_records();
  discard(state().fd_cmd);
  const int length = static_cast<int>(std::strlen(soft));
  // Written without waiting for a reply, since the receiver is about to restart.
  const bool sent = gnss_uart_write(state().fd_cmd, soft, length) == length;
  if (!sent) GNSS_LOG(kLogError, "uart_write err!\n");
  GNSS_LOG(kLogInfo, "will reboot\n");
  gnss_sleep_ms(kRebootMs);
  // Done whether or not the write succeeded. The command port keeps its descriptor; only the data
  // port is closed and opened again.
  reopen_data_port();
  return result_of(sent);
}

QZ_INT32 qz_gnss_set_subdat_log_septentrio_x5(GNSS_SUB_DAT_INFO* info) {
  if (info == nullptr) return -1;
  if (subscribe(*info) != 0) {
    GNSS_LOG(kLogError, "set_subdat_log err\n");
    return -1;
  }
  return 0;
}

// Accepts 0 to 90 degrees and applies the mask to all satellites; a larger value is refused
// without sending anything.
QZ_INT32 qz_gnss_set_uelemask_septentrio_x5(QZ_UINT8 degrees) {
  if (degrees > 90) {
    GNSS_LOG(kLogError, "err elevmask[%d]\n", degrees);
    return -1;
  }
  return result_of(command(" ElevationMask,", "sem,all,%d\r\n", degrees));
}

// Sends nothing and reports success, so shared code can make the call for this receiver too.
QZ_INT32 qz_gnss_set_updopmask_septentrio_x5(QZ_UINT8) { return 0; }

QZ_INT32 qz_gnss_set_1ppsctrl_septentrio_x5(QZ_UINT8 on) {
  return result_of(on ? command(" PPSParameters,", "spps,sec1,Low2High,0,GPS,60,5\r\n")
                      : command(" PPSParameters,", "spps,off,,,,,\r\n"));
}

// Builds the complete list of systems to track, so any system not flagged is dropped. Only bit 0
// of each field counts: GPS and BeiDou set gives sst,GPS+BEIDOU, and none set gives sst,none.
QZ_INT32 qz_gnss_set_satellite_able_septentrio_x5(GNSS_SATELLITE_ABLE_STRUCT* able) {
  if (able == nullptr) return -1;
  const std::pair<bool, const char*> systems[] = {
      {(able->gps & 1) != 0, "GPS"},         {(able->glonass & 1) != 0, "GLONASS"},
      {(able->bd & 1) != 0, "BEIDOU"},       {(able->sbas & 1) != 0, "SBAS"},
      {(able->galileo & 1) != 0, "GALILEO"}, {(able->qzss & 1) != 0, "QZSS"}};
  std::string line = "sst,";
  bool any = false;
  for (const auto& [selected, name] : systems) {
    if (!selected) continue;
    if (any) line += "+";
    line += name;
    any = true;
  }
  if (!any) line += "none";
  GNSS_LOG(kLogDebug, "SatelliteTracking: '%s'", line.c_str());
  line += "\r\n";
  return result_of(send_check_text(state().fd_cmd, line.c_str(), " SatelliteTracking,"));
}

QZ_INT32 qz_gnss_set_signal_tracking_septentrio_x5(GNSS_SIGNAL_TRACKING_STRUCT*) { return 0; }

// Stores the position under Geodetic1 and then switches to static mode, which refers to it; the
// other order would use a position not yet set. Angles come in radians: 0.5 is sent as
// 28.64788976. Eight decimals of a degree are about a millimetre on the ground.
QZ_INT32 qz_gnss_set_base_station_septentrio_x5(GNSS_BASE_SET_STRUCT* base) {
  if (base == nullptr) return -1;
  const bool ok = command(" StaticPosGeodetic,", "sspg,Geodetic1,%.8lf,%.8lf,%.3lf\r\n",
                          base->b * kRadToDeg, base->l * kRadToDeg, base->h) &&
                  command(" PVTMode,", "spm, Static,,Geodetic1\r\n");
  // Changed only when both commands were accepted, so a failed attempt leaves the earlier role in
  // force.
  if (ok) state().is_base = true;
  return result_of(ok);
}

// Returns to rover mode. Correction outputs that are already running are not touched here; the
// next correction request finds is_base false and switches them off.
QZ_INT32 qz_gnss_set_rover_station_septentrio_x5() {
  const bool ok = command(" PVTMode,", "setPVTMode,Rover,+StandAlone+RTKFloat+RTKFixed,auto\r\n");
  if (ok) state().is_base = false;
  return result_of(ok);
}

// Writes corrections to the descriptor given by the caller. A short write closes and reopens the
// data port, whose descriptor may then have another number, so callers should not hold on to an
// old one.
QZ_INT32 qz_gnss_pub_diffdata_septentrio_x5_new(QZ_INT32 fd, QZ_INT8* data, QZ_INT32 length) {
  if (data == nullptr || length <= 0) {
    GNSS_LOG(kLogError, "data raw err\n");
    return -1;
  }
  if (gnss_uart_write(fd, data, length) != length) {
    GNSS_LOG(kLogError, "data write err %s, reopen\n", std::strerror(errno));
    reopen_data_port();
    return -1;
  }
  // Saved only after the full write, so the log holds what was handed to the port.
  if (get_save_dat_config_support() == 1) save_diff_log__septentrio_x5(data, length);
  return 0;
}

QZ_INT32 qz_gnss_pub_diffdata_septentrio_x5(QZ_INT8* data, QZ_INT32 length) {
  return qz_gnss_pub_diffdata_septentrio_x5_new(state().fd_dat, data, length);
}

// Copies what was read during initialisation and asks the receiver nothing. The strings are empty
// until an identity has been read.
QZ_INT32 qz_gnss_get_version__septentrio_x5(GNSS_BOARD_VER_STRUCT* out) {
  if (out == nullptr) return -1;
  *out = state().version;
  return 0;
}

// Applies a list of requests. Entries at or below DAT_FRQ_OFF are skipped, so this call can start
// outputs but not stop them. A failed entry is logged by subscribe and the rest go on; the result
// is 0 in every case.
QZ_INT32 qz_gnss_set_all_param_septentrio_x5(GNSS_SET_PARAM_INFO* param) {
  if (param == nullptr) return 0;
  for (const GNSS_SUB_DAT_INFO& info : param->subdatinfo) {
    if (info.datfrq <= DAT_FRQ_OFF) continue;
    subscribe(info);
    GNSS_LOG(kLogDebug, "set_all: [%d]-[%d]\n", info.datid, info.datfrq);
  }
  return 0;
}

// Only keeps the value for the matching getter; no command goes to the receiver.
QZ_INT32 qz_gnss_set_cleaneph_status_septentrio_x5(QZ_UINT32 status) {
  state().cleaneph = status;
  return 0;
}

QZ_INT32 qz_gnss_get_cleaneph_status_septentrio_x5() {
  return static_cast<QZ_INT32>(state().cleaneph);
}

// The argument works as a switch, not as a number of seconds: 0 sets an age of 20, and any other
// value, 60 for instance, sets 300.
QZ_INT32 qz_gnss_set_rtk_timeout_septentrio_x5(QZ_UINT32 timeout) {
  const int age = timeout != 0 ? 300 : 20;
  GNSS_LOG(kLogDebug, "set diff age %d\n", age);
  return result_of(command(" DiffCorrMaxAge,", "sdca,%d,%d\r\n", age, age));
}

// The signals in the record's order, with their flags.
struct Signal {
  // A pointer to a member lets the getter and the setter walk one table instead of naming each
  // field.
  QZ_BOOL GNSS_X5_TRACKING_STRUCT::*flag;
  const char* name;
};

// The names serve both ways: they are searched for in the receiver's reply and sent in its
// command, so they have to match its spelling. A new signal needs just one more row.
constexpr Signal kSignals[] = {
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_GPSL1CA, "GPSL1CA"},
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_GPSL1PY, "GPSL1PY"},
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_GPSL2PY, "GPSL2PY"},
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_GPSL2C, "GPSL2C"},
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_GPSL5, "GPSL5"},
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_GLOL1CA, "GLOL1CA"},
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_GLOL2P, "GLOL2P"},
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_GLOL2CA, "GLOL2CA"},
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_GLOL3, "GLOL3"},
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_GALL1BC, "GALL1BC"},
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_GALE5a, "GALE5a"},
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_GALE5b, "GALE5b"},
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_GALE5, "GALE5"},
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_GEOL1, "GEOL1"},
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_GEOL5, "GEOL5"},
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_BDSB1I, "BDSB1I"},
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_BDSB2I, "BDSB2I"},
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_BDSB3I, "BDSB3I"},
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_BDSB1C, "BDSB1C"},
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_BDSB2a, "BDSB2a"},
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_QZSL1CA, "QZSL1CA"},
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_QZSL2C, "QZSL2C"},
    {&GNSS_X5_TRACKING_STRUCT::x5_tracking_QZSL5, "QZSL5"},
};

// Asks for the tracked signals and then the RAIM levels. If the second query fails the result is
// -1, although the signal flags are already filled in.
QZ_INT32 qz_gnss_get_tracking_param_septentrio_x5(GNSS_X5_TRACKING_STRUCT* out) {
  if (out == nullptr) return -1;
  *out = {};
  X5State& s = state();
  if (!command(" SignalTracking,", "gnt\r\n")) return -1;
  GNSS_LOG(kLogDebug, "s_septentrio_x5_fd_cmd: %s\n", s.reply);
  // Has to finish before the next command, which overwrites the shared reply.
  for (const Signal& signal : kSignals) {
    // GALE5a and GALE5b hold GALE5 as well.
    const bool found = signal.flag == &GNSS_X5_TRACKING_STRUCT::x5_tracking_GALE5
                           ? std::strstr(s.reply, "GALE5+") || std::strstr(s.reply, "GALE5\r\n")
                           : std::strstr(s.reply, signal.name) != nullptr;
    out->*signal.flag = found ? 1 : 0;
  }
  if (!command(" RAIMLevels,", "grl\r\n")) return -1;
  // The wbim field carries the RAIM state here, as it does in the setter, which sends srl from it.
  out->wbim = std::strstr(s.reply, "on") != nullptr ? 1 : 0;
  return 0;
}

// Joins the flagged names with plus signs, so GPSL1CA and GPSL5 give snt,GPSL1CA+GPSL5. The chain
// stops at the first command that fails, and later ones are then not sent.
QZ_INT32 qz_gnss_set_tracking_param_septentrio_x5(GNSS_X5_TRACKING_STRUCT* in) {
  if (in == nullptr) return -1;
  std::string names;
  for (const Signal& signal : kSignals) {
    GNSS_LOG(kLogDebug, "%s: %d\n", signal.name, in->*signal.flag);
    if (!(in->*signal.flag)) continue;
    if (!names.empty()) names += "+";
    names += signal.name;
  }
  const std::string line = names.empty() ? "\r\n" : "snt," + names + "\r\n";
  // A longer line is refused whole, because a cut one would name the wrong set of signals.
  if (line.size() > 255) return -1;
  const bool ok = send_check_text(state().fd_cmd, line.c_str(), " SignalTracking,") &&
                  command("CopyConfigFile,", "exeCopyConfigFile,Current,Boot\r\n") &&
                  command(" RAIMLevels,", in->wbim ? "srl,on\r\n" : "srl,off\r\n");
  return result_of(ok);
}

constexpr auto kRules =
    join_rules({{{'$', '@', 0}, {0xFF, 0xFF, 0}, septentrio_x5_prc_binary}}, kNmeaTalkerRules,
               {text_rule("$BD", common_prc_nmea)}, kRtcm2Rules, kCmrRules, kRtcm3Rules);
// One table serves both ports, so SBF, NMEA and corrections are recognised on whichever port they
// arrive.
constexpr SplitterTable kSplitter{kRules, OEM_TYPE_SEPTENTRIO};

}  // namespace

// For commands whose answer can't be relied on, such as a change of rate. The pause of 50 ms gives
// the receiver time to act before the caller goes on.
QZ_INT32 __septentrio_x5_send_uncheck_cmd(QZ_INT32 fd, const char* text) {
  if (fd < 0 || text == nullptr) return -1;
  discard(fd);
  const int length = static_cast<int>(std::strlen(text));
  const bool sent = gnss_uart_write(fd, text, length) == length;
  if (!sent) GNSS_LOG(kLogError, "uart_write err!\n");
  gnss_sleep_ms(50);
  return result_of(sent);
}

QZ_INT32 septentrio_x5_set_band(QZ_INT32 fd, const char* name, QZ_INT32 baud) {
  if (fd < 0 || name == nullptr) return -1;
  char text[128];
  // The text is kept because the same line is sent twice; a name too long for the buffer is
  // refused before the port is touched.
  const int length = std::snprintf(text, sizeof text, "scs,%s,baud%d,,,,\r\n", name, baud);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof text) return -1;
  // The receiver moves on the first line and answers at the new rate, so our end follows and the
  // line goes again, checked.
  __septentrio_x5_send_uncheck_cmd(fd, text);
  gnss_uart_option_set(fd, baud, 8, 1, 'n');
  return result_of(send_check_text(fd, text, " COMSettings,"));
}

QZ_INT32 septentrio_x5_set_range(DAT_FRQ rate) {
  return result_of(set_sbf(rate, "-Meas3Ranges", "+Meas3Ranges"));
}

// Controls the same block as septentrio_set_datsvtrack, so the later of the two calls decides its
// rate.
QZ_INT32 septentrio_x5_set_satvis2b(DAT_FRQ rate) {
  if (!set_sbf(rate, "-SatVisibility", "+SatVisibility")) return -1;
  GNSS_LOG(kLogDebug, "zarpo_set_SatVisibility ok\n");
  return 0;
}

QZ_INT32 septentrio_set_datsvtrack(DAT_FRQ rate) {
  return result_of(set_sbf(rate, "-SatVisibility", "+SatVisibility"));
}

QZ_INT32 septentrio_set_diffcorrusage() {
  return result_of(command(" DiffCorrUsage,", "sdcu,,19,,,,,\r\n"));
}

// The identity can be asked for once but not as a running log, so other rates are refused. It is
// written to the data port and no answer is awaited here.
QZ_INT32 septentrio_x5_set_versionb(DAT_FRQ rate) {
  if (rate != DAT_FRQ_ONCE) return -1;
  constexpr const char kIdentify[] = "lif,identification\r\n";
  // Leaves out the terminating zero, which must not go to the receiver.
  constexpr int kLength = sizeof kIdentify - 1;
  if (gnss_uart_write(state().fd_dat, kIdentify, kLength) != kLength) {
    GNSS_LOG(kLogError, "uart_write err!\n");
    return -1;
  }
  GNSS_LOG(kLogDebug, "log versionb ok\n");
  return 0;
}

QZ_INT32 qz_gnss_set_elevation_mask_septentrio_x5(QZ_UINT8) { return 0; }

// An id outside the table gives DAT_FRQ_START, the same as one never asked for.
DAT_FRQ septentrio_x5_recorded_rate(DAT_ID id) {
  return id < kDatIdCount ? state().record[id] : DAT_FRQ_START;
}

// Reads the command port into the primary stream. A closed port counts as nothing to read, and no
// attempt is made to open it.
QZ_INT32 septentrio_x5_set_data_recv() {
  X5State& s = state();
  return unicore::read_port(s.fd_cmd, library().primary.get(), unicore::ClosedPort::kNothingToRead,
                            nullptr, s.unused_cleaneph);
}

// Reads the data port into the second stream. A closed port is reopened here, but this call still
// returns -1 after a second's pause; the next one reads. The pause keeps a missing device from
// being retried in a tight loop.
QZ_INT32 septentrio_x5_set_data_recv2() {
  X5State& s = state();
  if (s.fd_dat < 0) {
    reopen_data_port();
    GNSS_LOG(kLogError, "read err, reopen dat dev\n");
    gnss_sleep_ms(1000);
    return -1;
  }
  return unicore::read_port(s.fd_dat, library().second.get(), unicore::ClosedPort::kReadError,
                            nullptr, s.unused_cleaneph);
}

// Splits what the two receive steps have gathered. A stream that doesn't exist is skipped, and the
// source tag tells later code which port a message came from.
void gnss_data_process_septentrio_x5() {
  if (library().primary) split_pass(*library().primary, kSplitter, GNSS_DATA_SOURCE__COMMON_COM);
  if (library().second) split_pass(*library().second, kSplitter, GNSS_DATA_SOURCE__VIP_COM);
}

// The table through which the library reaches this driver. A null entry marks a call this receiver
// does not offer, unlike the functions above that do nothing and return 0.
const GNSS_INTERFACE_STRUCT s_gnss_interface_septentrio_x5{
    .qz_gnss_init = qz_gnss_init_septentrio_x5,
    .qz_gnss_reset = qz_gnss_reset_septentrio_x5,
    .qz_gnss_set_subdat_log = qz_gnss_set_subdat_log_septentrio_x5,
    .qz_gnss_set_uelemask = qz_gnss_set_uelemask_septentrio_x5,
    .qz_gnss_set_updopmask = qz_gnss_set_updopmask_septentrio_x5,
    .qz_gnss_set_1ppsctrl = qz_gnss_set_1ppsctrl_septentrio_x5,
    .qz_gnss_set_satellite_able = qz_gnss_set_satellite_able_septentrio_x5,
    .qz_gnss_set_signal_tracking = qz_gnss_set_signal_tracking_septentrio_x5,
    .qz_gnss_set_base_station = qz_gnss_set_base_station_septentrio_x5,
    .qz_gnss_set_rover_station = qz_gnss_set_rover_station_septentrio_x5,
    .qz_gnss_pub_diffdata = qz_gnss_pub_diffdata_septentrio_x5,
    .qz_gnss_pub_diffdata_new = qz_gnss_pub_diffdata_septentrio_x5_new,
    .qz_gnss_get_version = qz_gnss_get_version__septentrio_x5,
    .qz_gnss_set_rtx = nullptr,
    .qz_gnss_set_rtcmb1cb2a_able = nullptr,
    .qz_gnss_set_all_param = qz_gnss_set_all_param_septentrio_x5,
    .qz_gnss_set_cleaneph_status = qz_gnss_set_cleaneph_status_septentrio_x5,
    .qz_gnss_get_cleaneph_status = qz_gnss_get_cleaneph_status_septentrio_x5,
    .qz_gnss_set_rtk_timeout = qz_gnss_set_rtk_timeout_septentrio_x5,
    .qz_gnss_set_wide_fix = nullptr,
    .qz_gnss_get_tracking_param = qz_gnss_get_tracking_param_septentrio_x5,
    .qz_gnss_set_tracking_param = qz_gnss_set_tracking_param_septentrio_x5,
};

}  // namespace qz::gnss
