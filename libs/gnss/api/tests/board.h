// Scaffolding shared by the driver tests: the records the driver's callback keeps, and a plain
// pseudo-terminal whose far end the test reads.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libs/gnss/api/gnss.h"
#include "libs/gnss/api/tests/frames.h"

namespace qz::gnss::test {

struct Record {
  DAT_ID id;
  Bytes bytes;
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
  records().push_back({id, Bytes(bytes, bytes + size)});
  return 0;
}

inline void no_sleep(unsigned) {}

template <typename T>
T as(const Record& record) {
  T value{};
  std::memcpy(&value, record.bytes.data(), std::min(sizeof value, record.bytes.size()));
  return value;
}

// A pseudo-terminal; `take` returns what the driver wrote to it so far.
class Pty {
 public:
  Pty() {
    char name[64];
    EXPECT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    path_ = name;
  }
  ~Pty() {
    ::close(master_);
    ::close(slave_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  const std::string& path() const { return path_; }
  std::string take() {
    std::string out;
    char buffer[4096];
    for (ssize_t got; (got = ::read(master_, buffer, sizeof buffer)) > 0;) out.append(buffer, got);
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// A board on a pseudo-terminal: it reads what the driver writes a byte at a time, keeps it, and
// hands every whole line to `answer`, which may `reply`.
class ScriptedBoard {
 public:
  using Answer = std::function<void(ScriptedBoard&, const std::string& line)>;

  explicit ScriptedBoard(Answer answer) : answer_(std::move(answer)) {
    char name[64];
    EXPECT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    path_ = name;
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
  }
  ~ScriptedBoard() {
    thread_.request_stop();
    thread_.join();
    ::close(master_);
    ::close(slave_);
  }
  ScriptedBoard(const ScriptedBoard&) = delete;
  ScriptedBoard& operator=(const ScriptedBoard&) = delete;
  const std::string& path() const { return path_; }
  std::string take() {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::lock_guard lock(mutex_);
    std::string out;
    out.swap(received_);
    return out;
  }
  speed_t speed() const {
    termios t{};
    tcgetattr(slave_, &t);
    return cfgetospeed(&t);
  }
  void reply(const std::string& text) { (void)!::write(master_, text.data(), text.size()); }

 private:
  void serve(std::stop_token stop) {
    std::string line;
    while (!stop.stop_requested()) {
      char c;
      if (::read(master_, &c, 1) != 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      std::lock_guard lock(mutex_);
      received_ += c;
      line += c;
      if (c != '\n') continue;
      answer_(*this, line);
      line.clear();
    }
  }

  Answer answer_;
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::mutex mutex_;
  std::string received_;
  std::jthread thread_;
};

}  // namespace qz::gnss::test
