// Scaffolding shared by the driver tests: the records the driver's callback keeps, plain
// pseudo-terminals whose far end the test reads, and boards that answer the driver.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "libs/gnss/api/gnss.h"
#include "libs/gnss/api/tests/frames.h"
#include "libs/gnss/core/library.h"
#include "tests/support/serial_line.h"

namespace qz::gnss::test {

struct Record {
  DAT_ID id;
  Bytes bytes;
  QZ_INT32 length;  // as the driver passed it
};

inline std::vector<Record>& records() {
  static std::vector<Record> list;
  return list;
}

inline std::vector<Record> of_id(DAT_ID id) {
  std::vector<Record> out;
  for (const Record& r : records()) {
    if (r.id == id) out.push_back(r);
  }
  return out;
}

// The data callback: keeps each record, a raw dispatch as its dispatch structure.
inline QZ_INT32 recorder(DAT_ID id, const void* data, QZ_INT32 length) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::size_t size = id == DAT_ID_RAW ? sizeof(GNSS_DISPATCH_STR) : length;
  records().push_back({id, Bytes(bytes, bytes + size), length});
  return 0;
}

inline void no_sleep(unsigned) {}

// For a driver whose ports went away: the constellation switch and rover mode report the failed
// write, and the library keeps no record of the switch.
inline void expect_failed_settings_reported() {
  GNSS_SATELLITE_ABLE_STRUCT able{};
  able.gps = 1;
  EXPECT_EQ(qz_gnss_set_satellite_able(&able), -1);
  EXPECT_EQ(library().settings.satable.gps, 0u);
  EXPECT_EQ(qz_gnss_set_rover_station(), -1);
}

// The same for a subscription: reported, and not recorded as applied.
inline void expect_failed_subscription_reported(DAT_ID id, DAT_FRQ rate) {
  GNSS_SUB_DAT_INFO info{id, rate, 0, 0, NMEA_TYPE_GN};
  EXPECT_EQ(qz_gnss_set_subdat_log(&info), -1) << id << " at " << rate;
  EXPECT_NE(library().settings.subdatinfo[id].datfrq, rate) << id << " at " << rate;
}

template <typename T>
T as(const Record& record) {
  T value{};
  std::memcpy(&value, record.bytes.data(), std::min(sizeof value, record.bytes.size()));
  return value;
}

using Pty = ::test::PseudoTerminal;

// A receiver's end of a pseudo-terminal, served by a thread that hands every byte the driver
// writes to `on_byte`, under the end's lock. Every live end is listed, so that a sleep function
// can wait for all of them (`settle_all`).
class FarEnd {
 public:
  using OnByte = std::function<void(std::uint8_t)>;

  explicit FarEnd(OnByte on_byte, ::test::PseudoTerminalModes modes = {})
      : pty_(modes), on_byte_(std::move(on_byte)) {
    std::lock_guard lock(list_mutex());
    list().push_back(this);
  }
  ~FarEnd() {
    hang_up();
    std::lock_guard lock(list_mutex());
    std::erase(list(), this);
  }
  FarEnd(const FarEnd&) = delete;
  FarEnd& operator=(const FarEnd&) = delete;

  // Starts serving; called by the owner once `on_byte` can run.
  void start() {
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
  }
  const std::string& path() const { return pty_.path(); }
  speed_t speed() const { return pty_.speed(); }
  // Bytes for the driver to read.
  void reply(std::string_view text) const { pty_.write(text); }
  void reply(const Bytes& bytes) const { pty_.write(bytes); }

  // Returns once every byte that the driver wrote before the call has been handled (and so
  // answered): it handles what is left itself, and a read that finds nothing has waited for the
  // bytes in flight.
  void settle() {
    std::lock_guard lock(mutex_);
    while (const std::optional<std::uint8_t> c = pty_.read_byte()) on_byte_(*c);
  }
  static void settle_all() {
    std::lock_guard lock(list_mutex());
    for (FarEnd* end : list()) end->settle();
  }
  // The receiver goes away after handling what came: the driver's reads give end of file.
  void hang_up() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
    settle();
    pty_.close_master();
  }
  std::mutex& mutex() { return mutex_; }

 private:
  static std::vector<FarEnd*>& list() {
    static std::vector<FarEnd*> ends;
    return ends;
  }
  static std::mutex& list_mutex() {
    static std::mutex m;
    return m;
  }
  void serve(std::stop_token stop) {
    while (!stop.stop_requested()) {
      std::unique_lock lock(mutex_);
      if (const std::optional<std::uint8_t> c = pty_.read_byte()) {
        on_byte_(*c);
        continue;
      }
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  Pty pty_;
  OnByte on_byte_;
  std::mutex mutex_;
  std::jthread thread_;
};

// The driver's pauses wait for the boards to read and answer instead.
inline void settle_sleep(unsigned) { FarEnd::settle_all(); }

// A board on a pseudo-terminal: it reads what the driver writes, keeps it, and hands every whole
// line to `answer`, which may `reply`.
class ScriptedBoard {
 public:
  using Answer = std::function<void(ScriptedBoard&, const std::string& line)>;

  explicit ScriptedBoard(Answer answer)
      : answer_(std::move(answer)), end_([this](std::uint8_t c) { receive(c); }) {
    end_.start();
  }
  const std::string& path() const { return end_.path(); }
  std::string take() {
    end_.settle();
    std::lock_guard lock(end_.mutex());
    std::string out;
    out.swap(received_);
    return out;
  }
  speed_t speed() const { return end_.speed(); }
  void reply(const std::string& text) { end_.reply(text); }
  // The board goes away: the driver's writes fail from now on.
  void hang_up() { end_.hang_up(); }

 private:
  void receive(std::uint8_t c) {
    received_ += static_cast<char>(c);
    line_ += static_cast<char>(c);
    if (c != '\n') return;
    answer_(*this, line_);
    line_.clear();
  }

  Answer answer_;
  std::string received_;
  std::string line_;
  FarEnd end_;
};

}  // namespace qz::gnss::test
