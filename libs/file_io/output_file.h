#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

namespace file_io {

// A buffered file whose failures, that of the open included, are all reported by close().
class OutputFile {
 public:
  enum class Mode { kTruncate, kAppend };

  explicit OutputFile(const std::filesystem::path& path, Mode mode = Mode::kTruncate);

  bool is_open() const { return file_ != nullptr; }
  void write(std::span<const char> bytes);
  void rewind();
  // True when every byte has reached the disk.
  [[nodiscard]] bool close();

 private:
  struct Close {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  std::unique_ptr<std::FILE, Close> file_;
  bool good_;
};

[[nodiscard]] bool write_file(const std::filesystem::path& path, std::string_view bytes,
                              OutputFile::Mode mode = OutputFile::Mode::kTruncate);

// Writes a temporary file and renames it, so that the path never holds part of the bytes.
[[nodiscard]] bool replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace file_io
