#pragma once

#include <json/value.h>

#include <optional>
#include <string>
#include <string_view>

namespace vlx::zk3 {

// Never throws. On failure `error` says where the text breaks, without quoting it: it may hold
// keys.
std::optional<Json::Value> parseJson(std::string_view text, std::string& error);

// Null when the value is no object or lacks the member.
const Json::Value& memberOf(const Json::Value& object, const char* name);

// Empty when the member is no string.
std::string textOf(const Json::Value& object, const char* name);

}  // namespace vlx::zk3
