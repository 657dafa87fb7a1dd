#include "services/qz_ux/storage/log_archive.h"

#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "framework/log/log.h"
#include "framework/util/process.h"
#include "framework/util/text.h"
#include "services/qz_ux/storage/folder.h"

namespace qz::ux {
namespace {

namespace fs = std::filesystem;
namespace chrono = std::chrono;

constexpr const char* kZipTool = "/data/sbin/zip";

std::optional<chrono::sys_days> parse_date(std::string_view text) {
  const auto number = text.size() == 8 ? parse_number<unsigned>(text) : std::nullopt;
  if (number) {
    const auto date = chrono::year(*number / 10000) / chrono::month(*number / 100 % 100) /
                      chrono::day(*number % 100);
    if (date.ok()) return date;
  }
  QZ_LOG_ERROR("date string format error:%s", std::string(text).c_str());
  return std::nullopt;
}

std::string date_text(chrono::year_month_day date) {
  return format("%04d%02u%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
}

void collect_logs_of(const std::string& date, const fs::path& folder, std::vector<fs::path>& logs) {
  const std::string pattern = "*_" + date + "*.log*";
  for (const fs::path& file : files_in(folder)) {
    if (::fnmatch(pattern.c_str(), file.filename().c_str(), 0) == 0) logs.push_back(file);
  }
  for (const fs::path& below : folders_in(folder)) collect_logs_of(date, below, logs);
}

std::vector<fs::path> newest_logs_in(const fs::path& folder) {
  const auto index_of = [](const fs::path& file) {
    return log_zip_get_index(file.filename().native()).value_or(0);
  };
  std::vector<fs::path> files = files_in(folder);
  unsigned newest = 0;
  for (const fs::path& file : files) newest = std::max(newest, index_of(file));
  if (newest == 0) QZ_LOG_DEBUG("find maxIndex error");
  std::erase_if(files,
                [&](const fs::path& file) { return newest == 0 || index_of(file) != newest; });
  return files;
}

}  // namespace

std::optional<unsigned> log_zip_get_index(std::string_view file_name) {
  const auto words = split(file_name, '_');
  const auto is_lower = [](char c) { return c >= 'a' && c <= 'z'; };
  if (words.size() < 4 || words[0] != "qz" || words[1].empty() ||
      !std::ranges::all_of(words[1], is_lower)) {
    return std::nullopt;
  }
  return parse_number<unsigned>(words[2]);
}

std::optional<fs::path> LogArchiver::log_zip_get_date_logs(std::string_view date,
                                                           const fs::path& folder) const {
  if (!parse_date(date)) return std::nullopt;
  return pack_dates({std::string(date)}, folder);
}

std::optional<fs::path> LogArchiver::log_zip_get_date_logs_ex(std::string_view date,
                                                              const fs::path& folder) const {
  const auto day = parse_date(date);
  if (!day) return std::nullopt;
  const std::string before = date_text(*day - chrono::days(1));
  const std::string after = date_text(*day + chrono::days(1));
  QZ_LOG_INFO("datePrev:%s", before.c_str());
  QZ_LOG_INFO("dateNext:%s", after.c_str());
  return pack_dates({std::string(date), before, after}, folder);
}

// The first date names the archive.
std::optional<fs::path> LogArchiver::pack_dates(const std::vector<std::string>& dates,
                                                const fs::path& folder) const {
  std::vector<fs::path> logs;
  for (const std::string& date : dates) collect_logs_of(date, kLogFolder, logs);
  const fs::path archive = folder / ("log_" + dates.front() + ".zip");
  return zip(archive, logs, Paths::kKeep) ? std::optional(archive) : std::nullopt;
}

Result LogArchiver::log_zip_get_last_logs(const fs::path& archive) const {
  QZ_LOG_INFO("zipFileName:%s", archive.c_str());
  ::unlink(archive.c_str());
  std::vector<fs::path> logs;
  for (const fs::path& family : folders_in(kLogFolder)) {
    std::ranges::copy(newest_logs_in(family), std::back_inserter(logs));
  }
  return zip(archive, logs, Paths::kDrop) ? kOk : kErrFailed;
}

bool LogArchiver::zip(const fs::path& archive, const std::vector<fs::path>& files,
                      Paths paths) const {
  if (password_.empty()) QZ_LOG_ERROR("no password is set for log archives");
  if (password_.empty() || files.empty()) return false;
  std::vector<std::string> command = {kZipTool, "-q", "-nw", "-P", password_};
  if (paths == Paths::kDrop) command.push_back("-j");
  command.push_back(archive);
  command.insert(command.end(), files.begin(), files.end());
  QZ_LOG_DEBUG("cmd:%s %s (%zu files)", kZipTool, archive.c_str(), files.size());
  return run_program(command).ok() && entry_exists(archive);
}

}  // namespace qz::ux
