#pragma once

// The console's commands, who may see them, and the state they share.

#include <optional>
#include <span>
#include <string>

#include "framework/bus/name_client.h"
#include "framework/util/sys_info.h"
#include "tools/qz_cli/engine.h"

namespace qz::cli {

// 0: nobody, 1: guest, 2: root.
std::optional<std::string> qzPlatformGetUserName();
int qzPlatformGetUserTypeByName(const char* name);
int qzPlatformGetUserType();

struct Console {
  bool exit = false;
  NameProxy proxy;
};
Console& console();

// Binds "gnss angle get" and "gnss angle set" where the user may see them.
void bind_product_commands(QzPlatformCli* cli);

// Sends a router command to port 0 of the application and copies its reply into the buffer, which
// keeps its contents when there is none. False, and "WARN: REQUEST ERROR", when the service cannot
// be reached or the exchange fails.
bool requestRemote(int app_id, ByteView record, std::span<std::uint8_t> reply);

// The text of "sys info get".
std::string sys_info_text(const SysInfo& info);

// Runs /data/sbin/logpack.sh with the four values as its arguments; 0 or -1.
int qz_platform_log_pack(const std::string& log_path, std::string destination,
                         const std::string& start, const std::string& end);

// The trace-memory commands, bound when the memory is mapped.
void Platform_Pnt_Config_Get(QzPlatformCli* cli, int argc, char** argv);
void Platform_Pnt_Config_Set(QzPlatformCli* cli, int argc, char** argv);
void Platform_Pnt_Mem_Query(QzPlatformCli* cli, int argc, char** argv);
void Platform_Pnt_Mem_Read(QzPlatformCli* cli, int argc, char** argv);
void Platform_Pnt_Mem_Write(QzPlatformCli* cli, int argc, char** argv);
void Platform_Pnt_Mem_Return(QzPlatformCli* cli, int argc, char** argv);

}  // namespace qz::cli
