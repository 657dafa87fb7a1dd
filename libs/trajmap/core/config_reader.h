#pragma once

#include <map>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace Json {
class Value;
}

namespace SLAM {

using ParameterValue =
    std::variant<std::string, bool, int, double, float, std::vector<double>, std::vector<int>>;

// A number or a bool converted to T; the fallback for a string or a list.
template <typename T>
T convertNumericVariantOrDefault(const ParameterValue& value, T fallback) {
  return std::visit(
      [&]<typename Held>(const Held& held) {
        if constexpr (std::is_arithmetic_v<Held>) {
          return static_cast<T>(held);
        } else {
          return fallback;
        }
      },
      value);
}

// The parameter file, flattened into dotted keys. Filled at set-up and only read afterwards.
class ConfigReader {
 public:
  // Adds the values of a plain or scrambled JSON file. A missing or empty file only prints a line;
  // a malformed one throws std::runtime_error.
  void loadFromJSON(const std::string& path);

  bool has(const std::string& key) const { return values_.contains(key); }
  // Throws std::out_of_range for an absent key.
  ParameterValue getVariant(const std::string& key) const;

  template <typename T>
  T get(const std::string& key, T fallback) const {
    const auto found = values_.find(key);
    return found == values_.end() ? fallback
                                  : convertNumericVariantOrDefault(found->second, fallback);
  }

  void printAllParameters() const;

 private:
  void loadNode(const Json::Value& value, const std::string& prefix);

  std::map<std::string, ParameterValue> values_;
};

}  // namespace SLAM
