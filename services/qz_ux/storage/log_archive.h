#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/util/result.h"

namespace qz::ux {

inline constexpr const char* kLogFolder = "/log";

// The rotation index in a name like qz_nav_12_20250301.log.
std::optional<unsigned> log_zip_get_index(std::string_view file_name);

// Packs the services' logs into password-protected zip archives, on the calling thread.
class LogArchiver {
 public:
  explicit LogArchiver(std::string password) : password_(std::move(password)) {}

  // The logs of one date, which is eight digits, as `folder`/log_<date>.zip. Nothing when there are
  // none or the archive could not be written.
  std::optional<std::filesystem::path> log_zip_get_date_logs(
      std::string_view date, const std::filesystem::path& folder) const;

  // The same with the day before and the day after.
  std::optional<std::filesystem::path> log_zip_get_date_logs_ex(
      std::string_view date, const std::filesystem::path& folder) const;

  // The newest file of every log family, without their folders.
  Result log_zip_get_last_logs(const std::filesystem::path& archive) const;

 private:
  enum class Paths { kKeep, kDrop };

  std::optional<std::filesystem::path> pack_dates(const std::vector<std::string>& dates,
                                                  const std::filesystem::path& folder) const;
  bool zip(const std::filesystem::path& archive, const std::vector<std::filesystem::path>& files,
           Paths paths) const;

  const std::string password_;
};

}  // namespace qz::ux
