// Scaffolding shared by the driver tests: the records the driver's callback keeps, and a plain
// pseudo-terminal whose far end the test reads.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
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

}  // namespace qz::gnss::test
