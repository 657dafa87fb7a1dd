#pragma once

// Keeps the two internal partitions from filling up. A partition that is not mounted is left alone.

#include <string_view>

namespace qz::ux {

// Once the used share of /log reaches `high`, deletes the oldest log of every family, round after
// round, until it is down to `low`. A family keeps its last file.
void log_partition_size_check(float high = 0.8f, float low = 0.65f);

// When /userdata runs short, deletes the oldest SLAM working folder but the running project's.
void check_internal_storage(std::string_view running_project);

}  // namespace qz::ux
