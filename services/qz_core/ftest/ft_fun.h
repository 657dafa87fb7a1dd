#pragma once

// What the command handlers share: the command tables, waiting for another thread's answer, and
// the operations on the device's folders.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "services/qz_core/ftest/ft_protocol.h"

namespace qz::ftest {

// A handler gets the whole request text, the parameter text and an empty answer to fill with
// ft_make_response_frame. It returns 0 when the answer is to be sent, -1 when it could not be
// built.
using FtHandler =
    std::function<int(std::string_view request, std::string_view param, ft_frame_stream& out)>;

struct ft_cmd_entry {
  std::string name;
  FtHandler handler;
};

// The handler of the first row whose name equals `name` over at most 32 characters; null (logged)
// when there is none.
const FtHandler* cmd_api_match(std::string_view name, std::span<const ft_cmd_entry> table);

// Wait until the byte becomes 0, or non-zero. 0 when it did, -1 at the time-out. The byte is
// tested at once and then every 10 ms; it is read with acquire order.
int wait_flag_clear(const std::atomic<std::uint8_t>& flag, std::chrono::milliseconds timeout);
int wait_flag_set(const std::atomic<std::uint8_t>& flag, std::chrono::milliseconds timeout);

bool folder_exists(const std::filesystem::path& path);

// Removes the tree without a shell. False for a path of 250 characters or more, or a failure.
bool delete_folder(const std::filesystem::path& path);

// 1 to 12 for "Jan" to "Dec", else 0. Case-sensitive.
int get_month_number_from_str(std::string_view text);

// The configuration and log folders as the SFTP account sees them: bind mounts under /home/sftp,
// offered in factory mode and withdrawn outside it. Thread-safe.
class SftpView {
 public:
  // lock true withdraws, false offers. A state already in force is left alone. Withdrawing
  // detaches each mount and removes only its then empty mount point, so a mount that stays
  // leaves the real folder untouched; the view counts as locked only when every step worked.
  void sftp_dir_lock(bool lock);
  bool locked() const;

 private:
  mutable std::mutex mutex_;
  bool locked_ = true;
};

// Recreates the configuration partition and empties /userconfig. Nothing is formatted while
// /config is still mounted. False when a step failed.
bool delete_config_file();

}  // namespace qz::ftest
