/*
 * Keeps a JSON tree in memory and reaches its numbers by dotted keys, one level per name. load()
 * or create() must come first: without a tree, reads give 0 and changes are refused. put() changes
 * memory alone, while set() applies several values, saves, and restores the old tree if a step
 * fails.
 */
#include "libs/inclino/config/number_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "libs/file_io/output_file.h"

namespace qz::inclino {
namespace {

using Json = nlohmann::ordered_json;

// Takes the first level off the key.
std::string next_name(std::string_view& key) {
  const std::string name(key.substr(0, key.find('.')));
  // The min covers the last level, which has no dot: "imu.gx" loses 4 characters, then "gx" loses
  // 2, not 3.
  key.remove_prefix(std::min(name.size() + 1, key.size()));
  return name;
}

}  // namespace

NumberFile::NumberFile(const char* path) : path_(path) {}

// Defined here because the header only forward-declares the JSON type, which unique_ptr needs
// complete to delete it.
NumberFile::~NumberFile() = default;

bool NumberFile::load() {
  std::ifstream file(path_);
  // With exceptions off, bad input parses to a discarded value, which is not an object and is
  // dropped below.
  root_ = std::make_unique<Json>(Json::parse(file, nullptr, false));
  if (!root_->is_object()) root_.reset();
  return root_ != nullptr;
}

void NumberFile::create() { root_ = std::make_unique<Json>(Json::object()); }

bool NumberFile::save() const { return root_ && file_io::replace_file(path_, root_->dump(4)); }

double NumberFile::get(std::string_view key) const {
  const Json* node = root_.get();
  while (node && !key.empty()) {
    // find() on a value that is not an object gives end(), so a key that leads through a number
    // reads as 0.
    const auto member = node->find(next_name(key));
    node = member == node->end() ? nullptr : &*member;
  }
  return node && node->is_number() ? node->get<double>() : 0;
}

int NumberFile::get_int(std::string_view key) const {
  // Clamped first, because converting a double outside the range of int is undefined.
  return static_cast<int>(std::clamp<double>(get(key), INT_MIN, INT_MAX));
}

bool NumberFile::put(std::string_view key, double value) {
  // JSON has no way to write NaN or infinity.
  if (!root_ || !std::isfinite(value)) return false;
  Json* node = root_.get();
  while (!key.empty()) {
    // A new member starts as null and becomes an object here; a number in the way is replaced.
    if (!node->is_object()) *node = Json::object();
    node = &(*node)[next_name(key)];
  }
  // Whole numbers are stored as integers, so 1 is written as 1 and not 1.0.
  const bool whole = value == std::trunc(value) && std::abs(value) <= INT_MAX;
  *node = whole ? Json(static_cast<int>(value)) : Json(value);
  return true;
}

bool NumberFile::set(std::initializer_list<std::pair<std::string_view, double>> values) {
  if (!root_) return false;
  Json before = *root_;
  const auto put_one = [this](const auto& entry) { return put(entry.first, entry.second); };
  // all_of stops at the first refused value; the copy then undoes those already put.
  if (std::ranges::all_of(values, put_one) && save()) return true;
  *root_ = std::move(before);
  return false;
}

}  // namespace qz::inclino
