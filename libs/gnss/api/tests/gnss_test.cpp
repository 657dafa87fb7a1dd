/*
 * Runs the library through its public interface as a Unicore N4 driver and checks what its data
 * callback receives and what it writes to the command port. Decoding tests build receiver bytes,
 * pass them to feed, which stores a chunk and runs one decode step, and read the outcome from the
 * list that recorder fills. Command tests put a pseudo-terminal at the other end and compare the
 * text that arrives there. The library state and the record list are process-wide; some tests
 * count records without clearing first or expect nothing to be initialised, so they need a process
 * in which no other test has run.
 */
#include "libs/gnss/api/gnss.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "libs/gnss/api/tests/board.h"
#include "libs/gnss/api/tests/frames.h"
#include "libs/gnss/core/commands.h"
#include "libs/gnss/core/frame_check.h"
#include "libs/gnss/core/library.h"
#include "libs/gnss/core/nmea.h"
#include "libs/gnss/core/rtcm.h"
#include "libs/gnss/core/serial.h"
#include "libs/gnss/drivers/unicore_n4/driver_state.h"
#include "libs/gnss/drivers/unicore_n4/unicore_n4.h"

namespace qz::gnss {
namespace {

using test::Bytes;

// Dispatch records carry the payload's length, not their own: the record keeps the payload.
struct Record {
  DAT_ID id;
  Bytes bytes;
  // This and the two fields below keep their defaults for ids that is_dispatch refuses, because
  // recorder then fills only the id and the bytes.
  std::uint32_t cnt = 0;
  std::int32_t div_flag = 0;
  // Piece number of a raw log: -1 for a log that fits one record, otherwise 1, 2 and so on, with 0
  // on the last piece.
  std::int16_t index = 0;
  // Compares every field, so two runs of one stream must agree in counts, flags and piece numbers
  // as well as in bytes.
  bool operator==(const Record&) const = default;
};

// Tells recorder how to read the callback's pointer. For these ids it points at a
// GNSS_DISPATCH_STR whose dat holds the payload; for the others it points at the record itself. In
// both cases the length counts the bytes to keep, so an id in the wrong group would store the
// wrong bytes.
bool is_dispatch(DAT_ID id) {
  switch (id) {
    case DAT_ID_GGA:
    case DAT_ID_GSV:
    case DAT_ID_GST:
    case DAT_ID_RMC:
    case DAT_ID_ZDA:
    case DAT_ID_GRS:
    case DAT_ID_GNS:
    case DAT_ID_GLL:
    case DAT_ID_PJK:
    case DAT_ID_AVR:
    case DAT_ID_GGK:
    case DAT_ID_VGK:
    case DAT_ID_VHD:
    case DAT_ID_RTCMV3:
    case DAT_ID_RTCMV32:
    case DAT_ID_RTCMV3X:
    case DAT_ID_RAW:
      return true;
    default:
      return false;
  }
}

// No lock guards the list. The one test that feeds from a second thread reads it only after
// joining that thread.
std::vector<Record>& records() {
  static std::vector<Record> list;
  return list;
}
std::atomic<bool> g_refuse{false};

QZ_INT32 recorder(DAT_ID id, const void* data, QZ_INT32 length) {
  // A null, empty or oversized record is refused and not kept, so it shows up as a missing record
  // in the tests. 6144 bytes is also the largest piece into which a raw log is cut.
  if (data == nullptr || length <= 0 || length > 6144) return -1;
  if (is_dispatch(id)) {
    const auto* record = static_cast<const GNSS_DISPATCH_STR*>(data);
    records().push_back({id, Bytes(record->dat, record->dat + length), record->cnt,
                         record->div_flag, record->index});
  } else {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    records().push_back({id, Bytes(bytes, bytes + length)});
  }
  return g_refuse ? -1 : 0;
}

// Stands in for the driver's pauses where no far end has to be given time, for instance when
// retries are meant to run out.
void no_sleep(unsigned) {}

// Leaves the port paths empty, so received bytes come only from the test itself. It does not clear
// the record list. The assertion leaves only this function when it fails; the calling test goes
// on.
void init_without_ports() {
  qz_gnss_set_debug_enable(0);
  GNSS_BASIC_INIT_INFO info{};
  info.oemtype = OEM_TYPE_UNICORE;
  info.boardtype = GNSS_BOARD_TYPE__UM980;
  info.device_pub_dat = recorder;
  ASSERT_EQ(qz_gnss_init(&info), 0);
}

// Stores the bytes piece by piece and runs exactly one decode step after each piece, so the piece
// size decides where frames are cut. With the default, 10000 bytes go in as 4096, 4096 and 1808.
// Empty input runs no step.
void feed(const Bytes& bytes, std::size_t chunk = 4096) {
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    const std::size_t n = std::min(chunk, bytes.size() - at);
    ASSERT_EQ(qz_save_gnss_data_to_buf(bytes.data() + at, static_cast<QZ_UINT32>(n)), 0);
    ASSERT_EQ(qz_gnss_process_data(), 0);
  }
}

void append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// Returns copies in order of arrival, so the result stays valid when the list is cleared or grows
// afterwards.
std::vector<Record> of_id(DAT_ID id) {
  std::vector<Record> out;
  for (const Record& r : records()) {
    if (r.id == id) out.push_back(r);
  }
  return out;
}

// A record of the wrong size is reported but does not stop the test: the copy takes the smaller of
// the two sizes and leaves the rest of the value zero.
template <typename T>
T as(const Record& record) {
  T value{};
  EXPECT_EQ(record.bytes.size(), sizeof value);
  std::memcpy(&value, record.bytes.data(), std::min(sizeof value, record.bytes.size()));
  return value;
}

// Marks a subscription as the driver would have stored it.
void subscribed(DAT_ID id, DAT_FRQ rate) { library().settings.subdatinfo[id].datfrq = rate; }

// Logs of one receiver epoch.
test::N4Log position_log(std::uint32_t msec, std::uint32_t pos_type, double lat, double lon) {
  test::N4Log log{2118, 2300, msec};
  // Offsets count from the start of the frame. The position type is at 28, latitude and longitude
  // in degrees at 32 and 40, and the height at 48, to which the undulation at 56 is added: 21.5 +
  // 3.25 gives 24.75 in the record. The two characters at 76 are read as the reference number 12.
  log.size(144 + 24)
      .at<std::uint32_t>(24, 0)
      .at<std::uint32_t>(28, pos_type)
      .at<double>(32, lat)
      .at<double>(40, lon)
      .at<double>(48, 21.5)
      .at<float>(56, 3.25f)
      .at<float>(64, 0.03f)
      .at<float>(68, 0.04f)
      .at<float>(72, 0.05f)
      .at<char>(76, '1')
      .at<char>(77, '2')
      .at<float>(80, 1.75f)
      .at<std::uint8_t>(88, 30)
      .at<std::uint8_t>(89, 25)
      .at<std::uint32_t>(100, 8)
      .at<float>(108, 2.5f)
      .at<double>(112, 1.25)
      .at<double>(120, 90.0)
      .at<double>(128, -0.5);
  return log;
}

// Each float differs from the others, so a record filled from the wrong offset fails the checks of
// the DOP and solution records.
test::N4Log dop_log() {
  test::N4Log log{173};
  return log.size(66 + 4)
      .at<float>(28, 2.0f)
      .at<float>(32, 1.5f)
      .at<float>(36, 1.1f)
      .at<float>(40, 9.0f)
      .at<float>(44, 0.9f)
      .at<float>(56, 10.0f)
      .at<std::uint16_t>(64, 2);
}

// A visibility log of `count` satellites of one system, PRNs from `first`.
test::N4Log visibility_log(std::uint32_t system, std::uint32_t first, std::uint32_t count) {
  test::N4Log log{1042};
  // The satellite count is at 36 and the entries, 40 bytes each, begin at 40: eight satellites
  // make 360 bytes before the CRC.
  log.size(40 + 40 * count)
      .at<std::uint32_t>(24, system)
      .at<std::uint32_t>(28, 1)
      .at<std::uint32_t>(36, count);
  // Within an entry the PRN is at 2, the elevation at 8 and the azimuth at 16. The first elevation
  // is negative, which the list stores as 0; the second is 10 + 1 = 11. The azimuth 123.9 tells
  // cutting from rounding, as 123 is expected.
  for (std::uint32_t i = 0; i < count; ++i) {
    log.at<std::uint16_t>(40 + 40 * i + 2, static_cast<std::uint16_t>(first + i))
        .at<double>(40 + 40 * i + 8, i == 0 ? -3.0 : 10.0 + i)
        .at<double>(40 + 40 * i + 16, 123.9);
  }
  return log;
}

// One log each of GPS, GLONASS, BDS and Galileo, with 8, 6, 10 and 7 satellites. The list fills in
// this order, so GLONASS begins at index 8 and index 31 is the first one past these systems.
// GLONASS numbers start at 38 in the log. No QZSS log is included, which matters once the driver
// waits for that system.
Bytes epoch_satellites() {
  Bytes out;
  append(out, visibility_log(0, 1, 8).bytes());
  append(out, visibility_log(1, 38, 6).bytes());
  append(out, visibility_log(6, 1, 10).bytes());
  append(out, visibility_log(5, 1, 7).bytes());
  return out;
}

// ---------------------------------------------------------------------------------------------

TEST(Interface, SelectsDriversAndGuardsItsOperations) {
  GNSS_SUB_DAT_INFO info{DAT_ID_GGA, DAT_FRQ_1HZ, 0, 0, NMEA_TYPE_GN};
  const std::uint8_t byte = 0;
  EXPECT_EQ(qz_gnss_set_subdat_log(&info), -1);  // nothing initialised yet
  EXPECT_EQ(qz_save_gnss_data_to_buf(&byte, 1), -1);
  EXPECT_EQ(qz_gnss_process_data(), -1);
  EXPECT_EQ(qz_gnss_set_debug_enable(0), 0);

  // The board type is one that init accepts with the Unicore brand, so the refusal must come from
  // the brand. The decode step after the loop shows that a refused init leaves the library
  // uninitialised.
  for (const OEM_TYPE oem : {OEM_TYPE_HEMISPHERE, OEM_TYPE_TRIUNICORE, OEM_TYPE_START}) {
    GNSS_BASIC_INIT_INFO bad{};
    bad.oemtype = oem;
    bad.boardtype = GNSS_BOARD_TYPE__UM980;
    EXPECT_EQ(qz_gnss_init(&bad), -1) << oem;
  }
  EXPECT_EQ(qz_gnss_process_data(), -1);
  init_without_ports();
  EXPECT_EQ(qz_gnss_process_data(), 0);

  // Each pair puts one value out of range, the id in the first two and the rate in the last two,
  // so neither check can hide the absence of the other.
  for (const auto& [id, rate] : {std::pair{0u, 9u}, {82u, 9u}, {14u, 0u}, {14u, 22u}}) {
    GNSS_SUB_DAT_INFO out_of_range{static_cast<DAT_ID>(id), static_cast<DAT_FRQ>(rate), 0, 0,
                                   NMEA_TYPE_GN};
    EXPECT_EQ(qz_gnss_set_subdat_log(&out_of_range), -1) << id << " " << rate;
  }
  // The id must fit the table before anything is stored.
  for (const std::uint32_t id : {0u, 82u, 100000u}) {
    GNSS_SUB_DAT_INFO keep_alive{static_cast<DAT_ID>(id), DAT_FRQ_1HZ, 0, 0, NMEA_TYPE_GN};
    EXPECT_EQ(qz_gnss_set_getdat_log(&keep_alive), -1) << id;
  }
  GNSS_SUB_DAT_INFO blh{DAT_ID_BLH, DAT_FRQ_START, 0, 0, NMEA_TYPE_GN};
  EXPECT_EQ(qz_gnss_set_getdat_log(&blh), 0);

  EXPECT_EQ(qz_gnss_set_uelemask(91), -1);
  EXPECT_EQ(qz_gnss_set_updopmask(101), -1);
  // The largest PDOP mask that is accepted. It is stored although no port is open.
  EXPECT_EQ(qz_gnss_set_updopmask(100), 0);
  EXPECT_EQ(library().settings.pdopmask, 100);
  EXPECT_EQ(qz_gnss_set_wide_fix(1), -1);
  EXPECT_EQ(qz_gnss_get_tracking_param(nullptr), -1);
  EXPECT_EQ(qz_gnss_set_rtx(1), -1);

  // The filler bytes guard the ends: the sixth byte of the version and the eleventh of the date
  // must survive, so the call writes five and ten characters and no terminating zero.
  QZ_UINT8 version[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  QZ_UINT8 date[12] = {};
  date[10] = 'z';
  ASSERT_EQ(qz_gnss_get_libversion(version, date), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(version), 6), "1.0.3x");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(date), 11), "2018_07_08z");
}

// Init on one thread while another is already trying to feed: a store that is accepted must find
// the whole of the initialised state.
TEST(Interface, InitialisedStateIsPublishedToTheFeedingThread) {
  qz_gnss_set_debug_enable(0);
  std::atomic<bool> stop{false};
  std::atomic<int> fed{0};
  const Bytes sentence = test::bytes_of(test::nmea("GPZDA,102030.40,05,03,2024,00,00"));
  // The thread may run before init, when stores are refused with -1. It counts only the rounds
  // whose store was accepted, so each counted round has put in one whole sentence.
  std::thread feeder([&] {
    while (!stop) {
      if (qz_save_gnss_data_to_buf(sentence.data(), static_cast<QZ_UINT32>(sentence.size())) == 0) {
        qz_gnss_process_data();
        ++fed;
      }
    }
  });
  GNSS_BASIC_INIT_INFO info{};
  info.oemtype = OEM_TYPE_UNICORE;
  info.boardtype = GNSS_BOARD_TYPE__UM980;
  info.device_pub_dat = recorder;
  ASSERT_EQ(qz_gnss_init(&info), 0);
  while (fed < 10) std::this_thread::yield();
  stop = true;
  // The join comes before the records are read, because the feeder's callback appends to the list
  // without a lock.
  feeder.join();
  // At least ten and not exactly ten: the feeder may finish more rounds before it sees the stop
  // flag.
  EXPECT_GE(of_id(DAT_ID_ZDA).size(), 10u);
}

TEST(Splitter, SkipsUnknownBytesOneAtATimeAndEndsThePass) {
  init_without_ports();
  Bytes stream = test::bytes_of("\x01\x02\x03\x04\x05");
  append(stream, test::bytes_of(test::nmea("GPZDA,102030.40,05,03,2024,00,00")));
  feed(stream);
  ASSERT_EQ(of_id(DAT_ID_ZDA).size(), 1u);
  // Three unknown bytes at the very end: each pass moves on and ends.
  feed(test::bytes_of("xyz"));
  // The one decode step skips the x and ends, which leaves y and z uncommitted, two bytes short of
  // the end.
  EXPECT_EQ(library().primary->committed(), library().primary->end() - 2);
  feed(test::bytes_of("$G"));  // may begin a sentence: waits
  const std::uint32_t committed = library().primary->committed();
  // The sentence brings its own dollar sign, so the two waiting bytes turn out to be a false start
  // and must be passed to reach it.
  feed(test::bytes_of(test::nmea("GPZDA,102031.40,05,03,2024,00,00")));
  EXPECT_GT(library().primary->committed(), committed);
  EXPECT_EQ(of_id(DAT_ID_ZDA).size(), 2u);
}

TEST(Splitter, EachDecodeStepCatchesUpPastFalseStarts) {
  init_without_ports();
  records().clear();
  // An epoch as the data port delivers it: observations whose bytes look like RTCM 2 preambles
  // (0x66, then a byte that fails the parity word), then the position log.
  constexpr int kFalseStarts = 50;
  for (std::uint32_t epoch = 1; epoch <= 20; ++epoch) {
    Bytes chunk;
    // Fifty false starts of four bytes put 200 bytes before each log. A splitter that ended its
    // step at every failed candidate would fall further behind with each epoch.
    for (int i = 0; i < kFalseStarts; ++i) append(chunk, Bytes{0x66, 0x01, 0x02, 0x03});
    append(chunk, position_log(epoch * 100, 50, 1, 1).bytes());
    ASSERT_EQ(qz_save_gnss_data_to_buf(chunk.data(), static_cast<QZ_UINT32>(chunk.size())), 0);
    ASSERT_EQ(qz_gnss_process_data(), 0);
    // The epoch is decoded in the step that received it, not some steps later.
    ASSERT_EQ(of_id(DAT_ID_BLH).size(), epoch);
    // The sec field carries the log's milliseconds, so it names the epoch: the third must give
    // 300.
    EXPECT_EQ(as<DAT_STRUCT_TIME>(of_id(DAT_ID_TIME).back()).sec, epoch * 100);
    EXPECT_EQ(library().primary->committed(), library().primary->end());
  }
  // An incomplete frame still ends the step and waits for its rest.
  const Bytes log = position_log(9000, 50, 1, 1).bytes();
  // 40 of the log's 172 bytes: the 24-byte header is complete, so the length is known and the step
  // must wait rather than give up the frame.
  feed(Bytes(log.begin(), log.begin() + 40));
  EXPECT_EQ(of_id(DAT_ID_BLH).size(), 20u);
  feed(Bytes(log.begin() + 40, log.end()));
  EXPECT_EQ(of_id(DAT_ID_BLH).size(), 21u);
}

// Works on the receive buffer directly, without decode steps, so nothing is consumed and no space
// can be won back.
TEST(Splitter, CompactsAndDropsWhatCannotFit) {
  init_without_ports();
  ReceiveBuffer& buffer = *library().primary;
  const Bytes block(4096, 'x');
  // Stops when another 4096 bytes would pass the capacity, so the next block is the first that
  // cannot fit.
  while (buffer.end() + 4096 <= ReceiveBuffer::kCapacity) {
    ASSERT_EQ(buffer.receive(block.data(), 4096), 0);
  }
  ASSERT_EQ(buffer.receive(block.data(), 4096), 0);  // did not fit: old content dropped
  EXPECT_EQ(buffer.end(), 4096u);
  EXPECT_EQ(buffer.receive(block.data(), 0), -1);
}

// Makes the given number of seconds of receiver output: corrections, DOP, observations, satellites
// and GSV once a second, positions and GGA ten times. The generator's seed is fixed, so the filler
// bytes are the same in every call.
Bytes mixed_stream(int seconds) {
  Bytes stream;
  std::mt19937 random(3);
  for (int s = 0; s < seconds; ++s) {
    const std::uint32_t second_ms = 345600000 + s * 1000;
    append(stream, test::station_1005());
    append(stream, test::msm(1074, second_ms, true));
    // The GLONASS epoch counts within a day. 345600000 ms is four whole days, so the first second
    // gives 0.
    append(stream, test::msm(1084, second_ms % 86400000, true));
    // BDS time runs 14 s behind GPS time, so this is the same instant as the 1074 message. Its
    // cleared flag says that no further message follows and closes the epoch.
    append(stream, test::msm(1124, second_ms - 14000, false));
    append(stream, dop_log().bytes());
    test::N4Log range{12, 2300, second_ms};
    // 28 + 40 * 200 = 8028 bytes, or 8032 with the CRC. That is more than one record holds, so
    // each log comes out as pieces of 6144 and 1888 bytes.
    range.size(28 + 40 * 200).at<std::uint32_t>(24, 200);
    for (std::uint32_t i = 0; i < 200; ++i) {
      range.at<std::uint16_t>(28 + 40 * i + 2, static_cast<std::uint16_t>(1 + i % 32))
          .at<std::uint16_t>(28 + 40 * i + 28, static_cast<std::uint16_t>(4000 + i));
    }
    append(stream, range.bytes());
    append(stream, epoch_satellites());
    for (int tenth = 0; tenth < 10; ++tenth) {
      const std::uint32_t ms = second_ms + 100 * tenth;
      append(stream, position_log(ms, 50, 30.0 + 1e-7 * ms, 114.0).bytes());
      char gga[128];
      // Second 61 with tenth 3 prints as 100101.30.
      std::snprintf(gga, sizeof gga,
                    "GNGGA,%02d%02d%05.2f,3000.0000,N,11400.0000,E,4,25,0.9,21.5,M,"
                    "3.2,M,1.0,0001",
                    10, s / 60, (s % 60) + tenth / 10.0);
      append(stream, test::bytes_of(test::nmea(gga)));
      // Bytes that begin no frame.
      for (int g = 0; g < static_cast<int>(random() % 4); ++g)
        stream.push_back("qwxz"[random() % 4]);
    }
    // The two sentences form one group, so a second gives one GSV record and not two.
    append(stream, test::bytes_of(test::nmea(
                       "GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45")));
    append(stream, test::bytes_of(test::nmea(
                       "GPGSV,2,2,08,15,40,083,46,16,17,308,41,17,07,344,39,18,22,228,45")));
    append(stream, test::bytes_of("$command,mode rover,response: OK*5D\r\n"));
  }
  return stream;
}

// Feeds one stream a byte at a time, seven at a time and in 4096-byte blocks. The records must not
// depend on where the reads happened to cut the frames.
TEST(Stream, ChunkingDoesNotChangeTheRecords) {
  const Bytes stream = mixed_stream(60);
  std::vector<std::vector<Record>> runs;
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    records().clear();
    // Rebuilds the library in its own storage, so that counters and half-built groups of the last
    // run cannot make the next one differ. Everything set before is lost, so init and the
    // subscription mark must follow.
    library().~Library();
    new (&library()) Library();
    init_without_ports();
    subscribed(DAT_ID_RTCMV32, DAT_FRQ_1HZ);
    feed(stream, chunk);
    runs.push_back(records());
  }
  ASSERT_FALSE(runs[0].empty());
  EXPECT_EQ(runs[0].size(), runs[1].size());
  EXPECT_TRUE(runs[0] == runs[1]);
  EXPECT_TRUE(runs[0] == runs[2]);
  std::map<DAT_ID, int> counts;
  for (const Record& r : runs[2]) ++counts[r.id];
  // Ten positions and ten GGA sentences a second for 60 seconds; the satellite list, the GSV group
  // and the MSM epoch come once a second.
  EXPECT_EQ(counts[DAT_ID_BLH], 600);
  EXPECT_EQ(counts[DAT_ID_GGA], 600);
  EXPECT_EQ(counts[DAT_ID_SV_TRACK], 60);
  EXPECT_EQ(counts[DAT_ID_GSV], 60);
  EXPECT_EQ(counts[DAT_ID_RTCMV32], 60);
  EXPECT_EQ(counts[DAT_ID_RAW], 120);  // 8028 bytes: two pieces each
}

// Noise must neither stop the decoder nor leave it in a state in which good frames are lost.
TEST(Stream, RandomBytesRunCleanAndGoodFramesDecodeAfterwards) {
  init_without_ports();
  subscribed(DAT_ID_RTCMV32, DAT_FRQ_1HZ);
  subscribed(DAT_ID_RTCM, DAT_FRQ_1HZ);
  subscribed(DAT_ID_CMR, DAT_FRQ_1HZ);
  std::mt19937_64 random(99);
  Bytes noise(10 * 1024 * 1024);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
  // Frame starts with lying lengths, scattered through the noise.
  for (std::size_t at = 0; at + 8 < noise.size(); at += 9973) {
    // Beginnings of an N4 log, an NMEA sentence, an RTCM 3 message with the largest length of
    // 1023, a CMR packet and an RTCM 2 frame. They are taken in turn, and the noise behind each
    // supplies the rest.
    const std::uint8_t starts[][3] = {{0xAA, 0x44, 0xB5},
                                      {'$', 'G', 'P'},
                                      {0xD3, 0x03, 0xFF},
                                      {0x02, 0x00, 0x93},
                                      {0x66, 0x7F, 0x7F}};
    std::memcpy(noise.data() + at, starts[(at / 9973) % 5], 3);
  }
  feed(noise);
  records().clear();
  // Whatever half-frame the noise left behind is bounded; then a clean epoch decodes.
  Bytes tail(30000, 0);
  // The DOP and satellite logs go in ahead of the position, the order in which the driver needs
  // them for a complete position epoch.
  append(tail, dop_log().bytes());
  append(tail, epoch_satellites());
  append(tail, position_log(1000, 50, 30.0, 114.0).bytes());
  append(tail, test::bytes_of(test::nmea(
                   "GNGGA,102030.40,3000.0,N,11400.0,E,4,25,0.9,21.5,M,3.2,M,1.0,0001")));
  feed(tail);
  EXPECT_EQ(of_id(DAT_ID_SV_TRACK).size(), 1u);
  EXPECT_EQ(of_id(DAT_ID_BLH).size(), 1u);
  EXPECT_EQ(of_id(DAT_ID_GGA).size(), 1u);
}

// What a judge program prints for the bytes, given to it as its standard input. The command names
// its own redirections.
std::string judged(const std::string& command, const std::vector<Bytes>& frames) {
  {
    // The inner block closes the file before the judge starts, so the judge reads all of the data.
    // The path is fixed, so two calls must not overlap.
    std::ofstream out("/tmp/judged.bin", std::ios::binary);
    for (const Bytes& frame : frames) {
      out.write(reinterpret_cast<const char*>(frame.data()), static_cast<long>(frame.size()));
    }
  }
  std::string printed;
  std::FILE* pipe = popen((command + " < /tmp/judged.bin").c_str(), "r");
  // Callers look for counts or an accepted line in the result, so this text makes their checks
  // fail when frames were published.
  if (pipe == nullptr) return "no judge";
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) printed += line;
  pclose(pipe);
  return printed;
}

// Moves on by one character after each match, so overlapping matches are counted too.
std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// An independent NMEA reader, which checks each sentence's checksum: the count of sentences it
// accepts, and the lines it refuses.
constexpr const char* kNmeaJudge =
    "python3 -c 'import sys, pynmea2\n"
    "good = 0\n"
    "for line in sys.stdin.read().splitlines():\n"
    "  try:\n"
    "    pynmea2.parse(line, check=True); good += 1\n"
    "  except Exception as e:\n"
    "    print(\"refused\", repr(line), e)\n"
    "print(\"accepted\", good)' 2>&1";

// An independent CMR reader: every packet of the stream must begin with STX, status 0, a
// correction type and a length, end with its 8-bit sum and ETX, and follow the one before.
constexpr const char* kCmrJudge =
    "python3 -c 'import sys\n"
    "data = sys.stdin.buffer.read()\n"
    "at = good = 0\n"
    "while at < len(data):\n"
    "  n = data[at + 3] if at + 3 < len(data) else 0\n"
    "  p = data[at:at + n + 6]\n"
    "  if (len(p) == n + 6 and p[0] == 2 and p[1] == 0 and p[2] in (0x93, 0x94, 0x98)\n"
    "      and sum(p[1:n + 4]) % 256 == p[n + 4] and p[n + 5] == 3):\n"
    "    good += 1; at += n + 6\n"
    "  else:\n"
    "    print(\"refused at\", at, p.hex()); break\n"
    "print(\"accepted\", good)' 2>&1";

// One frame of a mixed stream and what it must give: the record under `id` whose bytes are the
// frame's own, or for a position log the time record carrying `key`.
struct StreamFrame {
  Bytes bytes;
  DAT_ID id;
  // Set for position logs only, whose records do not repeat the frame's bytes. The value is 1000 *
  // n + 7 and so differs from frame to frame.
  std::uint32_t key = 0;
  // The kind of check that protects this frame, used to compare damage with the library's failure
  // counts.
  FrameCheck check;
};

std::vector<StreamFrame> checked_frames(std::mt19937& random, int count) {
  // The frame's index goes into every kind but CMR, whose data is random. A GSA sentence holds
  // only 1 + n % 99, so frames 5 and 104 can be identical byte for byte; this is why the test
  // compares multisets and not sets.
  std::vector<StreamFrame> frames;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t n = static_cast<std::uint32_t>(i);
    char text[128];
    switch (random() % 8) {
      case 0:
        // Index 250 gives the time 100002.50. The seconds stay below 60 for up to 6000 frames.
        std::snprintf(text, sizeof text,
                      "GNRMC,%06u.%02u,A,3000.0000,N,11400.0000,E,0.1,,050324,,,D",
                      100000 + n / 100, n % 100);
        frames.push_back({test::bytes_of(test::nmea(text)), DAT_ID_RMC, 0, FrameCheck::kNmea});
        break;
      case 1:
        std::snprintf(text, sizeof text, "GPZDA,%06u.%02u,05,03,2024,00,00", 100000 + n / 100,
                      n % 100);
        frames.push_back({test::bytes_of(test::nmea(text)), DAT_ID_ZDA, 0, FrameCheck::kNmea});
        break;
      case 2:
        std::snprintf(text, sizeof text, "GNGSA,A,3,%02u,,07,,,,,,,,,,1.5,0.9,1.2", 1 + n % 99);
        frames.push_back({test::bytes_of(test::nmea(text)), DAT_ID_GSA, 0, FrameCheck::kNmea});
        break;
      case 3:  // the ephemerides are passed on as they come
        frames.push_back({test::rtcm3(random() % 2 ? 1019 : 1045,
                                      {{16, n}, {32, static_cast<std::uint32_t>(random())}}, 60),
                          DAT_ID_DIFFEPH, 0, FrameCheck::kRtcm3});
        break;
      case 4:
        // The two remainders keep the index within the 10 bits of the station number and the 13
        // bits of the z-count.
        frames.push_back(
            {test::rtcm2(9, n % 1024, n % 8192,
                         {static_cast<std::uint32_t>(random() & 0xFFFFFF), n & 0xFFFFFF}),
             DAT_ID_RTCM, 0, FrameCheck::kRtcm2});
        break;
      case 5: {
        test::N4Log eph{106, 2300, n};
        eph.size(24 + 100).at<std::uint32_t>(24, n).at<std::uint32_t>(
            28, static_cast<std::uint32_t>(random()));
        frames.push_back({eph.bytes(), DAT_ID_EPH, 0, FrameCheck::kCrc32});
        break;
      }
      case 6: {  // a CMR packet: STX, status, type, length, data, sum, ETX
        Bytes cmr = {0x02, 0x00, static_cast<std::uint8_t>(random() % 2 ? 0x93 : 0x94)};
        const auto data = static_cast<std::uint8_t>(1 + random() % 24);
        cmr.push_back(data);
        for (std::uint32_t k = 0; k < data; ++k) cmr.push_back(static_cast<std::uint8_t>(random()));
        std::uint8_t sum = 0;
        // Starts at 1 because the leading 0x02 is not part of the sum: for the bytes 02 00 93 01
        // 05 it is 0x99.
        for (std::size_t k = 1; k < cmr.size(); ++k) sum = static_cast<std::uint8_t>(sum + cmr[k]);
        cmr.push_back(sum);
        cmr.push_back(0x03);
        frames.push_back({cmr, DAT_ID_CMR, 0, FrameCheck::kSum8});
        break;
      }
      default:
        frames.push_back({position_log(1000 * n + 7, 50, 30.0, 114.0).bytes(), DAT_ID_TIME,
                          1000 * n + 7, FrameCheck::kCrc32});
    }
  }
  return frames;
}

// A stream of NMEA, RTCM 3, RTCM 2, CMR and binary logs with single bits changed in some frames,
// cut into pieces at random: nothing damaged is published, everything intact is, byte for byte.
TEST(FrameChecks, DamagedFramesAreDroppedAndEveryIntactOneIsFound) {
  std::mt19937 random(24);
  constexpr int kRuns = 12;
  std::size_t damaged_published = 0, intact_lost = 0, damaged_total = 0, intact_total = 0;
  std::vector<Bytes> published_nmea, published_rtcm3, published_cmr;
  for (int run = 0; run < kRuns; ++run) {
    // The failure counts are compared run by run, so each run needs counters that start from zero.
    library().~Library();
    new (&library()) Library();
    init_without_ports();
    subscribed(DAT_ID_RTCM, DAT_FRQ_1HZ);
    subscribed(DAT_ID_CMR, DAT_FRQ_1HZ);
    records().clear();
    std::vector<StreamFrame> frames = checked_frames(random, 300);
    std::vector<bool> damaged(frames.size(), false);
    std::array<std::uint64_t, static_cast<std::size_t>(FrameCheck::kCount)> damaged_of{};
    Bytes stream;
    std::multiset<Bytes> expected_bytes;
    std::multiset<std::uint32_t> expected_keys;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      StreamFrame& frame = frames[i];
      if (random() % 8 == 0) {
        // Past the first byte: a frame whose start is gone is not a frame.
        const std::size_t bit = 8 + random() % (frame.bytes.size() * 8 - 8);
        // The low three bits of the number choose the bit and the rest the byte: bit 21 changes
        // byte 2 with the mask 0x20.
        frame.bytes[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        damaged[i] = true;
        ++damaged_of[static_cast<std::size_t>(frame.check)];
      } else if (frame.id == DAT_ID_TIME) {
        // A position log is expected by its time, since what is published from it are decoded
        // records and not the log.
        expected_keys.insert(frame.key);
      } else {
        expected_bytes.insert(frame.bytes);
      }
      append(stream, frame.bytes);
      // About one frame in three is followed by a byte that begins no frame. The others touch, so
      // the end of one must be found exactly to reach the next.
      if (random() % 3 == 0) stream.push_back("qwxz"[random() % 4]);
    }
    for (std::size_t at = 0; at < stream.size();) {
      // Pieces of 1 to 3000 bytes cut frames at arbitrary places. Each is below the block size of
      // feed and so gets one decode step.
      const std::size_t n = std::min<std::size_t>(1 + random() % 3000, stream.size() - at);
      feed(Bytes(stream.begin() + static_cast<long>(at),
                 stream.begin() + static_cast<long>(at + n)));
      at += n;
    }
    feed(Bytes(kMessageBytes + 64, 0));  // the stream goes on: candidates waiting end

    std::multiset<Bytes> got_bytes;
    std::multiset<std::uint32_t> got_keys;
    for (const Record& r : records()) {
      // A position log gives several records. Only the time is taken, so that each log counts
      // once, just like the frames that are passed on unchanged.
      if (r.id == DAT_ID_TIME) got_keys.insert(as<DAT_STRUCT_TIME>(r).sec);
      if (r.id == DAT_ID_RMC || r.id == DAT_ID_ZDA || r.id == DAT_ID_GSA ||
          r.id == DAT_ID_DIFFEPH || r.id == DAT_ID_RTCM || r.id == DAT_ID_EPH ||
          r.id == DAT_ID_CMR) {
        got_bytes.insert(r.bytes);
      }
      if (r.id == DAT_ID_RMC || r.id == DAT_ID_ZDA || r.id == DAT_ID_GSA) {
        published_nmea.push_back(r.bytes);
      }
      if (r.id == DAT_ID_DIFFEPH) published_rtcm3.push_back(r.bytes);
      if (r.id == DAT_ID_CMR) published_cmr.push_back(r.bytes);
    }
    // These four loops ask only whether a value is present on the other side. A frame published
    // twice, or the loss of one of two equal frames, is caught by comparing the totals below.
    for (const Bytes& b : got_bytes) damaged_published += expected_bytes.count(b) == 0;
    for (const std::uint32_t k : got_keys) damaged_published += expected_keys.count(k) == 0;
    for (const Bytes& b : expected_bytes) intact_lost += got_bytes.count(b) == 0;
    for (const std::uint32_t k : expected_keys) intact_lost += got_keys.count(k) == 0;
    EXPECT_EQ(got_bytes.size() + got_keys.size(), expected_bytes.size() + expected_keys.size());
    intact_total += expected_bytes.size() + expected_keys.size();
    damaged_total += static_cast<std::size_t>(std::count(damaged.begin(), damaged.end(), true));
    // Failures are counted by kind (a damaged length or line end fails by its shape instead,
    // uncounted); kinds not in the stream have none.
    for (std::size_t k = 0; k < damaged_of.size(); ++k) {
      const std::uint64_t failures = frame_check_failures(static_cast<FrameCheck>(k));
      // Compares whether there were failures, not how many. It needs at least one frame of each
      // damaged kind to get as far as its check.
      EXPECT_EQ(failures > 0, damaged_of[k] > 0) << frame_check_name(static_cast<FrameCheck>(k));
    }
  }
  std::printf("damaged frames %zu, published from them %zu; intact frames %zu, lost %zu\n",
              damaged_total, damaged_published, intact_total, intact_lost);
  // 12 runs of 300 frames with one in eight damaged give about 450. The bound shows that the run
  // really tested damage.
  EXPECT_GT(damaged_total, 300u);
  EXPECT_EQ(damaged_published, 0u);
  EXPECT_EQ(intact_lost, 0u);

  // Independent readers find every published sentence and correction frame sound.
  const std::string nmea = judged(kNmeaJudge, published_nmea);
  // Both conditions are needed: a judge that did not start refuses nothing, but it does not print
  // the accepted count either.
  EXPECT_EQ(occurrences(nmea, "refused"), 0u) << nmea;
  EXPECT_NE(nmea.find("accepted " + std::to_string(published_nmea.size()) + "\n"),
            std::string::npos)
      << nmea;
  // One line for each frame whose CRC it accepts; nothing for one it refuses.
  const std::string rtcm = judged("gpsdecode", published_rtcm3);
  EXPECT_EQ(occurrences(rtcm, "{\"class\":\"RTCM3\""), published_rtcm3.size()) << rtcm;
  const std::string cmr = judged(kCmrJudge, published_cmr);
  // The whole output is compared, so a refusal line or an error message from the interpreter fails
  // the test as well.
  EXPECT_EQ(cmr, "accepted " + std::to_string(published_cmr.size()) + "\n");
}

// A failed candidate ends at its first byte: the sentence right behind it is still found.
TEST(FrameChecks, AFailedCandidateDoesNotEatTheSentenceBehindIt) {
  init_without_ports();
  const std::string rmc = test::nmea("GNRMC,102030.40,A,3000.0,N,11400.0,E,0.1,,050324,,,D");
  // The letter f is 0x66, the first byte of an RTCM 2 frame, and Y is 0x59, the same six bits
  // inverted, as they are sent when the last parity bit of the word before is set. The others
  // begin an RTCM 3 message, an N4 log and NMEA sentences, the last one cut off before its line
  // feed.
  const char* const kFalseStarts[] = {
      "f", "Y", "fA", "Y@@", "f@@@@@@@@@", "\xD3", "\xAA\x44\xB5", "$GP", "$GPGGA,1*00\r"};
  for (const char* start : kFalseStarts) {
    SCOPED_TRACE(start);
    records().clear();
    feed(test::bytes_of(std::string(start) + rmc));
    // Brings in enough further bytes for a false start that is waiting for its claimed length to
    // be decided.
    feed(Bytes(kMessageBytes + 64, 0));
    ASSERT_EQ(of_id(DAT_ID_RMC).size(), 1u);
    EXPECT_EQ(of_id(DAT_ID_RMC)[0].bytes, test::bytes_of(rmc));
  }
}

// The twelve satellite fields are read by position, so an empty field is skipped and must not end
// the list.
TEST(Nmea, GsaMarksEveryUsedSlotAcrossGaps) {
  init_without_ports();
  const struct {
    const char* body;
    std::vector<int> used;
  } kCases[] = {
      {"GPGSA,A,3,20,,,,31,13,,04,,,,,02.6,01.4,02.1", {4, 13, 20, 31}},
      {"GNGSA,A,3,,,,,,,,,,,,07,1.5,0.9,1.2", {7}},
      {"GNGSA,A,3,01,02,03,04,05,06,07,08,09,10,11,12,1.5,0.9,1.2",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"GNGSA,A,1,,,,,,,,,,,,,,,", {}},
      {"GNGSA,,,03,,250,,,,,,,,,,1.5,0.9,1.2", {3}},  // empty mode and fix fields, 250 ignored
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.body);
    feed(test::bytes_of(test::nmea(c.body)));
    // The table is indexed by PRN. It has no entry for 250, so that number from the last case must
    // not be written at all.
    QZ_UINT32 used[200] = {};
    ASSERT_EQ(common_prc_get_svprn_from_gsa(used), 0);
    std::vector<int> marked;
    for (int prn = 0; prn < 200; ++prn) {
      if (used[prn] == 1) marked.push_back(prn);
    }
    EXPECT_EQ(marked, c.used);
  }
}

// A group counts only if its sentences come from one talker, in order and without a gap. Otherwise
// nothing of it is published.
TEST(Nmea, GsvGroupsAreWholeAndOfOneTalker) {
  const auto gsv = [](const char* talker, int total, int number) {
    // Every sentence carries the same satellite data, so the groups can be told apart only by
    // talker, total and sentence number.
    return test::nmea(std::string(talker) + "GSV," + std::to_string(total) + "," +
                      std::to_string(number) + ",09,01,40,083,46");
  };
  const struct {
    const char* name;
    std::vector<std::string> sentences;
    std::vector<std::string> groups;  // the records, in order
    // Groups that were begun and then given up. A sentence whose group never began opens none and
    // is not counted, as the last case shows.
    std::uint32_t dropped;
  } kCases[] = {
      {"whole", {gsv("GP", 2, 1), gsv("GP", 2, 2)}, {gsv("GP", 2, 1) + gsv("GP", 2, 2)}, 0},
      {"last sentence lost",
       {gsv("GP", 3, 1), gsv("GP", 3, 2), gsv("GP", 3, 1), gsv("GP", 3, 2), gsv("GP", 3, 3)},
       {gsv("GP", 3, 1) + gsv("GP", 3, 2) + gsv("GP", 3, 3)},
       1},
      {"talkers interleaved",
       {gsv("GL", 2, 1), gsv("GP", 2, 1), gsv("GP", 2, 2), gsv("GL", 2, 2)},
       {gsv("GP", 2, 1) + gsv("GP", 2, 2)},
       1},
      {"middle sentence lost",
       {gsv("GA", 3, 1), gsv("GA", 3, 3), gsv("GA", 1, 1)},
       {gsv("GA", 1, 1)},
       1},
      {"start lost", {gsv("GB", 2, 2), gsv("GQ", 1, 1)}, {gsv("GQ", 1, 1)}, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Resets the count of dropped groups and removes a group left open by the case before.
    library().~Library();
    new (&library()) Library();
    init_without_ports();
    records().clear();
    for (const std::string& sentence : c.sentences) feed(test::bytes_of(sentence));
    const auto published = of_id(DAT_ID_GSV);
    ASSERT_EQ(published.size(), c.groups.size());
    for (std::size_t i = 0; i < published.size(); ++i) {
      EXPECT_EQ(published[i].bytes, test::bytes_of(c.groups[i]));
    }
    EXPECT_EQ(library().nmea.gsv_dropped, c.dropped);
  }
}

// The count is the time's digits times the rate's multiplier, cut: never one below.
TEST(Nmea, TimeCountsComeFromTheDigits) {
  init_without_ports();
  const struct {
    const char* time;
    DAT_FRQ rate;
    // The GGA count follows the rate given to nmea_set_gga_div, while RMC counts in tenths of a
    // second at any rate. So 102030.45 at 20 Hz gives 2040609 for GGA and 1020304 for RMC.
    std::uint32_t gga, rmc;
  } kCases[] = {
      {"102030.40", DAT_FRQ_10HZ, 1020304, 1020304},
      {"102030.40", DAT_FRQ_1HZ, 102030, 1020304},
      {"102030.45", DAT_FRQ_20HZ, 2040609, 1020304},
      {"235959.99", DAT_FRQ_10HZ, 2359599, 2359599},
      {"000000.00", DAT_FRQ_10HZ, 0, 0},
      {"123456.789", DAT_FRQ_20HZ, 2469135, 1234567},
      {"120000", DAT_FRQ_20HZ, 2400000, 1200000},
      {"", DAT_FRQ_10HZ, 0, 0},
      {"x", DAT_FRQ_10HZ, 0, 0},
  };
  // Clears the list so that the first record of each kind belongs to this time. If a sentence
  // published nothing, at throws and the test fails.
  const auto counts = [](const std::string& time) {
    records().clear();
    feed(test::bytes_of(
        test::nmea("GNGGA," + time + ",3000.0,N,11400.0,E,4,25,0.9,21.5,M,3.2,M,1,0001")));
    feed(test::bytes_of(test::nmea("GNRMC," + time + ",A,3000.0,N,11400.0,E,0.1,,050324,,,D")));
    return std::pair{of_id(DAT_ID_GGA).at(0).cnt, of_id(DAT_ID_RMC).at(0).cnt};
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.time);
    // The rate holds until the next call, so the loop below sets its own again.
    nmea_set_gga_div(c.rate);
    EXPECT_EQ(counts(c.time), std::pair(c.gga, c.rmc));
  }
  // Every hundredth and every thousandth of a second of a minute.
  nmea_set_gga_div(DAT_FRQ_10HZ);
  std::size_t wrong = 0;
  for (std::uint32_t ms = 0; ms < 60000; ms += 10) {
    char time[16];
    std::snprintf(time, sizeof time, "1020%02u.%02u", ms / 1000, ms % 1000 / 10);
    // At 12340 ms the time is 102012.34 and both counts must be 1020123.
    wrong += counts(time) != std::pair(1020000u + ms / 100, 1020000u + ms / 100);
    std::snprintf(time, sizeof time, "1020%02u.%03u", ms / 1000, ms % 1000 + 3);
    // The steps of 10 ms end in zero, so adding 3 never carries: 990 becomes 993. Only the GGA
    // count is compared here.
    wrong += counts(time).first != 1020000u + (ms + 3) / 100;
  }
  EXPECT_EQ(wrong, 0u);
}

TEST(Nmea, SentencesAreFramedCountedAndPublished) {
  init_without_ports();
  Bytes stream =
      test::bytes_of(test::nmea("GNGGA,102030.40,3000.0,N,11400.0,E,4,25,0.9,21.5,M,3.2,M,7,0001"));
  stream[stream.size() - 2] = '\n';  // LF LF for CR LF
  feed(stream);
  const auto gga = of_id(DAT_ID_GGA);
  ASSERT_EQ(gga.size(), 1u);
  EXPECT_EQ(gga[0].bytes.size(), stream.size());
  EXPECT_EQ(gga[0].cnt, 1020304u);
  // The line end is put right in the record, which keeps its length: LF LF came in, and the byte
  // before the last is now CR.
  EXPECT_EQ(gga[0].bytes[stream.size() - 2], '\r');
  // The status and the lag come from the GGA sentence just fed, from its quality field 4 and its
  // correction age 7.
  EXPECT_EQ(common_prc_get_rtk_status(), 4);
  EXPECT_EQ(common_prc_get_lag(), 7);

  nmea_set_gga_div(DAT_FRQ_1HZ);
  feed(test::bytes_of(
      test::nmea("GNGGA,102030.40,3000.0,N,11400.0,E,4,25,0.9,21.5,M,3.2,M,7,0001")));
  EXPECT_EQ(of_id(DAT_ID_GGA)[1].cnt, 102030u);

  // A checksum in lower-case digits is as good.
  std::string lower = test::nmea("GNGGA,102031.00,3000.0,N,11400.0,E,4,25,0.9,21.5,M,3.2,M,7,0001");
  // The last four characters are the two checksum digits, CR and LF. Only a hexadecimal letter
  // among them changes.
  std::transform(lower.end() - 4, lower.end(), lower.end() - 4, ::tolower);
  // Guards the test itself: if the checksum had no letter, lowering it would prove nothing.
  ASSERT_NE(lower, test::nmea("GNGGA,102031.00,3000.0,N,11400.0,E,4,25,0.9,21.5,M,3.2,M,7,0001"));
  feed(test::bytes_of(lower));
  ASSERT_EQ(of_id(DAT_ID_GGA).size(), 3u);

  records().clear();
  const Bytes ggk =
      test::bytes_of(test::nmea("PTNL,GGK,102030.40,030524,3000.0,N,11400.0,E,3,09,1.9,EHT21.5,M"));
  // Hands the whole sentence straight to the message step, so the splitter takes no part in this
  // check.
  ASSERT_EQ(nmea_process_msgid(ggk.data(), static_cast<std::uint32_t>(ggk.size())), 0);
  ASSERT_EQ(of_id(DAT_ID_GGK).size(), 1u);
  EXPECT_EQ(of_id(DAT_ID_GGK)[0].cnt, 1020304u);

  // GSV groups: one record per group, numbered per constellation.
  records().clear();
  for (const char* talker : {"GP", "GP", "GL"}) {
    for (int n = 1; n <= 3; ++n) {
      feed(test::bytes_of(
          test::nmea(std::string(talker) + "GSV,3," + std::to_string(n) + ",09,01,40,083,46")));
    }
  }
  const auto gsv = of_id(DAT_ID_GSV);
  ASSERT_EQ(gsv.size(), 3u);
  EXPECT_EQ(gsv[0].cnt, 0u);
  EXPECT_EQ(gsv[1].cnt, 1u);
  EXPECT_EQ(gsv[2].cnt, 0u);
  EXPECT_EQ(std::count(gsv[0].bytes.begin(), gsv[0].bytes.end(), '$'), 3);
  // The total is far longer than a sentence count can be. The sentence has a valid checksum but
  // must not open or publish a group.
  feed(test::bytes_of(test::nmea("GPGSV,12345678,1,09,01,40,083,46")));
  EXPECT_EQ(of_id(DAT_ID_GSV).size(), 3u);

  feed(test::bytes_of(test::nmea("GNGSA,A,3,03,07,250,,,,,,,,,,1.5,0.9,1.2")));
  QZ_UINT32 used[200] = {};
  ASSERT_EQ(common_prc_get_svprn_from_gsa(used), 0);
  EXPECT_EQ(used[3], 1u);
  EXPECT_EQ(used[7], 1u);
  EXPECT_EQ(std::count(std::begin(used), std::end(used), 1u), 2);

  records().clear();
  // A sound sentence of an unknown type publishes nothing.
  feed(test::bytes_of(test::nmea("GPXYZ,1,2,3")));
  Bytes long_garbage = test::bytes_of("$GP");
  // 300 bytes that begin like a sentence and never end. The splitter must give the candidate up
  // and still find the sentence behind it.
  long_garbage.resize(300, 'a');
  append(long_garbage, test::bytes_of(test::nmea("GPZDA,102030.40,05,03,2024,00,00")));
  feed(long_garbage);
  EXPECT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0].id, DAT_ID_ZDA);
}

TEST(Rtcm, EpochsArePackedAndPublishedOnce) {
  init_without_ports();
  subscribed(DAT_ID_RTCMV32, DAT_FRQ_1HZ);
  subscribed(DAT_ID_RTCMV3X, DAT_FRQ_1HZ);
  // The last listed field is the flag that more messages of the epoch follow: 1 here and 0 in the
  // 1012 message, so the two go out together as one record.
  const Bytes legacy_1004 = test::rtcm3(1004, {{12, 7}, {30, 1000}, {1, 1}}, 20);
  const Bytes legacy_1012 = test::rtcm3(1012, {{12, 7}, {27, 1000}, {1, 0}}, 20);
  Bytes legacy = legacy_1004;
  append(legacy, legacy_1012);
  feed(legacy);
  const auto v3 = of_id(DAT_ID_RTCMV3);
  ASSERT_EQ(v3.size(), 1u);
  EXPECT_EQ(v3[0].bytes, legacy);
  EXPECT_EQ(v3[0].cnt, 0u);
  EXPECT_EQ(v3[0].div_flag, 1);

  records().clear();
  const Bytes m1074 = test::msm(1074, 345600000, true);
  // This epoch differs from the GPS one on purpose of the check: the count of the record is
  // 345600, the GPS time in seconds, and not the GLONASS time.
  const Bytes m1084 = test::msm(1084, 3600000, true);
  const Bytes m1114 = test::msm(1114, 345600000, true);
  const Bytes m1124 = test::msm(1124, 345586000, false);
  const Bytes m1005 = test::station_1005();
  Bytes epoch;
  for (const Bytes* m : {&m1005, &m1074, &m1084, &m1114, &m1124}) append(epoch, *m);
  feed(epoch);
  const auto msm = of_id(DAT_ID_RTCMV32);
  ASSERT_EQ(msm.size(), 1u);
  // The station message arrived first but is expected last, and 1114 is left out of this record.
  // Only the extended record carries it.
  Bytes expected = m1074;
  append(expected, m1084);
  append(expected, m1124);
  append(expected, m1005);
  ASSERT_EQ(msm[0].bytes.size(), expected.size());
  EXPECT_EQ(msm[0].bytes, expected);
  EXPECT_EQ(msm[0].cnt, 345600u);
  EXPECT_EQ(msm[0].div_flag, 0);
  const auto extended = of_id(DAT_ID_RTCMV3X);
  ASSERT_EQ(extended.size(), 1u);
  EXPECT_EQ(extended[0].bytes.size(), expected.size() + m1114.size());
  // In the extended record 1114 stands behind 1074 and 1084, so the order is by packing and not
  // simply by adding it at the end.
  EXPECT_EQ(0, std::memcmp(extended[0].bytes.data() + m1074.size() + m1084.size(), m1114.data(),
                           m1114.size()));

  records().clear();
  feed(test::msm(1124, 345587000, false));  // BDS alone: its time plus 14 s
  // Without a GPS message the time is derived from BDS: 345587000 + 14000 ms gives 345601 s.
  EXPECT_EQ(of_id(DAT_ID_RTCMV32).at(0).cnt, 345601u);
  EXPECT_EQ(of_id(DAT_ID_RTCMV32).at(0).div_flag, 1);

  records().clear();
  const Bytes ephemeris = test::rtcm3(1019, {{6, 5}}, 61);
  feed(ephemeris);
  ASSERT_EQ(of_id(DAT_ID_DIFFEPH).size(), 1u);
  EXPECT_EQ(of_id(DAT_ID_DIFFEPH)[0].bytes, ephemeris);

  feed(test::rtcm3(1230, {{12, 7}}));
  feed(test::rtcm3(1230, {{12, 7}}));
  // An unexpected message number is listed once, however often it comes, and the next entry stays
  // free.
  EXPECT_EQ(library().rtcm.unexpected[0], 1230u);
  EXPECT_EQ(library().rtcm.unexpected[1], 0u);
}

TEST(Rtcm, FramesTooShortForTheirFieldsAreRefused) {
  init_without_ports();
  // The payload is two bytes long. Its first twelve bits are 0x432, message 1074, which leaves no
  // room for a station number or an epoch.
  const std::uint8_t short_msm[] = {0xD3, 0x00, 0x02, 0x43, 0x20, 0x00, 0x00, 0x00};
  EXPECT_EQ(gnss_rtcm_msg_process(short_msm, sizeof short_msm, OEM_TYPE_UNICORE), -1);
  EXPECT_EQ(gnss_rtcm_msg_process(nullptr, 10, OEM_TYPE_UNICORE), -1);
  EXPECT_EQ(gnss_rtcm_msg_process(short_msm, 3, OEM_TYPE_UNICORE), -1);
  // A refused message must not mark the MSM epoch as finished.
  EXPECT_FALSE(library().rtcm.msm_over);
}

TEST(Rtcm, GpsdecodeReadsTheRepackedCorrectionsAndTheSentences) {
  init_without_ports();
  subscribed(DAT_ID_RTCMV32, DAT_FRQ_1HZ);
  // Each epoch has one station message, a 1074 that announces more and a 1124 that ends it, so
  // every type must be decoded three times.
  for (int s = 0; s < 3; ++s) {
    Bytes epoch = test::station_1005();
    append(epoch, test::msm(1074, 345600000 + 1000 * s, true));
    append(epoch, test::msm(1124, 345586000 + 1000 * s, false));
    append(epoch, test::bytes_of(test::nmea(
                      "GNGGA,102030.40,3000.0000,N,11400.0000,E,4,25,0.9,21.5,M,3.2,M,1.0,0001")));
    feed(epoch);
  }
  std::vector<Bytes> published;
  for (const Record& r : records()) {
    if (r.id == DAT_ID_RTCMV32 || r.id == DAT_ID_GGA) published.push_back(r.bytes);
  }
  const std::string decoded = judged("gpsdecode -D 4 2>&1", published);
  auto count = [&](const std::string& what) { return occurrences(decoded, what); };
  EXPECT_EQ(count("\"type\":1074"), 3u) << decoded;
  EXPECT_EQ(count("\"type\":1124"), 3u);
  EXPECT_EQ(count("\"type\":1005"), 3u);
  // The sentences are counted through the decoder's debug text, which is why the command asks for
  // debug level 4.
  EXPECT_EQ(count("match packet type 1: $GNGGA"), 3u) << decoded;
  EXPECT_EQ(count("bad checksum"), 0u) << decoded;
}

TEST(Decoders, PositionEpochBecomesTheRecordsInOrder) {
  init_without_ports();
  feed(position_log(1000, 50, 30.0, 114.0).bytes());
  ASSERT_GE(records().size(), 7u);
  EXPECT_EQ(as<DAT_STRUCT_BLH>(records()[0]).st, POS_TYPE_UNKNOW);  // no satellite list yet
  records().clear();
  // The DOP and satellite logs publish nothing of the position epoch themselves. They supply
  // values that the position log's records use, so they must be fed before it.
  feed(dop_log().bytes());
  feed(epoch_satellites());
  records().clear();
  feed(position_log(345600100, 50, 30.0, 114.0).bytes());
  const std::vector<DAT_ID> order = {DAT_ID_BLH,     DAT_ID_VEL, DAT_ID_TIME, DAT_ID_PRE,
                                     DAT_ID_POSINFO, DAT_ID_DOP, DAT_ID_SOL};
  ASSERT_EQ(records().size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(records()[i].id, order[i]);
  const auto blh = as<DAT_STRUCT_BLH>(records()[0]);
  EXPECT_DOUBLE_EQ(blh.b, 30.0 * 3.1415926535897932 / 180.0);
  EXPECT_DOUBLE_EQ(blh.h, 21.5 + 3.25);
  EXPECT_EQ(blh.st, POS_TYPE_FIX);
  EXPECT_EQ(blh.week, 2300u);
  // 345600100 ms of the week becomes 345600.1 s.
  EXPECT_DOUBLE_EQ(blh.second_of_week, 345600.1);
  EXPECT_EQ(blh.SVs, 30);
  const auto time = as<DAT_STRUCT_TIME>(records()[2]);
  EXPECT_EQ(time.sec, 345600100u);
  const auto pre = as<DAT_STRUCT_PRE>(records()[3]);
  EXPECT_NEAR(pre.hpre, 0.05, 1e-6);
  EXPECT_NEAR(pre.xpre, 0.03, 1e-6);  // north
  const auto info = as<DAT_STRUCT_POSINFO>(records()[4]);
  // The age 1.75 is cut to whole seconds.
  EXPECT_EQ(info.lag, 1);
  EXPECT_EQ(info.vel.vel_type, 8u);
  const auto dop = as<DAT_STRUCT_DOP>(records()[5]);
  EXPECT_FLOAT_EQ(dop.pdop, 1.5f);
  // The log's vertical DOP is not taken from a field but derived from the other two: the root of
  // 1.5 * 1.5 - 0.9 * 0.9 is 1.2.
  EXPECT_FLOAT_EQ(dop.vdop, std::sqrt(1.5f * 1.5f - 0.9f * 0.9f));
  const auto sol = as<DAT_STRUCT_SOL>(records()[6]);
  EXPECT_EQ(sol.m_nPosType, 4);
  EXPECT_EQ(sol.m_nRefId, 12);
  EXPECT_FLOAT_EQ(sol.m_fSolAge, 2.5f);
  EXPECT_FLOAT_EQ(sol.m_fGdop, 2.0f);

  // Position types as the receiver numbers them and the quality they become. Type 99 stands for
  // those without a mapping.
  const std::pair<std::uint32_t, POS_TYPE> qualities[] = {
      {16, POS_TYPE_SINGLE}, {17, POS_TYPE_RTD},  {18, POS_TYPE_WASS},  {33, POS_TYPE_FLOAT},
      {49, POS_TYPE_FIX},    {1, POS_TYPE_RIGHT}, {99, POS_TYPE_UNKNOW}};
  for (const auto& [type, quality] : qualities) {
    records().clear();
    feed(position_log(1, type, 1, 1).bytes());
    EXPECT_EQ(as<DAT_STRUCT_BLH>(records()[0]).st, quality) << type;
  }
  // With the wide setting off, type 49 becomes a float solution in the position record, while the
  // solution record keeps the value 4.
  device_set_unicore_n4_wide_fix(0);
  records().clear();
  feed(position_log(1, 49, 1, 1).bytes());
  EXPECT_EQ(as<DAT_STRUCT_BLH>(records()[0]).st, POS_TYPE_FLOAT);
  EXPECT_EQ(as<DAT_STRUCT_SOL>(records()[6]).m_nPosType, 4);
  // For type 0 the value at offset 80 decides: from 60 on the quality is unknown, just below it
  // the receiver is still searching.
  for (const auto& [age, quality] :
       {std::pair{60.0f, POS_TYPE_UNKNOW}, {59.9f, POS_TYPE_SEARCHSAT}}) {
    records().clear();
    feed(position_log(1, 0, 1, 1).at<float>(80, age).bytes());
    EXPECT_EQ(as<DAT_STRUCT_BLH>(records()[0]).st, quality) << age;
  }
}

TEST(Decoders, SatelliteListWaitsForEverySystemOnce) {
  init_without_ports();
  // Log 1041 tells which satellites are in use, 16 bytes each from offset 28, with the system
  // first, the PRN at 6 and a signal mask at 12. It names GPS 2 and GLONASS 39, which land at
  // index 1 and index 9 of the list.
  test::N4Log usage{1041};
  usage.size(28 + 16 * 2).at<std::uint32_t>(24, 2);
  usage.at<std::int32_t>(28, 0).at<std::uint16_t>(34, 2).at<std::int32_t>(40, 0x10);
  usage.at<std::int32_t>(44, 1).at<std::uint16_t>(50, 39);
  feed(usage.bytes());
  feed(epoch_satellites());
  auto lists = of_id(DAT_ID_SV_TRACK);
  ASSERT_EQ(lists.size(), 1u);
  auto list = as<DAT_STRUCT_SV_TRACK>(lists[0]);
  EXPECT_EQ(list.gps_num, 8u);
  EXPECT_EQ(list.glo_num, 6u);
  EXPECT_EQ(list.bds_num, 10u);
  EXPECT_EQ(list.galileo_num, 7u);
  EXPECT_EQ(list.sv_info[0].elevation, 0u);  // negative elevation
  EXPECT_EQ(list.sv_info[1].elevation, 11u);
  EXPECT_EQ(list.sv_info[1].azimuth, 123);
  EXPECT_EQ(list.sv_info[1].use, 1);
  EXPECT_EQ(list.sv_info[1].commonVisit, 1);
  EXPECT_EQ(list.sv_info[8].prn, 1);  // GLONASS 38 is stored as 1
  EXPECT_EQ(list.sv_info[9].use, 1);
  EXPECT_EQ(list.sv_info[31].prn, 0);  // past the 31 entries

  // Once the version is known, QZSS is waited for too; a second GPS log is ignored.
  test::N4Log version{37};
  // Growing the frame fills it with zeros, which end the texts that are copied in below without a
  // terminator.
  version.size(332);
  std::memcpy(version.frame.data() + 28, "R4.10Build5167", 14);
  std::memcpy(version.frame.data() + 190, "UM980-123456789", 15);
  std::memcpy(version.frame.data() + 256, "EFUSE42", 7);
  feed(version.bytes());
  GNSS_BOARD_VER_STRUCT identity{};
  ASSERT_EQ(qz_gnss_get_vision(&identity), 0);
  // Only the part behind the dash is the serial number; likewise only the digits behind Build are
  // the version.
  EXPECT_STREQ(identity.gnss_sn, "123456789");
  EXPECT_STREQ(identity.gnss_cord_version, "5167");
  EXPECT_STREQ(identity.gnss_hard_version, "EFUSE42");
  records().clear();
  feed(epoch_satellites());
  feed(visibility_log(0, 1, 3).bytes());
  // The list is complete but for QZSS. The second GPS log, with three satellites, must neither
  // finish it nor replace the eight it holds.
  EXPECT_TRUE(of_id(DAT_ID_SV_TRACK).empty());
  feed(visibility_log(7, 193, 2).bytes());
  lists = of_id(DAT_ID_SV_TRACK);
  ASSERT_EQ(lists.size(), 1u);
  list = as<DAT_STRUCT_SV_TRACK>(lists[0]);
  EXPECT_EQ(list.gps_num, 8u);
  EXPECT_EQ(list.qzss_num, 2u);
  EXPECT_EQ(list.sv_info[31].prn, 193);

  // More than 64 satellites abandon the epoch.
  records().clear();
  feed(visibility_log(6, 1, 40).bytes());
  // 40 BDS and 30 GPS satellites make 70.
  feed(visibility_log(0, 1, 30).bytes());
  // The logs of the abandoned epoch are still consumed, so the splitter does not come back to
  // them.
  EXPECT_EQ(library().primary->committed(), library().primary->end());
  EXPECT_TRUE(of_id(DAT_ID_SV_TRACK).empty());
  // A count that the frame cannot hold is refused.
  feed(visibility_log(0, 1, 2).at<std::uint32_t>(36, 0x08000001).bytes());
  EXPECT_TRUE(of_id(DAT_ID_SV_TRACK).empty());
}

// Epochs of one log per constellation, each satellite's azimuth telling its epoch, with single
// bits changed in some logs: a list holds the satellites of one epoch only, and every epoch whose
// logs all came through gives its list.
TEST(Decoders, ASatelliteListNeverJoinsLogsOfTwoEpochs) {
  init_without_ports();
  constexpr int kEpochs = 200;
  // The system number and the first PRN of each log.
  constexpr std::uint32_t kSystems[][2] = {{0, 1}, {1, 38}, {6, 1}, {5, 1}};
  std::mt19937 random(8);
  Bytes stream;
  int whole = 0;
  for (int k = 0; k < kEpochs; ++k) {
    test::N4Log qzss = visibility_log(7, 193, 2);  // whether or not the list waits for it
    qzss.msec = 1000 * static_cast<std::uint32_t>(k);
    // The azimuths of the two QZSS entries, which begin at 40 and 80. This log is never damaged,
    // so it does not affect whether the epoch counts as whole.
    qzss.at<double>(40 + 16, k).at<double>(80 + 16, k);
    append(stream, qzss.bytes());
    bool intact = true;
    for (const auto& [system, first] : kSystems) {
      test::N4Log log = visibility_log(system, first, 3);
      log.msec = 1000 * static_cast<std::uint32_t>(k);
      for (int i = 0; i < 3; ++i) log.at<double>(40 + 40 * i + 16, k);
      Bytes bytes = log.bytes();
      if (random() % 8 == 0) {
        // Starts at bit 24, behind the three sync bytes, so the damage falls in the rest of the
        // header, the body or the CRC.
        const std::size_t bit = 24 + random() % (bytes.size() * 8 - 24);
        bytes[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        intact = false;
      }
      append(stream, bytes);
    }
    whole += intact;
  }
  records().clear();
  feed(stream);
  feed(Bytes(kMessageBytes + 64, 0));
  const auto lists = of_id(DAT_ID_SV_TRACK);
  for (const Record& r : lists) {
    const auto list = as<DAT_STRUCT_SV_TRACK>(r);
    const std::uint32_t total =
        list.gps_num + list.glo_num + list.bds_num + list.galileo_num + list.qzss_num;
    // Four systems with three satellites each; two more if QZSS is in the list.
    ASSERT_GE(total, 12u);
    for (std::uint32_t i = 1; i < total; ++i) {
      // The azimuth is the epoch's number, so one differing value would mean that the list joins
      // two epochs.
      EXPECT_EQ(list.sv_info[i].azimuth, list.sv_info[0].azimuth) << i;
    }
  }
  EXPECT_EQ(lists.size(), static_cast<std::size_t>(whole));
  // All four logs of an epoch survive with a chance of about 0.59, which makes some 117 whole
  // epochs out of 200, well below the 180 allowed.
  EXPECT_LT(whole, kEpochs * 9 / 10);  // damage enough to show
}

// The visibility logs of an epoch, all stamped with its time, in the order of their system
// numbers, in the reverse and with QZSS first: every epoch gives one list, of its own satellites.
// While QZSS is not waited for, its satellites are in the list when its log comes before the last
// of the others, and a QZSS log after that is dropped with the rest of no list.
TEST(Decoders, EveryEpochGivesItsListWhateverTheOrderOfItsSystems) {
  struct Row {
    const char* name;
    std::vector<std::uint32_t> systems;
    std::uint32_t qzss;
  };
  const Row rows[] = {
      {"by system number", {0, 1, 2, 5, 6, 7}, 0},
      {"the reverse", {7, 6, 5, 2, 1, 0}, 2},
      {"QZSS first", {7, 0, 1, 2, 5, 6}, 2},
  };
  // Keeps rising across the rows, so no log repeats the time of an earlier epoch after init is
  // called again.
  std::uint32_t msec = 0;
  for (const Row& row : rows) {
    init_without_ports();
    records().clear();
    for (int k = 0; k < 3; ++k) {
      msec += 200;
      for (const std::uint32_t system : row.systems) {
        // The first satellite number in each system's own range: 38 for GLONASS, 120 for SBAS, 193
        // for QZSS and 1 for the others.
        const std::uint32_t first = system == 1 ? 38 : system == 2 ? 120 : system == 7 ? 193 : 1;
        test::N4Log log = visibility_log(system, first, 2);
        log.msec = msec;
        for (int i = 0; i < 2; ++i) log.at<double>(40 + 40 * i + 16, 10.0 + k);  // the azimuth
        feed(log.bytes());
      }
    }
    const auto lists = of_id(DAT_ID_SV_TRACK);
    ASSERT_EQ(lists.size(), 3u) << row.name;
    for (int k = 0; k < 3; ++k) {
      const auto list = as<DAT_STRUCT_SV_TRACK>(lists[k]);
      // Two satellites from each of four systems. The SBAS log, system 2, adds to none of these
      // counts.
      EXPECT_EQ(list.gps_num + list.glo_num + list.bds_num + list.galileo_num, 8u) << row.name;
      EXPECT_EQ(list.qzss_num, row.qzss) << row.name;
      for (std::uint32_t i = 0; i < 8 + list.qzss_num; ++i) {
        EXPECT_EQ(list.sv_info[i].azimuth, 10u + k) << row.name << " epoch " << k;
      }
    }
  }
}

TEST(Decoders, LongObservationsGoOutInNumberedPieces) {
  init_without_ports();
  // 72 records make 2908 bytes with the CRC and go out whole. 309 records make 28 + 12360 - 4 + 4
  // = 12388 bytes, cut into 6144, 6144 and 100.
  for (const auto& [records_in_frame, pieces] :
       {std::pair{72u, std::vector<std::pair<int, std::size_t>>{{-1, 2908}}},
        {std::pair{309u,
                   std::vector<std::pair<int, std::size_t>>{{1, 6144}, {2, 6144}, {0, 100}}}}}) {
    records().clear();
    test::N4Log range{12, 2300, 345600000};
    // The observation count in the log is 0, so the pieces must be cut by the length of the frame
    // and not by its contents.
    range.size(28 + 40 * records_in_frame - 4).at<std::uint32_t>(24, 0);
    const Bytes frame = range.bytes();
    feed(frame);
    const auto raw = of_id(DAT_ID_RAW);
    ASSERT_EQ(raw.size(), pieces.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      EXPECT_EQ(raw[i].bytes.size(), pieces[i].second);
      EXPECT_EQ(raw[i].index, pieces[i].first);
      EXPECT_EQ(raw[i].cnt, 345600u);
      // The pieces must join up to the received frame, header and CRC included.
      EXPECT_EQ(0, std::memcmp(raw[i].bytes.data(), frame.data() + at, pieces[i].second));
      at += pieces[i].second;
    }
  }
}

// A receiver on the other end of a pseudo-terminal. It echoes the rate command only while its
// line runs at `baud`, and keeps everything else it received.
class FakeReceiver {
 public:
  explicit FakeReceiver(speed_t baud)
      : baud_(baud), board_([this](test::ScriptedBoard& board, const std::string& line) {
          answer(board, line);
        }) {}
  const std::string& path() const { return board_.path(); }
  // Returns what has arrived since the last call and empties it, so a call whose result is ignored
  // discards the set-up text.
  std::string take() { return board_.take(); }
  speed_t speed() const { return board_.speed(); }

 private:
  void answer(test::ScriptedBoard& board, const std::string& line) {
    // A pseudo-terminal passes bytes on unharmed at any rate. Comparing the line's speed imitates
    // a receiver that understands nothing at the wrong one.
    if (line.rfind("CONFIG com2 921600", 0) == 0 && board.speed() == baud_) {
      board.reply("$command," + line.substr(0, line.size() - 2) + ",response: OK*00\r\n");
    }
  }

  // Declared before the board, whose constructor starts the thread that calls answer and reads
  // this value.
  speed_t baud_;
  test::ScriptedBoard board_;
};

void init_with_port(const FakeReceiver& receiver) {
  qz_gnss_set_debug_enable(0);
  // Set before init, so that the pauses of the baud search already wait until the board has read
  // the command and answered.
  gnss_set_sleep_function(test::settle_sleep);
  GNSS_BASIC_INIT_INFO info{};
  info.oemtype = OEM_TYPE_UNICORE;
  info.boardtype = GNSS_BOARD_TYPE__UM980;
  info.device_pub_dat = recorder;
  std::snprintf(info.portinfo.port_cmd_path, sizeof info.portinfo.port_cmd_path, "%s",
                receiver.path().c_str());
  // The path is what the driver opens; this name is what it writes into its commands, as in log
  // com2.
  std::snprintf(info.portinfo.port_cmd_name, sizeof info.portinfo.port_cmd_name, "com2");
  ASSERT_EQ(qz_gnss_init(&info), 0);
}

TEST(Commands, BaudSearchEndsAtTheTargetRate) {
  FakeReceiver receiver(B115200);
  init_with_port(receiver);
  const std::string sent = receiver.take();
  EXPECT_NE(sent.find("unlogall com1\r\nunlogall com2\r\nunlogall com3\r\nCONFIG com2 921600\r\n"),
            std::string::npos);
  EXPECT_NE(sent.find("versionb com2 1\r\n"), std::string::npos);
  // The search stopped at the second rate of the first round.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), 'C'), 2);
  // The receiver answered at 115200, and the driver has then moved its own end to the target rate.
  EXPECT_EQ(receiver.speed(), B921600);
}

TEST(Commands, EachOperationSendsItsText) {
  FakeReceiver receiver(B921600);
  init_with_port(receiver);
  receiver.take();
  struct Case {
    const char* name;
    std::function<QZ_INT32()> operation;
    // Everything the operation writes, compared exactly. An empty text means that it succeeds
    // without writing.
    const char* text;
  };
  GNSS_SUB_DAT_INFO gga{DAT_ID_GGA, DAT_FRQ_10HZ, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO gsa{DAT_ID_GSA, DAT_FRQ_5S, 0, 0, NMEA_TYPE_GN};
  // This request for 5 s is expected on the line as 1 s, unlike the GSA request above, which keeps
  // its 5 s.
  GNSS_SUB_DAT_INFO gsv{DAT_ID_GSV, DAT_FRQ_5S, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO gga_off{DAT_ID_GGA, DAT_FRQ_OFF, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO dop_off{DAT_ID_DOP, DAT_FRQ_OFF, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO sats{DAT_ID_SV_TRACK, DAT_FRQ_5HZ, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO raw{DAT_ID_RAW, DAT_FRQ_10HZ, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO eph{DAT_ID_EPH, DAT_FRQ_ONCE, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO rtcm3{DAT_ID_RTCMV3, DAT_FRQ_1HZ, 0, 0, NMEA_TYPE_GN};
  GNSS_SUB_DAT_INFO diffeph{DAT_ID_DIFFEPH, DAT_FRQ_1HZ, 0, 0, NMEA_TYPE_GN};
  GNSS_SATELLITE_ABLE_STRUCT able{};
  // A set mask sends MASK -GPS, and a system left at zero sends MASK with its plain name. The BDS
  // mask below has only a high bit, so it counts as zero.
  able.gps = 1;
  able.bd = 1ull << 40;  // only the low 32 bits count
  // Latitude and longitude are in radians: 0.5 goes out as 28.64788976 degrees and 2.0 as
  // 114.59155903. The 7 is the number behind mode base.
  GNSS_BASE_SET_STRUCT base{0.5, 2.0, 12.5, GNSS_BASE_MODE__MANUAL, 7};
  // The cases run in order on one driver, and the order matters: the same RTCM 3 request sends
  // unlog commands as a rover and log commands once the base case has run. The timeout of 5 goes
  // out as 300.
  const Case cases[] = {
      {"gga", [&] { return qz_gnss_set_subdat_log(&gga); },
       "unlog com2 gpgga\r\nlog com2 gngga ontime 0.1\r\n"},
      {"gsa", [&] { return qz_gnss_set_subdat_log(&gsa); }, "log com2 gngsa ontime 5\r\n"},
      {"gsv", [&] { return qz_gnss_set_subdat_log(&gsv); }, "log com2 gngsv ontime 1\r\n"},
      {"gga off", [&] { return qz_gnss_set_subdat_log(&gga_off); }, ""},
      {"dop", [&] { return qz_gnss_set_subdat_log(&dop_off); }, "sppdopb com2 0.2\r\n"},
      {"satellites", [&] { return qz_gnss_set_subdat_log(&sats); },
       "satelliteb com2 0.2\r\nbestsatb com2 0.2\r\n"},
      {"raw", [&] { return qz_gnss_set_subdat_log(&raw); }, "obsvmb com2 0.1\r\n"},
      {"eph", [&] { return qz_gnss_set_subdat_log(&eph); },
       "gpsephb com3\r\nbdsephb com3\r\ngloephb com3\r\ngalephb com3\r\n"},
      {"rtcm3 as rover", [&] { return qz_gnss_set_subdat_log(&rtcm3); },
       "unlog com2 rtcm1004\r\nunlog com2 rtcm1012\r\nunlog com2 rtcm1006\r\nunlog com2 "
       "rtcm1033\r\n"},
      {"diffeph", [&] { return qz_gnss_set_subdat_log(&diffeph); },
       "log com2 rtcm1019 ontime 60\r\nlog com2 rtcm1020 ontime 60\r\nlog com2 rtcm4011 ontime "
       "60\r\nlog com2 rtcm1045 ontime 60\r\n"},
      {"mask", [] { return qz_gnss_set_uelemask(90); },
       "MASK 90 GPS\r\nMASK 90 GLO\r\nMASK 90 BDS\r\nMASK 90 GAL\r\n"},
      {"systems", [&] { return qz_gnss_set_satellite_able(&able); },
       "MASK -GPS\r\nMASK GLO\r\nMASK BDS\r\nMASK GAL\r\nMASK QZSS\r\n"},
      {"pps", [] { return qz_gnss_set_1ppsctrl(1); },
       "CONFIG PPS ENABLE2 BDS POSITIVE 500000 1000 0 0\r\n"},
      {"timeout", [] { return qz_gnss_set_rtk_timeout(5); },
       "rtktimeout 300\r\nrtktimeout 300\r\ndgpstimeout 300\r\ndgpstimeout 300\r\n"},
      {"b1c", [] { return qz_gnss_set_rtcmB1CB2A_enable(1); }, "config rtcmb1cb2a enable\r\n"},
      {"reset", [] { return qz_gnss_reset(GNSS_RESET_TYPE_CLEANEPH); }, "reset ephem\r\n"},
      {"base", [&] { return qz_gnss_set_base_station(&base); },
       "mode base 7 28.64788976 114.59155903 12.500\r\n"},
      {"rtcm3 as base", [&] { return qz_gnss_set_subdat_log(&rtcm3); },
       "log com2 rtcm1004 ontime 1\r\nlog com2 rtcm1012 ontime 1\r\nlog com2 rtcm1006 ontime "
       "5\r\nlog com2 rtcm1033 ontime 5\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.operation(), 0) << c.name;
    EXPECT_EQ(receiver.take(), c.text) << c.name;
  }
  // The 16 passed below is the length of the text without its terminating zero. The same bytes are
  // offered to a base and to a rover, and only the rover writes them to the port.
  char corrections[] = "correction bytes";
  EXPECT_EQ(qz_gnss_pub_diffdata(corrections, 16), 0);  // a base takes none
  EXPECT_EQ(receiver.take(), "");
  EXPECT_EQ(qz_gnss_set_rover_station(), 0);
  const std::string rover = receiver.take();
  EXPECT_EQ(rover.rfind("MODE ROVER\r\nMODE ROVER\r\nunlog com2 cmrobs\r\n", 0), 0u) << rover;
  EXPECT_NE(rover.find("unlog com2 rtcm32\r\n"), std::string::npos);
  EXPECT_EQ(qz_gnss_pub_diffdata(corrections, 16), 0);
  EXPECT_EQ(receiver.take(), "correction bytes");

  // The rate starts at a value that was never stored, so the 5 s read back must come from the kept
  // settings.
  GNSS_SUB_DAT_INFO stored{DAT_ID_GSA, DAT_FRQ_START, 0, 0, NMEA_TYPE_GN};
  ASSERT_EQ(qz_gnss_get_subdat_log(&stored), 0);
  EXPECT_EQ(stored.datfrq, DAT_FRQ_5S);
  EXPECT_EQ(library().settings.elemask, 90);
}

TEST(Commands, FailedWritesAreReportedAndNotStored) {
  FakeReceiver receiver(B921600);
  init_with_port(receiver);
  receiver.take();
  gnss_set_sleep_function(no_sleep);
  // The port goes away under the driver.
  close(unicore_n4_state().fd_cmd);
  GNSS_SATELLITE_ABLE_STRUCT able{};
  able.gps = 1;
  EXPECT_EQ(qz_gnss_set_satellite_able(&able), -1);
  // A setting is kept only after its command was written, so that a later replay does not send
  // what the receiver never accepted.
  EXPECT_EQ(library().settings.satable.gps, 0u);
  EXPECT_EQ(qz_gnss_set_rover_station(), -1);
  // Switching a log off writes commands too, so it must fail like the others.
  GNSS_SUB_DAT_INFO off{DAT_ID_RTCMV3, DAT_FRQ_OFF, 0, 0, NMEA_TYPE_GN};
  EXPECT_EQ(qz_gnss_set_subdat_log(&off), -1);
  GNSS_SUB_DAT_INFO xyz{DAT_ID_XYZ, DAT_FRQ_10HZ, 0, 0, NMEA_TYPE_GN};
  EXPECT_EQ(qz_gnss_set_subdat_log(&xyz), -1);
  // The entry still holds its starting value, so the failed request left no trace in the table.
  EXPECT_EQ(library().settings.subdatinfo[DAT_ID_XYZ].datfrq, DAT_FRQ_START);
}

TEST(Commands, APortThatCannotBeOpenedFailsTheDriverOnly) {
  qz_gnss_set_debug_enable(0);
  GNSS_BASIC_INIT_INFO info{};
  info.oemtype = OEM_TYPE_UNICORE;
  info.boardtype = GNSS_BOARD_TYPE__UM980;
  info.device_pub_dat = recorder;
  std::snprintf(info.portinfo.port_cmd_path, 64, "/dev/no-such-port");
  std::snprintf(info.portinfo.port_cmd_name, 16, "com2");
  GNSS_BASIC_INIT_INFO copy = info;
  // The driver's own init reports the missing port, while the public one returns 0 and leaves the
  // descriptor at -1. The copy keeps the first call from changing what the second one is given.
  EXPECT_EQ(s_gnss_interface_unicore_n4.qz_gnss_init(&copy), -1);
  EXPECT_EQ(qz_gnss_init(&info), 0);
  EXPECT_EQ(unicore_n4_state().fd_cmd, -1);
}

TEST(Serial, AWriteLongerThanThePipeCompletes) {
  gnss_set_sleep_function(nullptr);
  int fds[2];
  // A full non-blocking pipe takes only part of a write or none of it. The block is far larger
  // than a pipe holds by default, so the write must be repeated until all is through.
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  const std::string block(300000, 'q');
  std::size_t drained = 0;
  std::jthread reader([&] {
    char buffer[8192];
    while (drained < block.size()) {
      const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
      if (got > 0) drained += static_cast<std::size_t>(got);
    }
  });
  EXPECT_EQ(gnss_uart_write(fds[1], block.data(), static_cast<int>(block.size())),
            static_cast<int>(block.size()));
  // The counter is a plain variable, so it is read only after the thread has ended.
  reader.join();
  EXPECT_EQ(drained, block.size());
  // Nobody reading: the retries run out and the write fails.
  gnss_set_sleep_function(no_sleep);
  // The result is -1 although the pipe took the first part of the block: a partial write counts as
  // failed.
  EXPECT_EQ(gnss_uart_write(fds[1], block.data(), static_cast<int>(block.size())), -1);
  close(fds[0]);
  close(fds[1]);
}

TEST(Serial, PortSettingsAndTheirRefusals) {
  FakeReceiver receiver(B9600);
  // Opens the board's end of a pseudo-terminal, so the speed the driver sets can be read back from
  // the far side.
  const int fd = gnss_uart_open(receiver.path().c_str(), 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(gnss_uart_option_set(fd, 921600, 8, 1, 'n'), MW_OK);
  EXPECT_EQ(receiver.speed(), B921600);
  EXPECT_EQ(gnss_uart_option_set(fd, 1800, 8, 1, 'N'), MW_OK);  // not a rate: left alone
  EXPECT_EQ(receiver.speed(), B921600);
  EXPECT_EQ(gnss_uart_option_set(fd, 115200, 9, 1, 'n'), MW_UART_INVALID);
  EXPECT_EQ(gnss_uart_option_set(fd, 115200, 8, 3, 'n'), MW_UART_INVALID);
  EXPECT_EQ(gnss_uart_option_set(fd, 115200, 8, 1, 'S'), MW_UART_INVALID);
  gnss_set_sleep_function(no_sleep);
  char buffer[16];
  EXPECT_EQ(gnss_uart_read_outtime(fd, buffer, sizeof buffer, 100), 0);  // silent: the budget ends
  // Descriptor 0 is refused as no port.
  EXPECT_EQ(gnss_uart_read_outtime(0, buffer, sizeof buffer, 100), -1);
  // The close takes the descriptor's address and overwrites it with -1, so a variable is needed
  // here and the old number is not used again.
  int closing = fd;
  EXPECT_EQ(gnss_uart_close(&closing), 0);
  EXPECT_EQ(closing, -1);
  EXPECT_EQ(gnss_uart_open(nullptr, 0), -1);
}

TEST(Interface, KeepsLogsAliveAndReplaysWhatWasAccepted) {
  FakeReceiver receiver(B921600);
  init_with_port(receiver);
  receiver.take();
  GNSS_SUB_DAT_INFO zda{DAT_ID_ZDA, DAT_FRQ_5HZ, 0, 0, NMEA_TYPE_GP};
  ASSERT_EQ(qz_gnss_set_subdat_log(&zda), 0);
  GNSS_SUB_DAT_INFO gsa{DAT_ID_GSA, DAT_FRQ_5S, 0, 0, NMEA_TYPE_GN};
  ASSERT_EQ(qz_gnss_set_subdat_log(&gsa), 0);
  receiver.take();
  // The rate passed here is OFF, yet the call does not switch anything off. It raises a log slower
  // than 1 Hz to 1 Hz and leaves a faster one as it is.
  GNSS_SUB_DAT_INFO alive{DAT_ID_ZDA, DAT_FRQ_OFF, 0, 0, NMEA_TYPE_GN};
  EXPECT_EQ(qz_gnss_set_getdat_log(&alive), 0);  // already at 5 Hz
  alive.datid = DAT_ID_GSA;
  EXPECT_EQ(qz_gnss_set_getdat_log(&alive), 0);
  // One take covers both calls, so the exact text also proves that nothing was sent for ZDA.
  EXPECT_EQ(receiver.take(), "log com2 gngsa ontime 1\r\n");
  EXPECT_EQ(library().settings.subdatinfo[DAT_ID_GSA].datfrq, DAT_FRQ_1HZ);
  ASSERT_EQ(qz_gnss_set_uelemask(15), 0);
  receiver.take();

  gnss_set_sleep_function(no_sleep);
  ASSERT_EQ(qz_gnss_set_all_param(), 0);
  const std::string replay = receiver.take();
  // The first five texts were not asked for by this test and belong to the driver's own set-up.
  // The mask and the two logs are what it stored, GSA at the raised rate and ZDA with its GP
  // talker.
  for (const char* text : {"config undulation 0.0\r\n", "obsvmb com2 1\r\n", "config msm 64\r\n",
                           "MODE ROVER\r\nMODE ROVER\r\n", "rtktimeout 20\r\n", "MASK 15 GPS\r\n",
                           "log com2 gngsa ontime 1\r\n", "log com2 gpzda ontime 0.2\r\n"}) {
    EXPECT_NE(replay.find(text), std::string::npos) << text;
  }
  // Settings are replayed before the subscriptions.
  EXPECT_LT(replay.find("MASK 15 GPS"), replay.find("gngsa"));
}

TEST(Splitter, ALogSplitOverTwoChunksWaitsForItsEnd) {
  init_without_ports();
  const Bytes log = position_log(1000, 16, 1, 1).bytes();
  // 100 of 172 bytes, cut inside the body: the header is known, but the CRC cannot be checked yet.
  const Bytes first(log.begin(), log.begin() + 100);
  const Bytes rest(log.begin() + 100, log.end());
  feed(first);
  EXPECT_TRUE(records().empty());
  // The waiting log must stay uncommitted from its first byte, because the next step reads it
  // again from there.
  EXPECT_EQ(library().primary->committed(), 0u);
  feed(rest);
  EXPECT_EQ(of_id(DAT_ID_BLH).size(), 1u);
  // A frame that claims to be longer than any is refused after its header.
  Bytes liar = test::N4Log{2118}.size(24).bytes();
  // Overwrites the body length, so the frame claims 24 + 20453 + 4 = 20481 bytes. The CRC no
  // longer matters, as only the header is fed.
  test::put<std::uint16_t>(liar, 6, 20453);
  records().clear();
  feed(Bytes(liar.begin(), liar.begin() + 24));
  // The intact log directly behind the header must come out in this step, without waiting for the
  // claimed length.
  feed(log);
  EXPECT_EQ(of_id(DAT_ID_BLH).size(), 1u);
}

TEST(Serial, PinsAreWrittenWithoutAShell) {
  // The folder name alone has 80 characters, so a path cut to a short fixed buffer would miss the
  // file.
  const std::string folder = "/tmp/" + std::string(80, 'p');
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string path = folder + "/value";
  EXPECT_EQ(write_pin(path.c_str(), true), 0);
  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  // The pin's value is a digit and a line feed, with nothing added by a shell.
  EXPECT_EQ(content, "1\n");
  // A path that cannot be opened, like the empty one below, is reported with -1.
  EXPECT_EQ(write_pin("/proc/no/such/pin", false), -1);
  EXPECT_EQ(write_pin("", true), -1);
}

}  // namespace
}  // namespace qz::gnss
