#pragma once

// The project folders on the card. Names come from outside: one that is
// not a single path component is no project's.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "framework/util/result.h"

namespace qz::ux {

// The other services' records hold the paths of a project whose name is no longer than this.
inline constexpr std::size_t kMaxProjectNameBytes = 66;

bool is_valid_new_project_name(std::string_view name);

std::filesystem::path project_path(std::string_view name);

// Whether both names lead to one folder on a card, whose file system ignores case.
bool is_same_project(std::string_view name, std::string_view other);

std::uint32_t project_total_num_get();
bool project_exist(std::string_view name);
// Whether the folder holds a file at that path, which must lead nowhere outside it.
bool project_holds_file(std::string_view name, std::string_view path_in_project);

// The disk usage in bytes, rounded up to whole KiB; 0 for a missing project.
std::uint64_t project_file_size(std::string_view name);

// kOk when the folder is gone afterwards, also when there was none. Takes a second.
Result project_remove(std::string_view name);

}  // namespace qz::ux
