/*
 * Keeps the present faults in one list per level. A fixed table gives the level of a code, and the
 * level picks the list that setting and resetting work on; reading joins the lists from level 0
 * upwards. mutex_ guards the lists, while the table is constant and is searched without it.
 */
#include "framework/error_code/error_code.h"

#include <algorithm>

#include "framework/log/log.h"

namespace qz {
namespace {

struct CodeLevel {
  device_error_code code;
  int level;
};

// The level is used directly as an index into levels_, so it must stay within 0 to 3. Codes
// without a row are ignored by set and reset.
constexpr CodeLevel g_errCodeTable[] = {
    {20000, 2}, {20001, 1}, {20002, 1}, {20003, 1}, {20004, 1}, {20005, 2}, {20006, 1}, {20007, 1},
    {20009, 1}, {20010, 1}, {21000, 0}, {21001, 0}, {21002, 2}, {21003, 1}, {21004, 2}, {21005, 2},
    {22000, 1}, {22001, 2}, {22100, 1}, {22101, 2}, {22200, 1}, {22201, 2}, {23000, 0}, {23200, 0},
    {23201, 1}, {23202, 2}, {23203, 3}, {23400, 1}, {24000, 1}, {24001, 1}, {24002, 1}, {24003, 1},
    {24004, 1}, {24005, 2}, {24006, 1}, {24007, 1}, {24008, 2}, {24009, 2}, {25000, 2}, {25001, 2},
    {25002, 2}, {26000, 0}, {26001, 0},
};

}  // namespace

std::optional<int> error_code_level_get(device_error_code code) {
  const auto* row = std::ranges::find(g_errCodeTable, code, &CodeLevel::code);
  return row == std::end(g_errCodeTable) ? std::nullopt : std::optional(row->level);
}

void ErrorCodeList::error_code_set(device_error_code code) {
  const auto level = error_code_level_get(code);
  if (!level) return;
  const std::lock_guard lock(mutex_);
  auto& codes = levels_[*level];
  // This comes before the check for space, so repeating a code in a full level logs no warning.
  // The code also keeps its first position.
  if (std::ranges::find(codes, code) != codes.end()) return;
  if (codes.size() == kCodesPerLevel) {
    QZ_LOG_WARN("error code record full, code %u is ignored now", code);
    return;
  }
  codes.push_back(code);
  QZ_LOG_INFO("#info-error_code# set error code %u", code);
}

void ErrorCodeList::error_code_reset(device_error_code code) {
  const auto level = error_code_level_get(code);
  if (!level) return;
  const std::lock_guard lock(mutex_);
  if (std::erase(levels_[*level], code) > 0) {
    QZ_LOG_INFO("#info-error_code# reset error code %u", code);
  }
}

std::vector<device_error_code> ErrorCodeList::error_code_get_high(std::size_t limit) const {
  const std::lock_guard lock(mutex_);
  std::vector<device_error_code> codes;
  for (const auto& level : levels_) codes.insert(codes.end(), level.begin(), level.end());
  // Cutting the end of the joined list drops the least grave codes first. Without min, a limit
  // above the number of codes would pad the result with zeros.
  codes.resize(std::min(codes.size(), limit));
  return codes;
}

}  // namespace qz
