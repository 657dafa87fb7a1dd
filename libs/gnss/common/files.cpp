#include "libs/gnss/common/files.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "libs/gnss/common/trace.h"

namespace qz::gnss {
namespace {

constexpr std::size_t kMaxName = 1023;

// A name that a program cannot take for an option.
std::string as_operand(const std::string& name) { return name[0] == '-' ? "./" + name : name; }

// Runs the program with its arguments, no command interpreter; standard input and output go to
// the named files when given. The exit status, or -1 when it could not run.
int run(const char* const* argv, const char* input, const char* output) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (input) {
      const int fd = ::open(input, O_RDONLY | O_CLOEXEC);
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
    const char* argv[] = {"gzip", "-d", "-c", "-f", "--", operand.c_str(), nullptr};
    if (run(argv, nullptr, out.c_str()) != 0) {
      std::remove(out.c_str());
      return -1;
    }
    std::snprintf(uncfile, size, "%s", out.c_str());
    work = out;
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
    const char* argv[] = {"tar", "-x", "-f", operand.c_str(), nullptr};
    const int result = run(argv, nullptr, nullptr);
    if (intermediate) std::remove(work.c_str());
    if (result != 0) return -1;
    std::snprintf(uncfile, size, "%s", out.c_str());
    stat = 1;
  } else if (const std::size_t d = work.rfind('.'); d != std::string::npos && work.size() - d > 3 &&
                                                    (work[d + 3] == 'd' || work[d + 3] == 'D')) {
    std::string out = work;
    out[d + 3] = work[d + 3] == 'd' ? 'o' : 'O';
    if (!fits(out)) {
      if (intermediate) std::remove(work.c_str());
      return -1;
    }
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
