#pragma once

// JSON configuration files. Comments are allowed when reading; keys are dotted paths. Several
// processes may hold the same file, and several threads may share a handle.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/util/result.h"

namespace qz {

inline constexpr const char* kCurrentConfigPath = "/userconfig/current_config.json";

// One section of a file, as it was at cfg_json_init or the last cfg_json_sync. A handle that is
// not open holds no keys.
struct cfg_json_handle {
  cfg_json_handle();
  ~cfg_json_handle();

  struct State;
  const std::unique_ptr<State> state;
};

// Selects the object at the dotted key; an empty key selects the whole file. kErrFailed when the
// file is missing, does not parse or has no object there.
Result cfg_json_init(cfg_json_handle& handle, const std::filesystem::path& path,
                     std::string_view section);

// The same from a text, for files that are not stored as plain JSON. Such a handle cannot be
// synced.
Result cfg_json_init_text(cfg_json_handle& handle, std::string_view text, std::string_view section);

void cfg_json_deinit(cfg_json_handle& handle);

// Nothing when the key is absent or holds another type.
std::optional<double> cfg_json_find_number(const cfg_json_handle& handle, std::string_view key);
std::optional<std::string> cfg_json_get_string(const cfg_json_handle& handle, std::string_view key);

// 0 when absent.
double cfg_json_get_number(const cfg_json_handle& handle, std::string_view key);
double cfg_json_array_get_number(const cfg_json_handle& handle, std::string_view key,
                                 std::size_t index);

// Truncated towards zero and reduced to the type's low bits; 0 when absent or beyond 64 bits.
template <typename Integer>
Integer cfg_json_get_integer(const cfg_json_handle& handle, std::string_view key) {
  const double value = cfg_json_get_number(handle, key);
  return value > -0x1p63 && value < 0x1p63 ? static_cast<Integer>(static_cast<long long>(value))
                                           : 0;
}

// In memory only. A new key, with the objects that lead to it, goes after the existing ones.
Result cfg_json_set_number(cfg_json_handle& handle, std::string_view key, double value);
Result cfg_json_set_string(cfg_json_handle& handle, std::string_view key, std::string_view value);
Result cfg_json_set_empty_array(cfg_json_handle& handle, std::string_view key);

// Appends an object of texts to an array. kErrFailed when there is no array at the key.
using CfgJsonMembers = std::initializer_list<std::pair<std::string_view, std::string_view>>;
Result cfg_json_array_append(cfg_json_handle& handle, std::string_view key, CfgJsonMembers members);

// Under the lock file <path>.access: reads the file again, applies what was set through this handle
// and replaces the file. What other handles have stored meanwhile is kept.
Result cfg_json_sync(cfg_json_handle& handle);

}  // namespace qz
