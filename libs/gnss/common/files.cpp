/*
 * Expands wildcards and time keywords in file names, creates directories, and runs outside
 * programs, among them those that unpack data files. reppaths steps through a time span and calls
 * reppath for each step, which in turn applies repstr once per keyword. uncompress chains up to
 * two programs through run, feeding the output of the first to the second. Functions that fill a
 * caller's buffer cut the text to its size, except uncompress, which refuses a name that does not
 * fit.
 */
#include "libs/gnss/common/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "libs/gnss/common/trace.h"

namespace qz::gnss {
namespace {

constexpr std::size_t kMaxName = 1023;

// A name that a program cannot take for an option.
std::string as_operand(const std::string& name) { return name[0] == '-' ? "./" + name : name; }

// Runs the program with its arguments, no command interpreter; standard input and output go to
// the named files when given. The exit status, or -1 when it could not run.
int run(const char* const* argv, const char* input, const char* output) {
  // The child leaves with 127 when a redirection fails or the program cannot be started, so the
  // caller sees 127 in those cases. -1 stands for a failed fork or wait, or a child ended by a
  // signal.
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (input) {
      const int fd = ::open(input, O_RDONLY | O_CLOEXEC);
      // _exit leaves out the exit handlers and stdio flushing, which would otherwise write the
      // parent's buffered output a second time.
      if (fd < 0 || ::dup2(fd, 0) < 0) ::_exit(127);
    }
    if (output) {
      const int fd = ::open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(127);
    }
    ::execvp(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  int status = 0;
  // A signal may interrupt the wait while the child is still running, so only other errors give
  // up.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ends_with(const std::string& text, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

}  // namespace

// The caller's command line is what is to be run, so it goes to the command interpreter whole.
int execcmd(const char* cmd) {
  trace(3, "execcmd: cmd=%s\n", cmd ? cmd : "");
  if (cmd == nullptr) return -1;
  const char* const argv[] = {"/bin/sh", "-c", cmd, nullptr};
  return run(argv, nullptr, nullptr);
}

int expath(const char* path, char* paths[], int size, int nmax) {
  trace(3, "expath  : path=%s nmax=%d\n", path, nmax);
  const std::string text(path);
  std::size_t cut = text.rfind('/');
  // A backslash counts as separator only in a path without any slash. The separator stays in dir,
  // so that dir plus an entry name is a complete path.
  if (cut == std::string::npos) cut = text.rfind('\\');
  const std::string dir = cut == std::string::npos ? "" : text.substr(0, cut + 1);
  const std::string file = cut == std::string::npos ? text : text.substr(cut + 1);
  DIR* folder = ::opendir(dir.empty() ? "." : dir.c_str());
  if (folder == nullptr) return 0;
  const auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  // The marks ^ and $ tie the first and last piece to the ends of the name, since the pieces are
  // searched for anywhere. "*.obs" becomes the pieces "^" and ".obs$", which fit "^a.obs$" but not
  // "^a.obs.gz$". Both sides are lowered, so case does not matter.
  const std::string pattern = lower("^" + file + "$");
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    const std::string name = lower(std::string("^") + entry->d_name + "$");
    bool match = true;
    std::size_t at = 0;
    for (std::size_t from = 0; from <= pattern.size() && match;) {
      const std::size_t star = std::min(pattern.find('*', from), pattern.size());
      const std::string piece = pattern.substr(from, star - from);
      if (!piece.empty()) {
        const std::size_t hit = name.find(piece, at);
        if (hit == std::string::npos) match = false;
        // The next piece is searched for behind this one, so pieces must occur in order and
        // without overlap.
        at = hit + piece.size();
      }
      from = star + 1;
    }
    if (match && static_cast<int>(found.size()) < nmax) found.push_back(dir + entry->d_name);
  }
  ::closedir(folder);
  // readdir promises no order; sorting gives callers ascending names.
  std::sort(found.begin(), found.end());
  for (std::size_t i = 0; i < found.size(); ++i) {
    std::snprintf(paths[i], size, "%s", found[i].c_str());
    trace(3, "expath  : file=%s\n", paths[i]);
  }
  return static_cast<int>(found.size());
}

// Creates just the directory part before the last slash, and only its final level: for "a/b/c.txt"
// that is "a/b", and "a" must exist. The result of mkdir is ignored, so a directory that is
// already there is no error.
void createdir(const char* path) {
  tracet(3, "createdir: path=%s\n", path);
  std::string text(path, strnlen(path, kMaxName));
  const std::size_t cut = text.rfind('/');
  if (cut == std::string::npos) return;
  ::mkdir(text.substr(0, cut).c_str(), 0777);
}

int repstr(char* str, int size, const char* pat, const char* rep) {
  if (str == nullptr || size <= 0 || pat == nullptr || pat[0] == '\0' || rep == nullptr) return 0;
  std::string text(str);
  if (text.find(pat) == std::string::npos) return 0;
  std::string out;
  const std::size_t n = std::strlen(pat);
  for (std::size_t at = 0;;) {
    const std::size_t found = text.find(pat, at);
    if (found == std::string::npos) {
      out += text.substr(at);
      break;
    }
    out += text.substr(at, found - at);
    out += rep;
    // The search resumes behind the match in the original text, so a replacement that contains the
    // pattern is not expanded again and the loop ends. An empty pattern would never advance, hence
    // its refusal above.
    at = found + n;
  }
  out = out.substr(0, 1023);
  std::snprintf(str, size, "%s", out.c_str());
  return 1;
}

int reppath(const char* path, char* rpath, int size, split_time_t time, const char* rov,
            const char* base) {
  trace(3, "reppath : path =%s time=%s rov=%s base=%s\n", path, time_str(time, 0), rov ? rov : "",
        base ? base : "");
  std::snprintf(rpath, size, "%s", path);
  if (std::strchr(path, '%') == nullptr) return 0;
  int stat = 0;
  // The station names go in before the time keywords, so keywords inside those names are expanded
  // as well.
  if (rov && rov[0]) stat |= repstr(rpath, size, "%r", rov);
  if (base && base[0]) stat |= repstr(rpath, size, "%b", base);
  static const char* const kTimeKeys[] = {"%ha", "%hb", "%hc", "%Y", "%y", "%m", "%d", "%h",
                                          "%M",  "%S",  "%n",  "%W", "%D", "%H", "%t"};
  if (time.time != 0) {
    double ep[6], ep0[6] = {0, 1, 1, 0, 0, 0};
    time2epoch(time, ep);
    ep0[0] = ep[0];
    int week = 0;
    const int dow = static_cast<int>(std::floor(time2gpst(time, &week) / 86400.0));
    // Whole days since 1 January of the same year, plus one, so that 1 January is day 1.
    const int doy = static_cast<int>(std::floor(timediff(time, epoch2time(ep0)) / 86400.0)) + 1;
    const int hour = static_cast<int>(ep[3]);
    char rep[64];
    const auto put = [&](const char* key, const char* format, auto value) {
      std::snprintf(rep, sizeof rep, format, value);
      stat |= repstr(rpath, size, key, rep);
    };
    // The three-letter hour keywords must precede "%h", which would otherwise consume their first
    // two characters and leave the last one behind. Hour 10 gives 09, 06 and 00 as the start of
    // its 3, 6 and 12 hour block.
    put("%ha", "%02d", hour / 3 * 3);
    put("%hb", "%02d", hour / 6 * 6);
    put("%hc", "%02d", hour / 12 * 12);
    put("%Y", "%04.0f", ep[0]);
    put("%y", "%02.0f", std::fmod(ep[0], 100.0));
    put("%m", "%02.0f", ep[1]);
    put("%d", "%02.0f", ep[2]);
    put("%h", "%02.0f", ep[3]);
    put("%M", "%02.0f", ep[4]);
    // Without floor the format would round 59.7 s up to "60".
    put("%S", "%02.0f", std::floor(ep[5]));
    put("%n", "%03d", doy);
    put("%W", "%04d", week);
    put("%D", "%d", dow);
    // Hours 0 to 23 become the letters a to x.
    put("%H", "%c", 'a' + hour);
    put("%t", "%02d", static_cast<int>(ep[4]) / 15 * 15);
  } else {
    // Without a time, a remaining time keyword cannot be filled in. rpath has been written by
    // then, so the caller must look at the -1.
    for (const char* key : kTimeKeys) {
      if (std::strstr(rpath, key)) return -1;
    }
  }
  trace(3, "reppath : rpath=%s\n", rpath);
  return stat;
}

int reppaths(const char* path, char* rpath[], int size, int nmax, split_time_t ts, split_time_t te,
             const char* rov, const char* base) {
  trace(3, "reppaths: path =%s nmax=%d rov=%s base=%s\n", path, nmax, rov ? rov : "",
        base ? base : "");
  if (ts.time == 0 || te.time == 0 || timediff(ts, te) > 0.0) return 0;
  // The step follows the finest keyword in the path: 15 minutes, an hour or a day. Coarser
  // keywords, such as "%ha" at hourly steps, merely repeat names that are dropped below.
  double step = 86400.0;
  if (std::strstr(path, "%S") || std::strstr(path, "%M") || std::strstr(path, "%t")) {
    step = 900.0;
  } else if (std::strstr(path, "%h") || std::strstr(path, "%H")) {
    step = 3600.0;
  }
  int week = 0;
  const double tow = time2gpst(ts, &week);
  // The start is rounded down to a whole step of the GPS week, so the file already running at ts
  // is included: second 5000 with hourly steps starts at 3600.
  split_time_t time = gpst2time(week, std::floor(tow / step) * step);
  int n = 0;
  for (; timediff(time, te) <= 0.0 && n < nmax; time = timeadd(time, step)) {
    reppath(path, rpath[n], size, time, rov, base);
    // A name equal to the one before does not advance n, and the next step overwrites its slot.
    if (n == 0 || std::strcmp(rpath[n], rpath[n - 1]) != 0) ++n;
  }
  for (int i = 0; i < n; ++i) trace(3, "reppaths: rpath=%s\n", rpath[i]);
  return n;
}

// Returns 1 with the final name in uncfile, 0 when there is nothing to unpack, -1 on failure.
// "site0010.21d.Z" passes through gzip to "site0010.21d" and through crx2rnx to "site0010.21o".
// After -1 uncfile may already hold the name of a removed intermediate, so it counts only with 1.
int uncompress(const char* file, char* uncfile, int size) {
  trace(3, "uncompress: file=%s\n", file);
  if (file == nullptr || uncfile == nullptr || size <= 0) return -1;
  std::string work(file, strnlen(file, kMaxName));
  const std::size_t dot = work.rfind('.');
  if (dot == std::string::npos) return 0;
  // Every output name must fit whole: a cut name would be another file.
  const auto fits = [&](const std::string& name) {
    return name.size() < static_cast<std::size_t>(size);
  };
  int stat = 0;
  bool intermediate = false;
  const std::string ext = work.substr(dot);
  if (ext == ".z" || ext == ".Z" || ext == ".gz" || ext == ".GZ" || ext == ".zip" ||
      ext == ".ZIP") {
    const std::string out = work.substr(0, dot);
    if (!fits(out)) return -1;
    const std::string operand = as_operand(work);
    // With -c gzip writes to standard output and leaves the input file in place; run directs that
    // output to the new name.
    const char* argv[] = {"gzip", "-d", "-c", "-f", "--", operand.c_str(), nullptr};
    if (run(argv, nullptr, out.c_str()) != 0) {
      // The output file is created before gzip starts, so a failure would leave an empty or
      // partial one.
      std::remove(out.c_str());
      return -1;
    }
    std::snprintf(uncfile, size, "%s", out.c_str());
    work = out;
    // If no further stage applies, this file is the result and stays; otherwise each path through
    // the next stage deletes it, while the caller's own file is kept.
    intermediate = true;
    stat = 1;
  }
  if (ends_with(work, ".tar")) {
    const std::string out = work.substr(0, work.size() - 4);
    if (!fits(out)) {
      if (intermediate) std::remove(work.c_str());
      return -1;
    }
    const std::string operand = as_operand(work);
    // tar unpacks into the current working directory. The reported name is the archive's without
    // ".tar", whatever the members are called.
    const char* argv[] = {"tar", "-x", "-f", operand.c_str(), nullptr};
    const int result = run(argv, nullptr, nullptr);
    if (intermediate) std::remove(work.c_str());
    if (result != 0) return -1;
    std::snprintf(uncfile, size, "%s", out.c_str());
    stat = 1;
  } else if (const std::size_t d = work.rfind('.'); d != std::string::npos && work.size() - d > 3 &&
                                                    (work[d + 3] == 'd' || work[d + 3] == 'D')) {
    // The third character of the extension marks a compact RINEX file; d turns into o with its
    // case kept, so ".21D" gives ".21O".
    std::string out = work;
    out[d + 3] = work[d + 3] == 'd' ? 'o' : 'O';
    if (!fits(out)) {
      if (intermediate) std::remove(work.c_str());
      return -1;
    }
    // crx2rnx gets its data through standard input and output, so no file name is passed that it
    // could read as an option.
    const char* argv[] = {"crx2rnx", nullptr};
    const int result = run(argv, work.c_str(), out.c_str());
    if (result != 0) std::remove(out.c_str());
    if (intermediate) std::remove(work.c_str());
    if (result != 0) return -1;
    std::snprintf(uncfile, size, "%s", out.c_str());
    stat = 1;
  }
  trace(3, "uncompress: stat=%d\n", stat);
  return stat;
}

}  // namespace qz::gnss
