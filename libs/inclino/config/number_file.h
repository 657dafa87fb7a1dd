#pragma once

#include <initializer_list>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <utility>

namespace qz::inclino {

// A JSON file of numbers under dotted keys ("imu.gxstaticbias"), held in memory.
class NumberFile {
 public:
  explicit NumberFile(const char* path);
  ~NumberFile();

  // False when the file is missing or is not a JSON object; nothing is held then.
  bool load();
  // Holds an empty object, without writing it.
  void create();
  [[nodiscard]] bool save() const;

  // 0 when there is no such number.
  double get(std::string_view key) const;
  int get_int(std::string_view key) const;
  // Changes a number in memory only.
  bool put(std::string_view key, double value);
  // Changes the numbers and saves the file. On failure neither the file nor memory changes.
  [[nodiscard]] bool set(std::initializer_list<std::pair<std::string_view, double>> values);

 private:
  const char* path_;
  std::unique_ptr<nlohmann::ordered_json> root_;
};

}  // namespace qz::inclino
