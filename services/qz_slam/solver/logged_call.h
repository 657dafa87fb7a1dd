#pragma once

#include <exception>

#include "framework/log/log.h"

namespace qz::laser {

// Brackets a call into the decoder or the solver in the log, which so shows where one hangs.
class LoggedCall {
 public:
  explicit LoggedCall(const char* name) : name_(name) { QZ_LOG_INFO("%s START", name_); }
  LoggedCall(const LoggedCall&) = delete;
  LoggedCall& operator=(const LoggedCall&) = delete;

  ~LoggedCall() {
    if (std::uncaught_exceptions() == 0) QZ_LOG_INFO("%s FINISH", name_);
  }

 private:
  const char* const name_;
};

}  // namespace qz::laser
