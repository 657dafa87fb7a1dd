/*
 * Keeps one process-wide set of text logs and routes trace messages to them. Opening a numbered
 * folder first closes the earlier set, then appends to the two position logs and starts the three
 * tilt traces empty. A trace call finds its log by kind and is dropped when that log is closed.
 */
#include "libs/inclino/tilt/debug_files.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace qz::inclino {
namespace {

constexpr char kRoot[] = "/mnt";

void open_or_say(TextLog& log, const std::string& path, const char* mode) {
  if (!log.open(path.c_str(), mode)) std::printf("cannot open %s\n", path.c_str());
}

TextLog* log_of(Trace kind) {
  DebugFiles& f = debug_files();
  switch (kind) {
    case Trace::kTest:
      return &f.test;
    case Trace::kProcess:
      return &f.process;
    case Trace::kTiltPos:
      return &f.tiltpos;
    case Trace::kTilt:
      return &f.tilt;
    case Trace::kVar:
      return &f.var;
  }
  return nullptr;
}

}  // namespace

DebugFiles& debug_files() {
  static DebugFiles files;
  return files;
}

// The prefix is joined to the names without a separator: ".../tiltmeasure3/test" gives
// ".../tiltmeasure3/testprocess.txt". A null or empty prefix leaves the three traces closed with a
// notice for each.
void tilt_debug_open(const char* prefix) {
  DebugFiles& f = debug_files();
  std::puts("*********tilt debug files*********");
  f.var.close();
  f.test.close();
  const std::string p = prefix ? prefix : "";
  for (auto [log, name] : {std::pair{&f.process, "process.txt"},
                           std::pair{&f.tiltpos, "tiltpos.txt"}, std::pair{&f.tilt, "tilt.txt"}}) {
    if (p.empty()) {
      log->close();
      std::printf("cannot open %s: no folder\n", name);
    } else {
      open_or_say(*log, p + name, "we");
    }
  }
}

void tilt_debug_close() {
  DebugFiles& f = debug_files();
  for (TextLog* log : {&f.process, &f.tiltpos, &f.tilt, &f.var, &f.test}) log->close();
}

void debug_files_close() {
  DebugFiles& f = debug_files();
  for (TextLog* log : {&f.inspos, &f.gpspos, &f.kf, &f.raw, &f.result, &f.align}) log->close();
  tilt_debug_close();
  f.folder.clear();
}

int VIDO_INIT2(int n) {
  DebugFiles& f = debug_files();
  debug_files_close();
  // Tested after the closing above, so a call with saving off still ends the earlier set and
  // clears the folder name.
  if (!f.saving) return 1;
  std::puts("*********testfileopen***********");
  f.folder = std::string(kRoot) + "/tiltmeasure" + std::to_string(n);
  std::error_code error;
  std::filesystem::create_directories(f.folder, error);
  if (error) std::printf("cannot create %s: %s\n", f.folder.c_str(), error.message().c_str());
  open_or_say(f.inspos, f.folder + "/inspos.txt", "ae");
  open_or_say(f.gpspos, f.folder + "/gpspos.txt", "ae");
  tilt_debug_open((f.folder + "/test").c_str());
  return 1;
}

void tilt_debug_out(Trace kind, const char* format, ...) {
  TextLog* log = log_of(kind);
  // A kind outside the enumeration has no log and is dropped like a closed one.
  if (!log || !log->is_open()) return;
  std::va_list arguments;
  va_start(arguments, format);
  log->vprint(format, arguments);
  va_end(arguments);
  log->flush();
}

}  // namespace qz::inclino
