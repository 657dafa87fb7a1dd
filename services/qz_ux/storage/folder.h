#pragma once

// Looking into folders without exceptions. Links are never followed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace qz::ux {

// The entries of that type, or of any, sorted by name. Nothing when the folder cannot be opened.
std::optional<std::vector<std::filesystem::path>> list_folder(
    const std::filesystem::path& folder, std::optional<std::filesystem::file_type> type = {});

// Empty when the folder cannot be opened.
std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder);
std::vector<std::filesystem::path> folders_in(const std::filesystem::path& folder);

bool entry_exists(const std::filesystem::path& path);

// Deletes a file, or a folder with all in it. True when nothing is left.
bool remove_entry(const std::filesystem::path& path);

// The space allocated to the whole tree, as du counts it.
std::uint64_t disk_usage_bytes(const std::filesystem::path& path);

}  // namespace qz::ux
