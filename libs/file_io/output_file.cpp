#include "libs/file_io/output_file.h"

#include <unistd.h>

#include <utility>

namespace file_io {

OutputFile::OutputFile(const std::filesystem::path& path, Mode mode)
    : file_(std::fopen(path.c_str(), mode == Mode::kAppend ? "ae" : "we")), good_(is_open()) {}

void OutputFile::write(std::span<const char> bytes) {
  if (bytes.empty()) return;
  good_ = good_ && std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) == bytes.size();
}

void OutputFile::rewind() { good_ = good_ && std::fseek(file_.get(), 0, SEEK_SET) == 0; }

bool OutputFile::close() {
  const bool stored = std::exchange(good_, false) && std::fflush(file_.get()) == 0 &&
                      ::fsync(::fileno(file_.get())) == 0;
  return is_open() && std::fclose(file_.release()) == 0 && stored;
}

bool write_file(const std::filesystem::path& path, std::string_view bytes, OutputFile::Mode mode) {
  OutputFile file(path, mode);
  file.write(bytes);
  return file.close();
}

bool replace_file(const std::filesystem::path& path, std::string_view bytes) {
  const std::string temporary = path.string() + ".tmp";
  if (write_file(temporary, bytes) && std::rename(temporary.c_str(), path.c_str()) == 0) {
    return true;
  }
  std::remove(temporary.c_str());
  return false;
}

}  // namespace file_io
