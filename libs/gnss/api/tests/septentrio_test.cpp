// The Septentrio X5 driver, through the library's interface, against a scripted receiver.
#include "libs/gnss/drivers/septentrio/septentrio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "libs/gnss/api/gnss.h"
#include "libs/gnss/api/tests/board.h"
#include "libs/gnss/api/tests/frames.h"
#include "libs/gnss/core/library.h"
#include "libs/gnss/core/serial.h"

namespace qz::gnss {
namespace {

using test::Bytes;
using test::put;

using test::as;
using test::of_id;
using test::Record;
using test::recorder;
using test::records;
using test::Sbf;

// Read budgets pass at once; the pauses between commands wait until the board has read (and
// answered) every line, since the next command discards what is pending.
void pause_only_sleep(unsigned ms) {
  // Sleeps of 50 ms and more count as pauses between commands. Shorter ones return at once, so a
  // read that waits for a silent board uses up its budget without taking real time.
  if (ms >= 50) test::FarEnd::settle_all();
}

// A receiver's command interpreter: every line is answered with the reply its command gets, unless
// the board is silent. Lines are kept as they came, without the wake-up "S" before them.
class Board {
 public:
  // With `answers` false the lines are still recorded but get no reply. `configured` changes two
  // replies, those to gwbi and getSBFOutPut, from which the driver tells whether a set-up is
  // already saved.
  explicit Board(bool answers = true, bool configured = false)
      : answers_(answers),
        configured_(configured),
        board_(
            [this](test::ScriptedBoard& board, const std::string& line) { answer(board, line); }) {}
  const std::string& path() const { return board_.path(); }
  // Returns the lines since the last call and empties the record through the swap. board_.take()
  // comes before the lock, because the callback needs the same mutex to record a line.
  std::string take() {
    board_.take();
    std::lock_guard lock(mutex_);
    std::string out;
    out.swap(lines_);
    return out;
  }
  // Sets what the board reports in answer to gnt, as names joined by '+'. It takes the mutex since
  // answer() reads the string under it.
  void set_signals(std::string signals) {
    std::lock_guard lock(mutex_);
    signals_ = std::move(signals);
  }
  // The receiver goes away: the driver's writes fail from now on.
  void hang_up() { board_.hang_up(); }
  speed_t speed() const { return board_.speed(); }

 private:
  // Queries whose answer depends on the board's state are matched first, then the table of fixed
  // replies, and what is left gets the refusal. It runs with mutex_ held by answer(), so it must
  // not lock again.
  std::string reply_to(const std::string& line) const {
    static const std::pair<const char*, const char*> kReplies[] = {
        {"scs", "COMSettings, COM1, baud460800"},
        {"setDataInOut", "DataInOut, COM1, CMD, none"},
        {"sdio", "DataInOut, COM2, , RTCMv3"},
        {"setNMEAOutput", "NMEAOutput, Stream1, COM1"},
        {"exeNMEAOnce", "NMEAOnce, COM1, GGA"},
        {"setSBFOutput", "SBFOutput, Stream1, COM2"},
        {"exeSBFOnce", "exeSBFOnce, COM2"},
        {"snf", "NotchFiltering, all, auto"},
        {"ssu", "SatelliteUsage, all"},
        {"snu", "SignalUsage, all, all"},
        {"swbi", "WBIMitigation, on"},
        {"srl", "RAIMLevels, on"},
        {"grl", "RAIMLevels, on"},
        {"exeCopyConfigFile", "CopyConfigFile, Current, Boot"},
        {"sem", "ElevationMask, all, 15"},
        {"spps", "PPSParameters, sec1"},
        {"sst", "SatelliteTracking, GPS"},
        {"sspg", "StaticPosGeodetic, Geodetic1"},
        {"spm", "PVTMode, Static"},
        {"setPVTMode", "PVTMode, Rover"},
        {"sdca", "DiffCorrMaxAge, 300"},
        {"sdcu", "DiffCorrUsage, , 19"},
        {"snt", "SignalTracking, GPSL1CA"},
        {"sc2o", "CMRv2Output, COM2, none"},
        {"sr2o", "RTCMv2Output, COM2, none"},
        {"sr3o", "RTCMv3Output, COM2, none"},
        {"setRTCMv3Output", "RTCMv3Output, COM2, none"},
        {"setRTCMv3Interval", "RTCMv3Interval, RTCM1019+RTCM1020, 60"},
    };
    // rfind with position 0 can match at the start alone, so this is a prefix test.
    if (line.rfind("gwbi", 0) == 0) {
      return configured_ ? "  WBIMitigation, on\r\n" : "  WBIMitigation, off\r\n";
    }
    // "none" on Stream1 tells the driver that no output is saved, and it then writes its default
    // set-up. With DOP on the stream it keeps what is there.
    if (line.rfind("getSBFOutPut", 0) == 0) {
      return configured_ ? "  SBFOutput, Stream1, COM2, DOP\r\n" : "  SBFOutput, Stream1, none\r\n";
    }
    if (line.rfind("gnt", 0) == 0) return "  SignalTracking, " + signals_ + "\r\n";
    // The start-up test reads these three values back through qz_gnss_get_vision, so a change here
    // has to be made there too.
    if (line.rfind("lif,identification", 0) == 0) {
      return "  ReceiverInterface, identification\r\n  firmware version=\"4.14.4\"\r\n"
             "  rxfullid=\"3701234\" serial number of the board\r\n"
             "  mainboard type=\"mosaic-X5\"\r\n";
    }
    for (const auto& [prefix, reply] : kReplies) {
      const std::size_t n = std::strlen(prefix);
      // The prefix must end where the command word ends: "sem,all,15" matches "sem" because a
      // comma follows, while a longer word that merely begins with "sem" does not.
      if (line.compare(0, n, prefix) == 0 && (line.size() == n || !std::isalpha(line[n]))) {
        // Echoes the command without its last two characters, the CR LF, and puts the reply on the
        // next line: "snu,all,all" gives "$R: snu,all,all" and then "  SignalUsage, all, all". The
        // line must therefore end in CR LF.
        return std::string("$R: ") + line.substr(0, line.size() - 2) + "\r\n  " + reply + "\r\n";
      }
    }
    // Reached by commands outside the table, such as sr2b. The line still carries its own CR LF,
    // so none is added.
    return "$R? " + line;
  }

  void answer(test::ScriptedBoard& board, const std::string& received) {
    // Drops the capital "S" characters of the wake-up. Command words begin with a small letter, so
    // a command such as "scs" loses nothing.
    const std::string line = received.substr(received.find_first_not_of('S'));
    std::lock_guard lock(mutex_);
    // Recorded before the check of answers_, which is how the tests count the tries made at a
    // silent board.
    lines_ += line;
    if (answers_) board.reply(reply_to(line));
  }

  bool answers_;
  bool configured_;
  std::mutex mutex_;
  std::string lines_;
  std::string signals_;
  // Declared last so that it is built after the mutex and strings its callback uses, and destroyed
  // before them.
  test::ScriptedBoard board_;
};

using DataPort = test::Pty;

// Files in a temporary folder that serve as the power and reset lines. The process id in the name
// keeps test processes running side by side apart, and the destructor removes the folder with all
// it holds.
struct Pins {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("x5pins." + std::to_string(::getpid()));
  Pins() { std::filesystem::create_directories(folder); }
  ~Pins() { std::filesystem::remove_all(folder); }
  std::string power() const { return (folder / "power").string(); }
  std::string reset() const { return (folder / "reset").string(); }
  // A file that was never written reads as an empty string, so a missing write shows up as a
  // failed comparison and not as an exception.
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// Opens the library with the command port as COM1 and the data port as COM2, and has published
// records go to `recorder`. Without pins the two pin paths stay empty, as `info` starts zeroed.
// The result is 0 for a silent board as well, so whether start-up got through has to be judged by
// the lines the board received.
void init(const Board& command, const DataPort& data, const Pins* pins = nullptr) {
  qz_gnss_set_debug_enable(0);
  GNSS_BASIC_INIT_INFO info{};
  info.oemtype = OEM_TYPE_SEPTENTRIO;
  info.boardtype = GNSS_BOARD_TYPE__SEPT_X5;
  info.device_pub_dat = recorder;
  std::snprintf(info.portinfo.port_cmd_path, 64, "%s", command.path().c_str());
  std::snprintf(info.portinfo.port_dat_path, 64, "%s", data.path().c_str());
  std::snprintf(info.portinfo.port_cmd_name, 16, "COM1");
  std::snprintf(info.portinfo.port_dat_name, 16, "COM2");
  if (pins) {
    std::snprintf(info.portinfo.powerpinpath, 64, "%s", pins->power().c_str());
    std::snprintf(info.portinfo.resetpinpath, 64, "%s", pins->reset().c_str());
  }
  ASSERT_EQ(qz_gnss_init(&info), 0);
}

// Lines of `text` in order, each somewhere after the one before.
void expect_in_order(const std::string& text, const std::vector<std::string>& lines) {
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing, in order: " << line << "\nin:\n" << text;
    // Moving past the match makes a line that is listed twice have to occur twice, as the COM1
    // rate line does in the start-up test. Other lines may stand between the listed ones.
    at = found + line.size();
  }
}

TEST(SeptentrioX5, StartsUpAndWritesTheDefaultSetUpWhenNoneIsSaved) {
  gnss_set_sleep_function(test::settle_sleep);
  Board command;
  DataPort data;
  init(command, data);
  const std::string start = command.take();
  // The order carries the meaning: the command port first, then the identity, all outputs off, and
  // the gwbi query. This board answers "off", so the default set-up follows and is copied to Boot
  // after its last setting. The rate of the data port comes at the very end.
  expect_in_order(start, {"scs,COM1,baud460800,,,,\r\n",
                          "setDataInOut,COM1,CMD,,\r\n",
                          "scs,COM1,baud460800,,,,\r\n",
                          "setDataInOut, COM1, CMD, none\r\n",
                          "lif,identification\r\n",
                          "setDataInOut, COM2, auto, none\r\n",
                          "setDataInOut,COM2, ,none\r\n",
                          "setDataInOut,all, ,none\r\n",
                          "setNMEAOutput,all,, none,\r\n",
                          "setSBFOutput,all,, none,\r\n",
                          "gwbi\r\n",
                          "setDataInOut,COM2,,SBF,\r\n",
                          "setDataInOut,COM1,,NMEA,\r\n",
                          "setNMEAOutput, Stream1, COM1, none,msec100\r\n",
                          "setNMEAOutput, Stream10, COM1, none,sec60\r\n",
                          "setSBFOutput, Stream1, COM2, none,msec100\r\n",
                          "setSBFOutput, Stream4, COM2, none,sec1\r\n",
                          "setSBFOutput, Stream10, COM2, none,sec60\r\n",
                          "snf,all,auto\r\n",
                          "ssu,all\r\n",
                          "snu,all,all\r\n",
                          "swbi,on\r\n",
                          "srl,on\r\n",
                          "exeCopyConfigFile,Current,Boot\r\n",
                          "scs, COM2, baud460800,,,,\r\n"});
  GNSS_BOARD_VER_STRUCT version{};
  ASSERT_EQ(qz_gnss_get_vision(&version), 0);
  EXPECT_STREQ(version.gnss_cord_version, "4.14.4");
  EXPECT_STREQ(version.gnss_sn, "3701234");
  EXPECT_STREQ(version.gnss_hard_version, "mosaic-X5");
}

TEST(SeptentrioX5, KeepsASavedSetUp) {
  gnss_set_sleep_function(test::settle_sleep);
  // The second argument makes the board report WBI mitigation on and DOP on Stream1, that is, a
  // set-up already saved.
  Board command(true, true);
  DataPort data;
  init(command, data);
  const std::string start = command.take();
  EXPECT_NE(start.find("getSBFOutPut, Stream1\r\n"), std::string::npos) << start;
  // No default stream may be written and nothing copied to Boot, or the saved set-up would be
  // replaced. The data port's rate is still set, as checked last.
  EXPECT_EQ(start.find("Stream1, COM1, none"), std::string::npos) << start;
  EXPECT_EQ(start.find("exeCopyConfigFile"), std::string::npos) << start;
  EXPECT_NE(start.find("scs, COM2, baud460800,,,,\r\n"), std::string::npos) << start;
}

TEST(SeptentrioX5, ASilentReceiverEndsStartUpAfterItsRounds) {
  // The board never answers, so the many read budgets have to pass without real waiting.
  gnss_set_sleep_function(pause_only_sleep);
  Board command(false);
  DataPort data;
  init(command, data);
  const std::string sent = command.take();
  // 20 rounds of two local rates, each command tried 4 times; nothing follows.
  std::size_t count = 0;
  for (std::size_t at = 0; (at = sent.find("scs,COM1,baud460800,,,,\r\n", at)) != std::string::npos;
       ++at) {
    ++count;
  }
  EXPECT_EQ(count, 160u);
  // The rate line needs a confirmed reply before the next command goes out, so without one the
  // start-up never reaches this step.
  EXPECT_EQ(sent.find("setDataInOut"), std::string::npos);
  // The receive step of the data port, never opened, reopens it and reports the failure.
  EXPECT_EQ(septentrio_x5_set_data_recv2(), -1);
  EXPECT_EQ(septentrio_x5_set_data_recv2(), 0);
}

// A failed write is reported, the library keeps no record of it, and so the request is sent
// again; the position, ECEF and differential-ephemeris subscriptions alike.
TEST(SeptentrioX5, FailedSubscriptionsAreReportedAndNotRecorded) {
  gnss_set_sleep_function(pause_only_sleep);
  Board command;
  DataPort data;
  init(command, data);
  // Hung up after init, so that start-up has gone through and the failures below belong to the
  // subscriptions alone.
  command.hang_up();
  data.close_master();
  for (const DAT_ID id : {DAT_ID_BLH, DAT_ID_XYZ, DAT_ID_DIFFEPH}) {
    test::expect_failed_subscription_reported(id, DAT_FRQ_1HZ);
  }
}

GNSS_SUB_DAT_INFO sub(DAT_ID id, DAT_FRQ rate) { return {id, rate, 0, 0, NMEA_TYPE_GN}; }

TEST(SeptentrioX5, SendsEachOperationsText) {
  gnss_set_sleep_function(test::settle_sleep);
  Pins pins;
  Board command;
  DataPort data;
  init(command, data, &pins);
  command.take();
  // The board reports GALE5a but not GALE5. The check further down would catch a parser that looks
  // for a name anywhere in the text and finds "GALE5" inside "GALE5a".
  command.set_signals("GPSL1CA+GALE5a+BDSB1C");
  GNSS_SATELLITE_ABLE_STRUCT gps_gal{};
  gps_gal.gps = 1;
  gps_gal.galileo = 1;
  GNSS_SATELLITE_ABLE_STRUCT none{};
  // Latitude and longitude are in radians and go out in degrees: 0.5 x 180 / pi = 28.64788976 and
  // 2.0 x 180 / pi = 114.59155903. The height goes out with three decimals.
  GNSS_BASE_SET_STRUCT base{0.5, 2.0, 105.25, GNSS_BASE_MODE__MANUAL, 1};
  GNSS_X5_TRACKING_STRUCT tracking{};
  tracking.x5_tracking_GPSL1CA = 1;
  tracking.x5_tracking_GALE5 = 1;
  tracking.wbim = 1;
  // Builds a fresh request for every call, so a repeated row differs from the first in the
  // library's state and in nothing else.
  const auto subscribe = [](DAT_ID id, DAT_FRQ rate) {
    GNSS_SUB_DAT_INFO info = sub(id, rate);
    return qz_gnss_set_subdat_log(&info);
  };
  // Rows run in order on one library and depend on those before. The second DOP request sends
  // nothing because the first is recorded, while a one-time GGA is sent again. RTCMv3 sends "none"
  // until the base station row has run, and the message list afterwards. The rate picks the
  // stream: 50 Hz gives Stream1, 5 Hz Stream2, 1 Hz Stream4, five minutes Stream10. An elevation
  // mask of 91 is refused before anything is sent. The timeouts 7 and 0 become 300 and 20.
  const std::tuple<std::function<QZ_INT32()>, QZ_INT32, std::string> cases[] = {
      {[&] { return subscribe(DAT_ID_DOP, DAT_FRQ_5HZ); }, 0,
       "setSBFOutput, all,, -DOP,\r\nsetSBFOutput, Stream2,, +DOP,\r\n"},
      {[&] { return subscribe(DAT_ID_DOP, DAT_FRQ_5HZ); }, 0, ""},
      {[&] { return subscribe(DAT_ID_BLH, DAT_FRQ_50HZ); }, 0,
       "setSBFOutput, all,, -PVTGeodetic-PVTGeodetic-PosCovGeodetic,\r\n"
       "setSBFOutput, Stream1,, +PVTGeodetic+PVTGeodetic+PosCovGeodetic,\r\n"},
      {[&] { return subscribe(DAT_ID_BASE_POSITION, DAT_FRQ_5M); }, 0,
       "setSBFOutput, all,, -BaseStation,\r\nsetSBFOutput, Stream10,, +BaseStation,\r\n"},
      {[&] { return subscribe(DAT_ID_GGA, DAT_FRQ_ONCE); }, 0,
       "setNMEAOutput, all,, -GGA,\r\nexeNMEAOnce,COM1,GGA\r\n"},
      {[&] { return subscribe(DAT_ID_GGA, DAT_FRQ_ONCE); }, 0,
       "setNMEAOutput, all,, -GGA,\r\nexeNMEAOnce,COM1,GGA\r\n"},
      {[&] { return subscribe(DAT_ID_ZDA, DAT_FRQ_1HZ); }, 0,
       "setNMEAOutput, all,, -ZDA,\r\nsetNMEAOutput, Stream4,, +ZDA,\r\n"},
      {[&] { return subscribe(DAT_ID_RAW, DAT_FRQ_OFF); }, 0,
       "setSBFOutput, all,, -measepoch,\r\n"},
      {[&] { return subscribe(DAT_ID_EPH, DAT_FRQ_ONCE); }, 0,
       "setSBFOutput, all,, -GPSNav-GLONav-GALNav-BDSnav-QZSNav,\r\n"
       "exeSBFOnce,COM2,GPSNav+GLONav+GALNav+BDSnav+QZSNav\r\n"},
      {[&] { return subscribe(DAT_ID_XYZ, DAT_FRQ_1HZ); }, 0,
       "setSBFOutput, all,, -PVTCartesian-PosCovCartesian-VelCovCartesian,\r\n"
       "setSBFOutput, Stream4,, +PVTCartesian+PosCovCartesian+VelCovCartesian,\r\n"},
      {[&] { return subscribe(DAT_ID_DIFFEPH, DAT_FRQ_1M); }, 0,
       "setRTCMv3Interval,RTCM1019+RTCM1020,60\r\n"},
      {[&] { return subscribe(DAT_ID_DIFFEPH, DAT_FRQ_OFF); }, 0, "setRTCMv3Output,COM2,none\r\n"},
      {[&] { return subscribe(DAT_ID_GSENSOR, DAT_FRQ_1HZ); }, 0, ""},
      {[&] { return subscribe(DAT_ID_RTCMV3, DAT_FRQ_1HZ); }, 0,
       "sc2o,+COM2,none\r\nsr2o,+COM2,none\r\nsr3o,+COM2,none\r\n"},
      {[&] { return subscribe(DAT_ID_RTCMV3, DAT_FRQ_1HZ); }, 0,
       "sc2o,+COM2,none\r\nsr2o,+COM2,none\r\nsr3o,+COM2,none\r\n"},
      {[] { return qz_gnss_set_uelemask(91); }, -1, ""},
      {[] { return qz_gnss_set_uelemask(15); }, 0, "sem,all,15\r\n"},
      {[] { return qz_gnss_set_updopmask(5); }, 0, ""},
      {[] { return qz_gnss_set_rtk_timeout(7); }, 0, "sdca,300,300\r\n"},
      {[] { return qz_gnss_set_rtk_timeout(0); }, 0, "sdca,20,20\r\n"},
      {[] { return qz_gnss_set_1ppsctrl(1); }, 0, "spps,sec1,Low2High,0,GPS,60,5\r\n"},
      {[] { return qz_gnss_set_1ppsctrl(0); }, 0, "spps,off,,,,,\r\n"},
      {[&] { return qz_gnss_set_satellite_able(&gps_gal); }, 0, "sst,GPS+GALILEO\r\n"},
      {[&] { return qz_gnss_set_satellite_able(&none); }, 0, "sst,none\r\n"},
      {[&] { return qz_gnss_set_tracking_param(&tracking); }, 0,
       "snt,GPSL1CA+GALE5\r\nexeCopyConfigFile,Current,Boot\r\nsrl,on\r\n"},
      {[&] { return qz_gnss_set_base_station(&base); }, 0,
       "sspg,Geodetic1,28.64788976,114.59155903,105.250\r\nspm, Static,,Geodetic1\r\n"},
      {[&] { return subscribe(DAT_ID_RTCMV3, DAT_FRQ_1HZ); }, 0,
       "sdio,COM2,,+RTCMv3\r\nsr3o,+COM2,RTCM1004+RTCM1012+RTCM1006+RTCM1033\r\n"},
      {[&] { return subscribe(DAT_ID_RTCM, DAT_FRQ_1HZ); }, 0,
       "sdio,COM2,,+RTCMv2\r\nsr2b,+RTCM18|19,2\r\nsr2o,+COM2,RTCM3+RTCM32+RTCM18|19\r\n"},
      {[&] { return subscribe(DAT_ID_CMR, DAT_FRQ_OFF); }, 0,
       "sdio,COM2,,+CMRv2\r\nsc2o,+COM2,none\r\n"},
      {[&] { return subscribe(DAT_ID_CMR2, DAT_FRQ_1HZ); }, -1, "sdio,COM2,,\r\n"},
  };
  int row = 0;
  for (const auto& [operation, result, text] : cases) {
    EXPECT_EQ(operation(), result) << "row " << row;
    // take() empties the record, so a row sees its own lines alone, and an empty text proves that
    // the operation sent nothing.
    EXPECT_EQ(command.take(), text) << "row " << row;
    ++row;
  }

  GNSS_X5_TRACKING_STRUCT read{};
  ASSERT_EQ(qz_gnss_get_tracking_param(&read), 0);
  // Two queries fill the structure: gnt gives the signals, and the wbim flag comes from the reply
  // to grl, just as setting it sent "srl,on".
  EXPECT_EQ(command.take(), "gnt\r\ngrl\r\n");
  EXPECT_TRUE(read.x5_tracking_GPSL1CA);
  EXPECT_TRUE(read.x5_tracking_GALE5a);
  EXPECT_FALSE(read.x5_tracking_GALE5);
  EXPECT_TRUE(read.x5_tracking_BDSB1C);
  EXPECT_FALSE(read.x5_tracking_GPSL2C);
  EXPECT_TRUE(read.wbim);

  ASSERT_EQ(qz_gnss_set_rover_station(), 0);
  // Compares the beginning alone, so further lines may follow the mode command.
  EXPECT_EQ(command.take().rfind("setPVTMode,Rover,+StandAlone+RTKFloat+RTKFixed,auto\r\n", 0), 0u);

  // The power and reset lines; after either the receiver is asked for every output again.
  ASSERT_EQ(qz_gnss_reset(GNSS_RESET_TYPE_POWER_OFF), 0);
  // Power off leaves "0" in the power file, and a hardware reset leaves "1" in the reset file as
  // its final level.
  EXPECT_EQ(Pins::read(pins.power()), "0\n");
  ASSERT_EQ(qz_gnss_reset(GNSS_RESET_TYPE_HARDWARE), 0);
  EXPECT_EQ(Pins::read(pins.reset()), "1\n");
  // The same request sent nothing in the second row of the table. It sends both lines here because
  // a reset clears the record of subscriptions.
  EXPECT_EQ(subscribe(DAT_ID_DOP, DAT_FRQ_5HZ), 0);
  EXPECT_EQ(command.take(), "setSBFOutput, all,, -DOP,\r\nsetSBFOutput, Stream2,, +DOP,\r\n");
  std::filesystem::remove(pins.folder / "power");
  // Opening a directory for writing fails for every user, root included, which a read-only file
  // would not ensure.
  std::filesystem::create_directory(pins.folder / "power");  // a line that cannot be written
  EXPECT_EQ(qz_gnss_reset(GNSS_RESET_TYPE_POWER_ON), -1);

  // Corrections go to the data port as they are.
  char rtcm[] = "\xD3\x00\x02\x01\x02";
  qz_gnss_set_rover_station();
  ASSERT_EQ(qz_gnss_pub_diffdata(reinterpret_cast<QZ_INT8*>(rtcm), 5), 0);
  // The length is given because the second byte is zero: taken as a C string, the frame would end
  // after 0xD3.
  EXPECT_EQ(data.take(), std::string(rtcm, 5));
}

// The commands that nothing in the system calls, to the bytes.
TEST(SeptentrioX5, SendsTheCommandsWithoutACaller) {
  gnss_set_sleep_function(test::settle_sleep);
  Board command;
  DataPort data;
  init(command, data);
  command.take();
  // Emptied as well, since the check after the table expects nothing on the data port.
  data.take();
  // A periodic rate first takes the block off all streams and then adds it to the stream of that
  // rate. DAT_FRQ_OFF stops after the removal, and DAT_FRQ_ONCE follows it with exeSBFOnce. New in
  // this table are 2 Hz, which goes to Stream3, and ten minutes, which shares Stream10 with the
  // five minutes above. The elevation mask returns 0 without sending, and the identity request
  // refuses 1 Hz and off.
  const std::tuple<std::function<QZ_INT32()>, QZ_INT32, std::string> cases[] = {
      {[] { return septentrio_x5_set_range(DAT_FRQ_1HZ); }, 0,
       "setSBFOutput, all,, -Meas3Ranges,\r\nsetSBFOutput, Stream4,, +Meas3Ranges,\r\n"},
      {[] { return septentrio_x5_set_range(DAT_FRQ_OFF); }, 0,
       "setSBFOutput, all,, -Meas3Ranges,\r\n"},
      {[] { return septentrio_x5_set_satvis2b(DAT_FRQ_2HZ); }, 0,
       "setSBFOutput, all,, -SatVisibility,\r\nsetSBFOutput, Stream3,, +SatVisibility,\r\n"},
      {[] { return septentrio_x5_set_satvis2b(DAT_FRQ_ONCE); }, 0,
       "setSBFOutput, all,, -SatVisibility,\r\nexeSBFOnce,COM2,SatVisibility\r\n"},
      {[] { return septentrio_set_datsvtrack(DAT_FRQ_10M); }, 0,
       "setSBFOutput, all,, -SatVisibility,\r\nsetSBFOutput, Stream10,, +SatVisibility,\r\n"},
      {[] { return septentrio_set_datsvtrack(DAT_FRQ_OFF); }, 0,
       "setSBFOutput, all,, -SatVisibility,\r\n"},
      {[] { return septentrio_set_diffcorrusage(); }, 0, "sdcu,,19,,,,,\r\n"},
      {[] { return qz_gnss_set_elevation_mask_septentrio_x5(15); }, 0, ""},
      {[] { return septentrio_x5_set_versionb(DAT_FRQ_1HZ); }, -1, ""},
      {[] { return septentrio_x5_set_versionb(DAT_FRQ_OFF); }, -1, ""},
  };
  int row = 0;
  for (const auto& [operation, result, text] : cases) {
    EXPECT_EQ(operation(), result) << "row " << row;
    EXPECT_EQ(command.take(), text) << "row " << row;
    ++row;
  }
  // The identity is asked for once, on the data port.
  EXPECT_EQ(data.take(), "");
  // The request goes to the data port, unlike the other commands of this test, and the command
  // port must stay quiet.
  EXPECT_EQ(septentrio_x5_set_versionb(DAT_FRQ_ONCE), 0);
  EXPECT_EQ(data.take(), "lif,identification\r\n");
  EXPECT_EQ(command.take(), "");

  // On a descriptor of the caller's: an unchecked line goes out as it is, answered or not; the
  // rate change is sent, followed at our end, and sent again with its check.
  int fd = gnss_uart_open(command.path().c_str(), 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(__septentrio_x5_send_uncheck_cmd(fd, "erst,soft,none\r\n"), 0);
  EXPECT_EQ(command.take(), "erst,soft,none\r\n");
  // A negative descriptor and a null text are both refused with -1.
  EXPECT_EQ(__septentrio_x5_send_uncheck_cmd(-1, "erst,soft,none\r\n"), -1);
  EXPECT_EQ(__septentrio_x5_send_uncheck_cmd(fd, nullptr), -1);
  EXPECT_EQ(septentrio_x5_set_band(fd, "COM3", 115200), 0);
  EXPECT_EQ(command.take(), "scs,COM3,baud115200,,,,\r\nscs,COM3,baud115200,,,,\r\n");
  // The local end has to follow the receiver to the new rate, or the second, checked rate line
  // could not be answered on a real line.
  EXPECT_EQ(command.speed(), B115200);
  gnss_uart_close(&fd);

  // The receiver gone, every one of them reports the failed write.
  gnss_set_sleep_function(pause_only_sleep);
  // Both ends have to go: the identity request writes to the data port and the other four to the
  // command port.
  command.hang_up();
  data.close_master();
  EXPECT_EQ(septentrio_x5_set_range(DAT_FRQ_1HZ), -1);
  EXPECT_EQ(septentrio_x5_set_satvis2b(DAT_FRQ_1HZ), -1);
  EXPECT_EQ(septentrio_set_datsvtrack(DAT_FRQ_1HZ), -1);
  EXPECT_EQ(septentrio_set_diffcorrusage(), -1);
  EXPECT_EQ(septentrio_x5_set_versionb(DAT_FRQ_ONCE), -1);
}

// A receiver that never confirms the new rate: the rate line once unchecked, then four tries.
TEST(SeptentrioX5, ARateChangeWithoutAnswerFailsAfterItsTries) {
  gnss_set_sleep_function(pause_only_sleep);
  Board silent(false);
  int fd = gnss_uart_open(silent.path().c_str(), 0);
  ASSERT_GE(fd, 0);
  // The port starts at another rate than the one asked for, so the call has a real change to make.
  ASSERT_EQ(gnss_uart_option_set(fd, 115200, 8, 1, 'n'), MW_OK);
  EXPECT_EQ(septentrio_x5_set_band(fd, "COM1", 460800), -1);
  std::string five;
  // One unchecked line and four checked tries make five copies of the same text.
  for (int i = 0; i < 5; ++i) five += "scs,COM1,baud460800,,,,\r\n";
  EXPECT_EQ(silent.take(), five);
  gnss_uart_close(&fd);
}

// Decoding runs inside the call, so records() holds the results as soon as it returns. Bytes of an
// unfinished block stay in the library and are completed by the next call, which the tests with
// cut streams rely on.
void feed(const Bytes& bytes) {
  ASSERT_EQ(qz_save_gnss_data_to_buf(bytes.data(), static_cast<QZ_UINT32>(bytes.size())), 0);
  gnss_data_process_septentrio_x5();
}

// Opens the library on a board for decoding only.
class SeptentrioDecoding : public ::testing::Test {
 protected:
  void SetUp() override {
    gnss_set_sleep_function(test::settle_sleep);
    init(command_, data_);
    // records() is shared by all tests, so what earlier tests left there has to go before the
    // first block is fed.
    records().clear();
  }
  Board command_;
  DataPort data_;
};

// A DOP block with values in hundredths, in the order position, time, horizontal, vertical:
// dop(150, 90, 120, 80) decodes to 1.5, 0.9, 1.2 and 0.8.
Sbf dop(std::uint16_t p, std::uint16_t t, std::uint16_t h, std::uint16_t v) {
  return Sbf{4001}
      .size(24)
      .at<std::uint16_t>(16, p)
      .at<std::uint16_t>(18, t)
      .at<std::uint16_t>(20, h)
      .at<std::uint16_t>(22, v);
}

// A geodetic position block whose fixed fields give easy results. The undulation 12.5 turns an
// ellipsoidal height of 150 into 137.5, and the north and east speeds 3 and 4 give a horizontal
// speed of 5. The correction age 150 is in hundredths of a second, so 1.5 s, and the latency 25 in
// units of 0.1 ms, so 0.0025 s. Angles go in as radians.
Sbf pvt_geodetic(std::uint8_t mode, double lat, double lon, double height) {
  return Sbf{4007}
      .size(96)
      .at<std::uint8_t>(14, mode)
      .at(16, lat)
      .at(24, lon)
      .at(32, height)
      .at(40, 12.5f)
      .at(44, 3.0f)
      .at(48, 4.0f)
      .at(52, -0.5f)
      .at(56, 53.13f)
      .at<std::uint8_t>(73, 0)
      .at<std::uint8_t>(74, 14)
      .at<std::uint16_t>(78, 150)
      .at<std::uint16_t>(88, 25);
}

TEST_F(SeptentrioDecoding, DecodesThePositionBlocks) {
  // The covariance block holds variances and the records hold their roots: 0.0004, 0.0009 and
  // 0.0016 become 0.02, 0.03 and 0.04. It is fed ahead of its position and still joins it.
  feed(Sbf{5906}.size(60).at(16, 0.0004f).at(20, 0.0009f).at(24, 0.0016f).bytes());
  feed(pvt_geodetic(4, 0.7, 2.1, 150.0).bytes());
  feed(dop(150, 90, 120, 80).bytes());
  ASSERT_EQ(of_id(DAT_ID_BLH).size(), 1u);
  const auto blh = as<DAT_STRUCT_BLH>(of_id(DAT_ID_BLH)[0]);
  EXPECT_DOUBLE_EQ(blh.b, 0.7);
  EXPECT_DOUBLE_EQ(blh.l, 2.1);
  EXPECT_DOUBLE_EQ(blh.h, 150.0);
  EXPECT_DOUBLE_EQ(blh.hgt, 137.5);
  EXPECT_NEAR(blh.lat, 0.7 * 180 / M_PI, 1e-9);
  EXPECT_EQ(blh.st, POS_TYPE_FIX);
  EXPECT_EQ(blh.pos_type, 50u);
  EXPECT_EQ(blh.week, 2300u);
  // The epoch that the frames carry unless a test changes it: week 2300, second 345600. The time
  // record gives the same moment in milliseconds.
  EXPECT_DOUBLE_EQ(blh.second_of_week, 345600.0);
  EXPECT_FLOAT_EQ(blh.diff_age, 1.5f);
  EXPECT_FLOAT_EQ(blh.lat_dev, 0.02f);
  EXPECT_FLOAT_EQ(blh.lon_dev, 0.03f);
  EXPECT_FLOAT_EQ(blh.hgt_dev, 0.04f);
  EXPECT_EQ(blh.solnSVs, 14);
  const auto pre = as<DAT_STRUCT_PRE>(of_id(DAT_ID_PRE).at(0));
  // Twice the root of the summed horizontal variances, 0.0004 + 0.0009 = 0.0013, so about 0.072.
  // The vertical value is 2 x 0.04.
  EXPECT_NEAR(pre.hpre, 2 * std::sqrt(0.0013), 1e-6);
  EXPECT_NEAR(pre.vpre, 0.08, 1e-6);
  const auto vel = as<DAT_STRUCT_VEL>(of_id(DAT_ID_VEL).at(0));
  EXPECT_DOUBLE_EQ(vel.hor_spd, 5.0);
  EXPECT_NEAR(vel.trk_gnd, 53.13, 1e-5);
  EXPECT_EQ(vel.vel_type, 8u);
  EXPECT_FLOAT_EQ(vel.latency, 0.0025f);
  EXPECT_FLOAT_EQ(vel.age, 1.5f);
  const auto time = as<DAT_STRUCT_TIME>(of_id(DAT_ID_TIME).at(0));
  EXPECT_EQ(time.sec, 345600000u);
  const auto info = as<DAT_STRUCT_POSINFO>(of_id(DAT_ID_POSINFO).at(0));
  EXPECT_DOUBLE_EQ(info.blh.b, 0.7);
  const auto d = as<DAT_STRUCT_DOP>(of_id(DAT_ID_DOP).at(0));
  EXPECT_FLOAT_EQ(d.pdop, 1.5f);
  EXPECT_FLOAT_EQ(d.hdop, 1.2f);
  EXPECT_FLOAT_EQ(d.vdop, 0.8f);
  EXPECT_FLOAT_EQ(d.tdop, 0.9f);

  // No solution: the position and its accuracy are cleared; absent values read 0. Revision 1 of
  // the block is the same block.
  records().clear();
  Sbf none = pvt_geodetic(0, -2e10, -2e10, -2e10);
  // The top three bits of the number hold the revision and the lower thirteen the block: 0x2FA7 is
  // 0x0FA7, or 4007, with a revision of 1.
  none.number = 0x2FA7;
  // -2e10 in a float and 0xFFFF in a 16-bit field mark a value as absent. If they were passed
  // through as numbers, the age would read 655.35 s and the height would be nonsense.
  none.at(56, -2e10f).at(40, -2e10f).at<std::uint16_t>(78, 0xFFFF);
  feed(none.bytes());
  const auto empty = as<DAT_STRUCT_BLH>(of_id(DAT_ID_BLH).at(0));
  EXPECT_EQ(empty.b, 0.0);
  EXPECT_EQ(empty.h, 0.0);
  EXPECT_EQ(empty.hgt, 0.0);
  EXPECT_EQ(empty.diff_age, 0.0f);
  EXPECT_EQ(empty.week, 0u);
  EXPECT_EQ(as<DAT_STRUCT_PRE>(of_id(DAT_ID_PRE).at(0)).hpre, 0.0);
  const auto still = as<DAT_STRUCT_VEL>(of_id(DAT_ID_VEL).at(0));
  EXPECT_EQ(still.v_sol_stat, 1u);
  EXPECT_EQ(still.vel_type, 0u);
  EXPECT_EQ(still.trk_gnd, 0.0);

  // The ECEF solution goes out with the velocity covariance; the reference station on its own.
  records().clear();
  // Three blocks of one epoch make one ECEF record: the solution, the position covariance and the
  // velocity covariance. The variance 0.04 gives the Y deviation 0.2, the absent Z variance gives
  // 0, and 0.0001 gives the X velocity deviation 0.01.
  feed(Sbf{4006}.size(60).at(16, 4e6).at(24, 5e5).at(32, 4.9e6).at(44, 0.5f).bytes());
  feed(Sbf{5905}.size(60).at(16, 0.01f).at(20, 0.04f).at(24, -2e10f).bytes());
  feed(Sbf{5907}.size(60).at(16, 0.0001f).bytes());
  feed(Sbf{5949}.size(52).at(20, 1.0).at(28, 2.0).at(36, 3.0).bytes());
  const auto xyz = as<DAT_STRUCT_XYZ_INFO>(of_id(DAT_ID_XYZ).at(0));
  EXPECT_DOUBLE_EQ(xyz.P_X, 4e6);
  EXPECT_FLOAT_EQ(xyz.P_Y_dev, 0.2f);
  EXPECT_EQ(xyz.P_Z_dev, 0.0f);
  EXPECT_FLOAT_EQ(xyz.V_X_dev, 0.01f);
  EXPECT_DOUBLE_EQ(xyz.V_X, 0.5);
  EXPECT_DOUBLE_EQ(as<DAT_STRUCT_BASE_POSITION>(of_id(DAT_ID_BASE_POSITION).at(0)).z, 3.0);
}

// One Type-1 measurement sub-block of 20 bytes, with `type2` Type-2 sub-blocks of 12.
void measurement(Bytes& block, std::uint8_t svid, std::uint8_t signal, std::uint8_t cn0,
                 std::vector<std::pair<std::uint8_t, std::uint8_t>> type2 = {}) {
  Bytes sub(20);
  sub[1] = signal;
  sub[2] = svid;
  // Signal strength in quarters of a dB-Hz. For signals 0, 3 and 13 the decoder adds 10, for
  // signal 1 it does not: 160 gives 50 on signal 0 and 40 on signal 1.
  sub[15] = cn0;
  sub[19] = static_cast<std::uint8_t>(type2.size());
  block.insert(block.end(), sub.begin(), sub.end());
  for (const auto& [t, c] : type2) {
    Bytes two(12);
    two[0] = t;
    two[2] = c;
    block.insert(block.end(), two.begin(), two.end());
  }
}

// A measurement block from sub-block writers. The header states the number of Type-1 sub-blocks
// and the lengths 20 and 12, by which the decoder steps, so they must agree with what
// measurement() appends. bytes() comes last, after the block has its full length.
Bytes meas_epoch(const std::vector<std::function<void(Bytes&)>>& subs) {
  Sbf s{4027};
  s.size(20)
      .at<std::uint8_t>(14, static_cast<std::uint8_t>(subs.size()))
      .at<std::uint8_t>(15, 20)
      .at<std::uint8_t>(16, 12);
  for (const auto& add : subs) add(s.block);
  return s.bytes();
}

// One satellite's line in a channel status block. `tracking` and `pvt` hold two bits per signal: 3
// in `tracking` means tracked, and 2 in `pvt` means used in the solution. For the second signal
// both are shifted by two, giving 0x000C and 0x0008.
struct Channel {
  std::uint8_t svid;
  std::int8_t elevation;
  std::uint16_t azimuth;
  std::uint16_t tracking;
  std::uint16_t pvt;
};

// Each channel takes 20 bytes, 12 for the satellite and 8 for its one state record, matching the
// lengths in the header. A `lie` of 0 or more replaces the channel count after the channels are in
// place, so the header can claim more than the block holds.
Bytes channel_status(const std::vector<Channel>& channels, std::int32_t lie = -1) {
  Sbf s{4013};
  s.size(20)
      .at<std::uint8_t>(14, static_cast<std::uint8_t>(channels.size()))
      .at<std::uint8_t>(15, 12)
      .at<std::uint8_t>(16, 8);
  for (const Channel& c : channels) {
    Bytes sat(20);
    sat[0] = c.svid;
    put<std::uint16_t>(sat, 4, c.azimuth);
    sat[8] = static_cast<std::uint8_t>(c.elevation);
    put<std::uint16_t>(sat, 14, c.tracking);
    put<std::uint16_t>(sat, 16, c.pvt);
    s.block.insert(s.block.end(), sat.begin(), sat.end());
  }
  if (lie >= 0) s.at<std::uint8_t>(14, static_cast<std::uint8_t>(lie));
  return s.bytes();
}

TEST_F(SeptentrioDecoding, BuildsTheSatelliteListFromTheMeasurementsAndChannels) {
  // Satellite 12 comes before 5 here, so the list has to be sorted to pass. Satellites 7 and 8 do
  // have measurements, and their absence from the list is therefore due to their channels alone.
  feed(meas_epoch(
      {[](Bytes& b) {
         measurement(b, 12, 1, 160, {{3, 100}});
       },
       [](Bytes& b) { measurement(b, 5, 0, 160); }, [](Bytes& b) { measurement(b, 40, 1, 120); },
       [](Bytes& b) { measurement(b, 150, 13, 80); }, [](Bytes& b) { measurement(b, 7, 1, 100); },
       [](Bytes& b) { measurement(b, 8, 1, 100); }}));
  ASSERT_EQ(of_id(DAT_ID_RAW).size(), 1u);
  EXPECT_EQ(as<GNSS_DISPATCH_STR>(of_id(DAT_ID_RAW)[0]).cnt, 345600u);
  // Of seven channels four remain: 30 has no measurement, 7 has no elevation and 8 has tracking
  // state 1 instead of 3. The azimuth 0x8000 | 300 must read 300, so the top bit is not part of
  // the angle.
  feed(channel_status({{12, 45, 0x8000 | 300, 0x0003, 0x0002},
                       {5, -5, 10, 0x0003, 0x0001},
                       {30, 20, 20, 0x0003, 0x0002},  // no measurement
                       {40, 30, 40, 0x000C, 0x0008},
                       {150, 60, 50, 0x0300, 0x0200},
                       {7, -128, 0, 0x0003, 0x0002},   // elevation not known
                       {8, 10, 0, 0x0001, 0x0002}}));  // not tracked
  ASSERT_EQ(of_id(DAT_ID_SV_TRACK).size(), 1u);
  const auto list = as<DAT_STRUCT_SV_TRACK>(of_id(DAT_ID_SV_TRACK)[0]);
  ASSERT_EQ(list.gps_num, 2u);
  ASSERT_EQ(list.glo_num, 1u);
  ASSERT_EQ(list.bds_num, 1u);
  EXPECT_EQ(list.sv_info[0].prn, 5);  // ascending PRN
  // The elevation of -5 degrees is raised to 0, as the field is unsigned.
  EXPECT_EQ(list.sv_info[0].elevation, 0u);
  EXPECT_EQ(list.sv_info[0].use, 0);
  EXPECT_FLOAT_EQ(list.sv_info[0].L1, 50.0f);
  EXPECT_EQ(list.sv_info[1].prn, 12);
  EXPECT_EQ(list.sv_info[1].use, 1);
  EXPECT_EQ(list.sv_info[1].azimuth, 300);
  // Raw 160 on signal 1 is 160 / 4 = 40. The Type-2 value 100 on signal 3 is 100 / 4 + 10 = 35 and
  // lands in L2.
  EXPECT_FLOAT_EQ(list.sv_info[1].L1, 40.0f);
  EXPECT_FLOAT_EQ(list.sv_info[1].L2, 35.0f);
  EXPECT_EQ(list.sv_info[2].type, GALAXY_GLO);
  // The satellite number tells the system, and the PRN is counted from that system's start: 40
  // becomes GLONASS 3, and 150 becomes BeiDou 10.
  EXPECT_EQ(list.sv_info[2].prn, 3);
  EXPECT_EQ(list.sv_info[2].use, 1);
  EXPECT_EQ(list.sv_info[3].type, GALAXY_BDS);
  EXPECT_EQ(list.sv_info[3].prn, 10);
  EXPECT_FLOAT_EQ(list.sv_info[3].B1C, 30.0f);

  // Empty epochs publish the last list while the hold lasts (3 x 5 epochs at the default rate).
  records().clear();
  // A channel with satellite number 0 is empty. Epochs 1 to 15 repeat the old list, and the
  // sixteenth, at index 15, is the first to go out with no satellites.
  for (int i = 0; i < 16; ++i) feed(channel_status({{0, 10, 0, 3, 2}}));
  const auto held = of_id(DAT_ID_SV_TRACK);
  ASSERT_EQ(held.size(), 16u);
  EXPECT_EQ(as<DAT_STRUCT_SV_TRACK>(held[14]).gps_num, 2u);
  EXPECT_EQ(as<DAT_STRUCT_SV_TRACK>(held[15]).gps_num, 0u);
}

TEST_F(SeptentrioDecoding, RefusesLyingLengthsAndResumes) {
  Sbf short_pvt = pvt_geodetic(4, 0.1, 0.2, 3.0);
  // Cuts the block from 96 to 60 bytes. Its check is still right, so the decoder has to compare
  // the length with the fields it needs, and no position may go out.
  short_pvt.size(60);
  const Bytes cases[] = {
      dop(100, 100, 100, 100).bytes(14),     // below the header
      dop(100, 100, 100, 100).bytes(20481),  // beyond any block
      Sbf{4001}.size(15).bytes(),            // accepted, too short for its fields
      short_pvt.bytes(),
      channel_status({{12, 45, 0, 3, 2}}, 255),  // more channels than the block holds
      Sbf{4027}.size(20).at<std::uint8_t>(14, 3).at<std::uint8_t>(15, 4).bytes(),
  };
  for (const Bytes& lie : cases) {
    records().clear();
    Bytes stream = lie;
    const Bytes good = dop(150, 90, 120, 80).bytes();
    // The good block directly behind may be swallowed by a false length, so one or two DOP records
    // can come out. That is why the count is tested with "at least".
    stream.insert(stream.end(), good.begin(), good.end());
    feed(stream);
    feed(good);  // the bytes a false length swallowed are gone; the next block decodes
    EXPECT_GE(of_id(DAT_ID_DOP).size(), 1u) << "case of length " << lie.size();
    EXPECT_TRUE(of_id(DAT_ID_BLH).empty());
  }
}

TEST_F(SeptentrioDecoding, PublishesALongMeasurementBlockInPieces) {
  Sbf s{4027};
  // 7000 bytes are published as 6144 + 856. The index counts the pieces still to come, 1 on the
  // first and 0 on the last, so a reader knows when the block is complete.
  s.size(7000);
  feed(s.bytes());
  const auto raw = of_id(DAT_ID_RAW);
  ASSERT_EQ(raw.size(), 2u);
  EXPECT_EQ(raw[0].length, 6144);
  EXPECT_EQ(as<GNSS_DISPATCH_STR>(raw[0]).index, 1);
  EXPECT_EQ(raw[1].length, 7000 - 6144);
  EXPECT_EQ(as<GNSS_DISPATCH_STR>(raw[1]).index, 0);
}

TEST_F(SeptentrioDecoding, MutatedBlocksRunClean) {
  // A fixed seed gives the same mutations on each run, so a failure can be repeated.
  std::mt19937 random(7);
  const Bytes blocks[] = {pvt_geodetic(4, 0.7, 2.1, 150.0).bytes(), dop(150, 90, 120, 80).bytes(),
                          meas_epoch({[](Bytes& b) {
                            measurement(b, 12, 1, 160, {{3, 100}});
                          }}),
                          channel_status({{12, 45, 300, 3, 2}}), Sbf{5949}.size(52).bytes()};
  // Nothing is expected of the records. The test fails through a crash, a hang or a sanitizer
  // report, so it tells most when built with sanitizers.
  for (int round = 0; round < 300; ++round) {
    Bytes block = blocks[random() % std::size(blocks)];
    // Overwrites one to four bytes without sealing the check again. Hits in the sync bytes or the
    // length exercise the search for the next block, while other hits mostly end at the check.
    for (int flips = 1 + random() % 4; flips > 0; --flips) {
      block[random() % block.size()] = static_cast<std::uint8_t>(random());
    }
    feed(block);
  }
}

// The block moved to another epoch, its check sealed again.
Bytes at_epoch(Bytes block, std::uint32_t tow, std::uint16_t week) {
  // The time of week in milliseconds sits at byte 8 and the week at byte 12. Both are covered by
  // the check, which has to be sealed again afterwards.
  put<std::uint32_t>(block, 8, tow);
  put<std::uint16_t>(block, 12, week);
  test::seal_sbf(block);
  return block;
}

// Epochs whose every value tells its epoch, with single bits changed in some blocks, cut into
// pieces at random: every record that goes out holds values of one epoch only, 0 for a partner
// that did not come through, and every record whose own block came through goes out. The
// satellite count of a position is the last list's, which comes at a rate of its own.
TEST_F(SeptentrioDecoding, DamagedBlocksLeaveNoRecordThatMixesEpochs) {
  constexpr int kEpochs = 240;
  constexpr std::uint16_t kWeek = 2311;
  constexpr std::uint32_t kFirstTow = 100000000;
  // The order here is the order in the stream. Measurements and channels lead, so the satellite
  // list of an epoch is out before its position is built.
  enum Part { kMeas, kChannels, kPosCovGeo, kPvtGeo, kPvtCart, kPosCovCart, kVelCovCart, kParts };
  // The k + 1 keeps epoch 0 apart from a missing partner, which reads as deviation 0. Epoch 0
  // gives 0.01, and epoch 239 gives 2.40.
  const auto dev = [](int k) { return 0.01f * static_cast<float>(k + 1); };
  const auto satellites = [](int k) { return 1 + k % 3; };
  std::mt19937 random(31);
  Bytes stream;
  std::vector<std::array<bool, kParts>> intact(kEpochs);
  for (int k = 0; k < kEpochs; ++k) {
    const float v = dev(k) * dev(k);
    std::vector<std::function<void(Bytes&)>> measured;
    std::vector<Channel> channels;
    for (int i = 0; i < satellites(k); ++i) {
      const auto svid = static_cast<std::uint8_t>(12 + i);
      // The strength 1 + k reaches 240 at the last epoch and still fits its byte. With many more
      // epochs it would wrap and name the wrong one.
      measured.push_back(
          [svid, k](Bytes& b) { measurement(b, svid, 1, static_cast<std::uint8_t>(1 + k)); });
      channels.push_back({svid, 45, static_cast<std::uint16_t>(k), 0x0003, 0x0002});
    }
    const Bytes parts[kParts] = {
        meas_epoch(measured),
        channel_status(channels),
        Sbf{5906}.size(60).at(16, v).at(20, v).at(24, v).bytes(),
        pvt_geodetic(4, 0.5 + 1e-6 * k, 2.0, 100.0).bytes(),
        Sbf{4006}.size(60).at(16, 4e6 + k).at(24, 5e5).at(32, 4.9e6).bytes(),
        Sbf{5905}.size(60).at(16, v).at(20, v).at(24, v).bytes(),
        Sbf{5907}.size(60).at(16, v).at(20, v).at(24, v).bytes(),
    };
    for (int part = 0; part < kParts; ++part) {
      // Epochs are 100 ms apart. The block is sealed first and damaged afterwards, so the flipped
      // bit makes the check fail.
      Bytes block = at_epoch(parts[part], kFirstTow + 100 * static_cast<std::uint32_t>(k), kWeek);
      // About one block in six is damaged, and `intact` keeps which ones for the comparison below.
      intact[k][part] = random() % 6 != 0;
      if (!intact[k][part]) {
        // Any bit after the first two bytes may flip, those of the length and of the check
        // included. A changed length can make the decoder wait for bytes of later blocks, and it
        // must find those blocks again.
        const std::size_t bit = 16 + random() % (block.size() * 8 - 16);  // past the sync bytes
        block[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      }
      stream.insert(stream.end(), block.begin(), block.end());
    }
  }
  for (std::size_t at = 0; at < stream.size();) {
    // Pieces of 1 to 700 bytes, so a cut can fall inside a header and one piece can hold several
    // blocks.
    const std::size_t n = std::min<std::size_t>(1 + random() % 700, stream.size() - at);
    feed(Bytes(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n)));
    at += n;
  }
  feed(Bytes(kMessageBytes + 64, 0));  // the stream goes on: lengths still waiting end
  // Its epoch number, kEpochs, is one past the last, so it closes the final epoch without adding a
  // position of its own.
  feed(at_epoch(dop(150, 90, 120, 80).bytes(), kFirstTow + 100 * kEpochs, kWeek));  // and epochs

  const auto epoch_of = [&](double second_of_week) {
    return static_cast<int>(std::lround((second_of_week * 1000 - kFirstTow) / 100));
  };
  // The epoch that a deviation tells, or -1 for none.
  const auto told = [&](float deviation) {
    // The inverse of dev(): 0.05 gives 5 - 1 = 4. An exact 0 is taken first, as it stands for a
    // missing partner.
    return deviation == 0.0f ? -1 : static_cast<int>(std::lround(deviation / 0.01f)) - 1;
  };
  int ecef = 0, positions = 0, lists = 0;
  for (const Record& r : records()) {
    if (r.id == DAT_ID_XYZ) {
      const auto xyz = as<DAT_STRUCT_XYZ_INFO>(r);
      // The X coordinate was written as 4e6 + k, so the difference is the epoch.
      const int k = static_cast<int>(std::lround(xyz.P_X - 4e6));
      ASSERT_TRUE(k >= 0 && k < kEpochs) << xyz.P_X;
      EXPECT_TRUE(intact[k][kPvtCart]) << k;
      // Deviations must tell the same epoch as the position if their block was intact, and must be
      // absent otherwise. Any other number means that two epochs were mixed.
      EXPECT_EQ(told(xyz.P_X_dev), intact[k][kPosCovCart] ? k : -1);
      EXPECT_EQ(told(xyz.V_X_dev), intact[k][kVelCovCart] ? k : -1);
      ++ecef;
    } else if (r.id == DAT_ID_BLH) {
      const auto blh = as<DAT_STRUCT_BLH>(r);
      const int k = epoch_of(blh.second_of_week);
      ASSERT_TRUE(k >= 0 && k < kEpochs) << blh.second_of_week;
      EXPECT_TRUE(intact[k][kPvtGeo]) << k;
      EXPECT_NEAR(blh.b, 0.5 + 1e-6 * k, 1e-9);
      EXPECT_EQ(told(blh.lat_dev), intact[k][kPosCovGeo] ? k : -1);
      // A position carries the count of the latest list, which may be older than its own epoch.
      // Without any list so far the count is 0.
      int listed = -1;  // the last epoch up to this one that gave a list
      for (int j = k; j >= 0 && listed < 0; --j) {
        if (intact[j][kMeas] && intact[j][kChannels]) listed = j;
      }
      EXPECT_EQ(blh.SVs, listed < 0 ? 0 : satellites(listed)) << k;
      ++positions;
    } else if (r.id == DAT_ID_SV_TRACK) {
      const auto list = as<DAT_STRUCT_SV_TRACK>(r);
      ASSERT_GT(list.gps_num, 0u);
      const int k = list.sv_info[0].azimuth;
      ASSERT_LT(k, kEpochs);
      EXPECT_TRUE(intact[k][kMeas] && intact[k][kChannels]) << k;
      EXPECT_EQ(list.gps_num, static_cast<std::uint32_t>(satellites(k)));
      for (std::uint32_t i = 0; i < list.gps_num; ++i) {
        // The strengths come from the measurement block and k from the channel block, so this
        // shows that both belong to one epoch. Signal 1 has no added 10, hence a plain quarter of
        // the raw value.
        EXPECT_FLOAT_EQ(list.sv_info[i].L1, 0.25f * static_cast<float>(1 + k)) << k;
      }
      ++lists;
    }
  }
  // The loop above shows that what went out is right. These counts show that nothing was held
  // back: one record for each intact block of its own, and one list for each intact pair of
  // measurements and channels.
  int whole_ecef = 0, whole_positions = 0, whole_lists = 0, all_three = 0;
  for (const auto& parts : intact) {
    whole_ecef += parts[kPvtCart];
    whole_positions += parts[kPvtGeo];
    whole_lists += parts[kMeas] && parts[kChannels];
    all_three += parts[kPvtCart] && parts[kPosCovCart] && parts[kVelCovCart];
  }
  EXPECT_EQ(ecef, whole_ecef);
  EXPECT_EQ(positions, whole_positions);
  EXPECT_EQ(lists, whole_lists);
  // With five blocks in six intact, all three survive in about 58 percent of the epochs, roughly
  // 139 of 240, well below the limit of 180. It guards against a run with too little damage to
  // prove anything.
  EXPECT_LT(all_three, kEpochs * 3 / 4);  // damage enough to show
}

// The blocks of epoch k at the receiver's lengths (PVT blocks of revision 2, covariances with all
// ten terms, two satellites with one more signal each), every value telling its epoch: the
// azimuths of the channels, the signal strengths, latitude and X, the deviations 0.01 (k + 1).
Bytes epoch_block(char kind, int k, std::uint32_t first_tow) {
  // The variance whose root is 0.01 (k + 1): epoch 3 gives 0.0016 and so a deviation of 0.04.
  const float v = 0.0001f * static_cast<float>((k + 1) * (k + 1));
  // The raw value is divided by 4 and raised by 10. It fits a byte up to k = 62, far above the
  // epochs of the rows. The call with k = 999 asks for a DOP block, which does not use it.
  const auto cn0 = static_cast<std::uint8_t>(4 * (k + 1));  // L1 = k + 11 dB-Hz
  const auto azimuth = static_cast<std::uint16_t>(k);
  Bytes block;
  // `kind` must be one of these letters, because at_epoch() below writes into the header of the
  // finished block.
  switch (kind) {
    case 'C': {
      Bytes b = channel_status({{12, 45, azimuth, 0x0003, 0x0002}, {14, 30, azimuth, 0x0003, 0}});
      // Byte 9 of each 20-byte channel record behind the 20-byte header. The change breaks the
      // check, which at_epoch() seals again on return.
      b[20 + 9] = b[40 + 9] = 1;  // one state record per channel
      block = b;
      break;
    }
    case 'M':
      block = meas_epoch({[&](Bytes& b) {
                            // The second signal is the same at all epochs, so the epoch is told by
                            // the first one alone.
                            measurement(b, 12, 0, cn0, {{3, 160}});
                          },
                          [&](Bytes& b) {
                            measurement(b, 14, 0, cn0, {{3, 160}});
                          }});
      break;
    case 'G':
      block = pvt_geodetic(4, 0.5 + 1e-6 * k, 2.0, 100.0).bytes();
      break;
    case 'Q':
      block = Sbf{5906}.size(56).at(16, v).at(20, v).at(24, v).bytes();
      break;
    case 'T':
      block = Sbf{4006}.size(96).at(16, 4e6 + k).at(24, 5e5).at(32, 4.9e6).bytes();
      break;
    case 'U':
      block = Sbf{5905}.size(56).at(16, v).at(20, v).at(24, v).bytes();
      break;
    case 'V':
      block = Sbf{5907}.size(56).at(16, v).at(20, v).at(24, v).bytes();
      break;
    case 'B':  // BaseVectorCart, which the decoder passes over
      // The 68 bytes are a 16-byte header and one vector of 52.
      block = Sbf{4043}.size(68).at<std::uint8_t>(14, 1).at<std::uint8_t>(15, 52).bytes();
      break;
    case 'D':
      block = dop(150, 90, 120, 80).bytes();
      break;
  }
  return at_epoch(block, first_tow + 100 * static_cast<std::uint32_t>(k), 2311);
}

// "P3:3" a position of epoch 3 with the accuracies of epoch 3, "P3:-" with none; "X3:3,-" an ECEF
// solution of epoch 3, its position deviations of epoch 3 and no velocity deviations; "L3:3" a
// satellite list of epoch 3 with the signal strengths of epoch 3. Other records are not named.
std::string name_of(const Record& r, std::uint32_t first_tow) {
  // Turns a deviation back into its epoch as text: 0.04 gives "3", and 0 gives "-" for a partner
  // that did not join.
  const auto told = [](double deviation) {
    return deviation == 0.0 ? std::string("-") : std::to_string(std::lround(deviation / 0.01) - 1);
  };
  if (r.id == DAT_ID_POSINFO) {
    const auto info = as<DAT_STRUCT_POSINFO>(r);
    // first_tow is in milliseconds and the record in seconds. The difference is divided by the 0.1
    // s between epochs.
    const long k = std::lround((info.blh.second_of_week - first_tow / 1000.0) / 0.1);
    // Both horizontal variances are equal, so hpre = 2 x sqrt(2 v) = 2 x sqrt(2) x deviation.
    // Dividing that out must lead to the same epoch as the deviation in the position.
    EXPECT_EQ(told(info.pre.hpre / (2 * std::sqrt(2.0))), told(info.blh.lat_dev));
    return "P" + std::to_string(k) + ":" + told(info.blh.lat_dev);
  }
  if (r.id == DAT_ID_XYZ) {
    const auto xyz = as<DAT_STRUCT_XYZ_INFO>(r);
    return "X" + std::to_string(std::lround(xyz.P_X - 4e6)) + ":" + told(xyz.P_Z_dev) + "," +
           told(xyz.V_Z_dev);
  }
  if (r.id == DAT_ID_SV_TRACK) {
    const auto list = as<DAT_STRUCT_SV_TRACK>(r);
    EXPECT_EQ(list.gps_num, 2u);
    // Both satellites were written with the same azimuth and strength, so a difference here would
    // mean that one of them came from another epoch.
    EXPECT_EQ(list.sv_info[1].azimuth, list.sv_info[0].azimuth);
    EXPECT_EQ(list.sv_info[1].L1, list.sv_info[0].L1);
    // The azimuth gives the epoch of the channel block. The strength, which is k + 11, gives that
    // of the measurement block, so "L3:3" stands for 3 and 14 - 11.
    return "L" + std::to_string(list.sv_info[0].azimuth) + ":" +
           std::to_string(std::lround(list.sv_info[0].L1) - 11);
  }
  // The caller leaves out records with an empty name. Position, velocity and time records that
  // accompany a POSINFO would otherwise repeat it.
  return "";
}

// The pattern once per epoch, '#' standing for the epoch.
std::string each_epoch(const std::string& pattern, int epochs) {
  // With two epochs, "M#>L#:#" becomes "M0>L0:0 M1>L1:1". The inner loop ends because the digits
  // put in contain no '#'.
  std::string out;
  for (int k = 0; k < epochs; ++k) {
    std::string one = pattern;
    for (std::size_t at; (at = one.find('#')) != std::string::npos;) {
      one.replace(at, 1, std::to_string(k));
    }
    out += (out.empty() ? "" : " ") + one;
  }
  return out;
}

// Blocks (C ChannelStatus, M MeasEpoch, G PVTGeodetic, Q PosCovGeodetic, T PVTCartesian, U
// PosCovCartesian, V VelCovCartesian, B BaseVectorCart, D DOP; the digits the epoch; "!" a block
// with one bit changed) go in one at a time; each record that goes out is named after the block
// that let it go: "Q0>P0:0" says that the position of epoch 0 went out with its own accuracies
// when the PosCovGeodetic of epoch 0 came.
TEST_F(SeptentrioDecoding, EachRecordJoinsTheBlocksOfItsOwnEpochInEveryOrder) {
  struct Row {
    const char* name;
    std::string blocks;
    std::string out;
  };
  // A record goes out as soon as its last partner is there, or without it when the next epoch
  // begins. In "partners lost", epoch 1 has no Q and no U, so C2 releases P1 with "-" and X1 with
  // its velocity deviations alone. No list appears for epoch 1, as its measurements are missing.
  // In the last row B1 releases nothing because the decoder passes over that block, and V1 is the
  // first to close epoch 0.
  const Row rows[] = {
      {"the subscription's order", each_epoch("C# M# G# Q# T# U# V# B# D#", 10),
       each_epoch("M#>L#:# Q#>P#:# V#>X#:#,#", 10)},
      {"the reverse", each_epoch("D# B# V# U# T# Q# G# M# C#", 10),
       each_epoch("T#>X#:#,# G#>P#:# C#>L#:#", 10)},
      {"partners lost", "C0 M0 G0 Q0 T0 U0 V0 C1 G1 T1 V1 C2 M2 G2 Q2 T2 U2 V2",
       "M0>L0:0 Q0>P0:0 V0>X0:0,0 C2>P1:- C2>X1:-,1 M2>L2:2 Q2>P2:2 V2>X2:2,2"},
      {"partners damaged", "C0 M0 G0 Q0 T0 U0 V0 C1 M1! G1 Q1! T1 U1! V1 C2 M2 G2 Q2 T2 U2 V2",
       "M0>L0:0 Q0>P0:0 V0>X0:0,0 C2>P1:- C2>X1:-,1 M2>L2:2 Q2>P2:2 V2>X2:2,2"},
      {"the records' own blocks lost", "C0 M0 G0 Q0 T0 U0 V0 M1 Q1 U1 V1 C2 M2 G2 Q2 T2 U2 V2",
       "M0>L0:0 Q0>P0:0 V0>X0:0,0 M2>L2:2 Q2>P2:2 V2>X2:2,2"},
      {"the next epoch's partner first", "C0 G0 T0 V0 B0 B1 V1 U1 T1 Q1 G1 M1 C1",
       "V1>P0:- V1>X0:-,0 T1>X1:1,1 G1>P1:1 C1>L1:1"},
  };
  std::uint32_t first_tow = 200000000;
  for (const Row& row : rows) {
    // 100000 ms are 1000 epochs, so even the closing block with k = 999 lies before the start of
    // the next row.
    first_tow += 100000;  // no row meets the epochs of another
    records().clear();
    std::string out;
    std::istringstream blocks(row.blocks);
    for (std::string token; blocks >> token;) {
      // stoi stops at the first character that is no digit, so "M1!" gives epoch 1.
      Bytes block = epoch_block(token[0], std::stoi(token.substr(1)), first_tow);
      // Flips one bit in the middle after the block was sealed, so that its check fails.
      if (token.back() == '!') block[block.size() / 2] ^= 0x10;
      // Blocks go in one at a time, and records from this index on were released by the current
      // one. That is what allows them to be named after its token.
      const std::size_t before = records().size();
      feed(block);
      for (std::size_t i = before; i < records().size(); ++i) {
        const std::string name = name_of(records()[i], first_tow);
        if (!name.empty()) out += (out.empty() ? "" : " ") + token + ">" + name;
      }
    }
    EXPECT_EQ(out, row.out) << row.name;
    // What still waits goes out when the next epoch begins, and belongs to no row.
    feed(epoch_block('D', 999, first_tow));
  }
}

TEST_F(SeptentrioDecoding, AStreamCutAtRandomDecodesTheSame) {
  std::mt19937 random(11);
  Bytes stream;
  for (int i = 0; i < 5; ++i) {
    // Five copies with the same epoch. Each must give a position of its own, although the time
    // does not move between them.
    const Bytes one = pvt_geodetic(4, 0.7, 2.1, 150.0).bytes();
    stream.insert(stream.end(), one.begin(), one.end());
  }
  Sbf next = dop(150, 90, 120, 80);  // the next epoch: the last position awaits no covariance
  // Moves the DOP block on by 100 ms before its bytes are made. Without a new epoch the fifth
  // position would still be waiting for its covariance at the end.
  next.tow += 100;
  const Bytes closing = next.bytes();
  stream.insert(stream.end(), closing.begin(), closing.end());
  for (std::size_t at = 0; at < stream.size();) {
    // Pieces of 1 to 150 bytes against position blocks of 96, so some cuts leave a part of a block
    // and some pieces reach into the next.
    const std::size_t n = std::min<std::size_t>(1 + random() % 150, stream.size() - at);
    feed(Bytes(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n)));
    at += n;
  }
  const auto positions = of_id(DAT_ID_BLH);
  // Exactly five: a cut may neither lose a position nor make the decoder read one twice.
  ASSERT_EQ(positions.size(), 5u);
  for (const Record& r : positions) {
    EXPECT_DOUBLE_EQ(as<DAT_STRUCT_BLH>(r).b, 0.7);
    EXPECT_DOUBLE_EQ(as<DAT_STRUCT_BLH>(r).l, 2.1);
    EXPECT_DOUBLE_EQ(as<DAT_STRUCT_BLH>(r).h, 150.0);
  }
}

}  // namespace
}  // namespace qz::gnss
