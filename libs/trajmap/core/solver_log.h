// The process's solver log file. Call these from one thread at a time.
#pragma once

#include <string>

#include "libs/trajmap/core/log.h"

namespace SLAM {

// Sends the log to "log_slam.log" in the folder, after what is queued has reached the previous
// file, and forces it to the disk every 5 s.
void openSlamLog(const std::string& folder);

// The appender of that file; null before the first openSlamLog.
IAppender* slamLogFileAppender();

// Returns when everything logged so far is in the file.
void drainSlamLog();

// Drains the log and closes the file, so that the card can be removed.
void closeSlamLogFileAppender();

// Drains the log and closes the file; what is logged until the next openSlamLog is dropped, so
// that nothing more is written into a finished project.
void releaseSlamLog();

}  // namespace SLAM
