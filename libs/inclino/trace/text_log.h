#pragma once

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace qz::inclino {

// A diagnostic text file. While it is not open, what is printed to it is dropped.
class TextLog {
 public:
  // Closes the earlier file. `mode` is that of fopen.
  bool open(const char* path, const char* mode = "we");
  void close() { file_.reset(); }
  bool is_open() const { return file_ != nullptr; }

  [[gnu::format(printf, 2, 3)]] void print(const char* format, ...);
  [[gnu::format(printf, 2, 0)]] void vprint(const char* format, std::va_list arguments);
  void flush();

 private:
  struct Close {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  std::unique_ptr<std::FILE, Close> file_;
};

}  // namespace qz::inclino
