#pragma once

// The command sets of the factory-test command channel: "pb" for the production board and "ts" for
// the test station, each with a table of set and one of get commands.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/hal/security/security.h"
#include "services/qz_core/ftest/ft_fun.h"
#include "services/qz_core/ftest/ft_slam.h"

namespace qz::ftest {

inline constexpr const char* kFactorySettingsPath = "/data/app/conf/qz_core.json";

// What production provisions for the factory test (docs/factory_test.md).
struct FactorySettings {
  std::string battery_part_number;
  RootPasswordSettings root_password;
  std::string file_channel_secret;  // empty: no file-channel client is ever authenticated

  static FactorySettings load(const std::filesystem::path& path = kFactorySettingsPath);
};

struct CommandContext {
  SlamLink& slam;
  const FactorySettings& settings;
};

struct CommandTables {
  std::vector<ft_cmd_entry> pb_set, pb_get, ts_set, ts_get;
};

CommandTables make_command_tables(CommandContext context);

// Shared by the command sets.
namespace answer {

int ok(ft_frame_stream& out, std::string_view request, std::optional<std::string_view> data = {});
int error(ft_frame_stream& out, std::string_view request, FtReturnCode code,
          std::optional<std::string_view> data = {});

}  // namespace answer

// Marks the request, sends it and waits for its answer; false at the time-out, after which the
// mark stays set.
bool request_and_wait(SlamLink& slam, AckType type, std::chrono::milliseconds timeout,
                      const std::function<void()>& send);

// The handler, but "error,unknown" outside factory mode.
FtHandler in_factory_mode(SlamLink& slam, FtHandler handler);

std::vector<ft_cmd_entry> pb_set_table(CommandContext context);
std::vector<ft_cmd_entry> pb_get_table(CommandContext context);
std::vector<ft_cmd_entry> ts_set_table(CommandContext context);
std::vector<ft_cmd_entry> ts_get_table(CommandContext context);

// The text of the build's date, "Jun 30 2026", as eight digits "20260630"; nothing for an unknown
// month.
std::optional<std::string> build_date_digits(std::string_view date);

// Whether a folder name from the station is one path component of at most 100 characters.
bool is_station_folder_name(std::string_view name);

}  // namespace qz::ftest
