#include "framework/log/numbered_file_sink.h"

#include <cstdio>
#include <ctime>

namespace qz {
namespace {

namespace fs = std::filesystem;

std::string local_date(spdlog::log_clock::time_point time) {
  const std::time_t seconds = spdlog::log_clock::to_time_t(time);
  std::tm fields{};
  localtime_r(&seconds, &fields);
  char text[16];
  return {text, std::strftime(text, sizeof text, "%Y%m%d", &fields)};
}

std::map<unsigned, fs::path> files_by_number(const fs::path& folder) {
  std::map<unsigned, fs::path> files;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; entry != end; entry.increment(error)) {
    unsigned number = 0;
    if (std::sscanf(entry->path().filename().c_str(), "qz_%*[a-z]_%u_", &number) == 1) {
      files[number] = entry->path();
    }
  }
  return files;
}

}  // namespace

NumberedFileSink::NumberedFileSink(std::string category, LogSettings settings)
    : category_(std::move(category)), settings_(std::move(settings)) {}

void NumberedFileSink::sink_it_(const spdlog::details::log_msg& message) {
  const std::string date = local_date(message.time);
  if (!file_ || date != date_ || size_ >= settings_.max_file_bytes) open_file(date);

  spdlog::memory_buf_t line;
  formatter_->format(message, line);
  file_.write(line.data(), static_cast<std::streamsize>(line.size())).flush();
  size_ += line.size();
}

void NumberedFileSink::open_file(const std::string& date) {
  const fs::path folder = settings_.folder / category_;
  const auto path_of = [&](unsigned number) {
    return folder / (category_ + '_' + std::to_string(number) + '_' + date + ".log");
  };
  std::error_code error;
  fs::create_directories(folder, error);

  auto files = files_by_number(folder);
  unsigned number = files.empty() ? 0 : files.rbegin()->first;
  size_ = fs::file_size(path_of(number), error);
  if (error || size_ >= settings_.max_file_bytes) {
    ++number;
    size_ = 0;
  }
  files[number] = path_of(number);
  for (; files.size() > settings_.max_files; files.erase(files.begin())) {
    fs::remove(files.begin()->second, error);
  }

  file_ = std::ofstream(path_of(number), std::ios::app);
  date_ = date;
}

}  // namespace qz
