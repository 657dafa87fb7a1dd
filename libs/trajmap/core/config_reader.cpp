#include "libs/trajmap/core/config_reader.h"

#include <json/json.h>

#include <charconv>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "libs/trajmap/core/file_lookup.h"
#include "libs/trajmap/core/scramble.h"

namespace SLAM {
namespace {

constexpr std::string_view kScrambledHeader = "ENC_XOR_HEX_V1\n";

Json::Value parseJsonFromString(const std::string& text, const std::string& sourceName) {
  std::istringstream stream(text);
  Json::Value root;
  std::string errors;
  if (!Json::parseFromStream(Json::CharReaderBuilder(), stream, &root, &errors)) {
    throw std::runtime_error("Failed to parse JSON content from " + sourceName + ": " + errors);
  }
  return root;
}

std::string unscramble(std::string_view hex) {
  hex = hex.substr(0, hex.find_last_not_of(" \t\n\r\v\f") + 1);
  if (hex.size() % 2 != 0) throw std::runtime_error("Encrypted payload hex length is invalid");
  std::string bytes;
  for (const char* pair = hex.data(); pair != hex.data() + hex.size(); pair += 2) {
    unsigned char byte = 0;
    if (std::from_chars(pair, pair + 2, byte, 16).ptr != pair + 2) {
      throw std::runtime_error("Encrypted payload contains non-hex character");
    }
    bytes.push_back(static_cast<char>(byte));
  }
  const std::string key = parameterFileKey();
  if (key.empty()) throw std::runtime_error("Encryption key is empty");
  xorEncryptDecrypt(bytes, key);
  return bytes;
}

std::string textOf(const Json::Value& value) {
  return Json::writeString(Json::StreamWriterBuilder(), value);
}

template <typename T>
std::vector<T> listOf(const Json::Value& array) {
  std::vector<T> list;
  for (const Json::Value& element : array) list.push_back(element.as<T>());
  return list;
}

ParameterValue fromArray(const Json::Value& array) {
  try {
    if (array[0].isDouble()) return listOf<double>(array);
    return listOf<int>(array);
  } catch (const Json::Exception&) {
    std::string text;
    for (const Json::Value& element : array) text += (text.empty() ? "" : ",") + textOf(element);
    return "[" + text + "]";
  }
}

ParameterValue fromString(const std::string& text) {
  if (text == "true" || text == "True") return true;
  if (text == "false" || text == "False") return false;
  try {
    if (text.find('.') != std::string::npos) return std::stod(text);
    return std::stoi(text);
  } catch (const std::logic_error&) {
    return text;
  }
}

ParameterValue fromLeaf(const Json::Value& value, const std::string& key) {
  if (value.isArray()) return fromArray(value);
  if (value.isInt()) {
    const int number = value.asInt();
    const bool isSwitch = key.find("enabled") != std::string::npos && (number == 0 || number == 1);
    return isSwitch ? ParameterValue(number == 1) : ParameterValue(number);
  }
  if (value.isDouble()) return value.asDouble();
  if (value.isString()) return fromString(value.asString());
  if (value.isBool()) return value.asBool();
  return textOf(value);
}

struct PrintVisitor {
  void operator()(const std::string& text) const { std::cout << '"' << text << '"'; }
  void operator()(bool flag) const { std::cout << (flag ? "true" : "false"); }
  template <typename Number>
  void operator()(const Number& number) const {
    std::cout << number;
  }
  template <typename Number>
  void operator()(const std::vector<Number>& list) const {
    std::cout << '[';
    for (std::size_t i = 0; i < list.size(); ++i) std::cout << (i > 0 ? ", " : "") << list[i];
    std::cout << ']';
  }
};

}  // namespace

void ConfigReader::loadFromJSON(const std::string& path) {
  try {
    std::string text = readWholeFile(path);
    if (text.empty()) {
      std::cout << "Failed to open JSON file: " << path;
      return;
    }
    if (text.starts_with(kScrambledHeader)) text = unscramble(text.substr(kScrambledHeader.size()));
    loadNode(parseJsonFromString(text, path), "");
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string("Failed to load JSON file: ") + error.what());
  }
}

void ConfigReader::loadNode(const Json::Value& value, const std::string& prefix) {
  if (!value.isObject()) {
    values_[prefix] = fromLeaf(value, prefix);
    return;
  }
  for (const std::string& name : value.getMemberNames()) {
    loadNode(value[name], prefix.empty() ? name : prefix + "." + name);
  }
}

ParameterValue ConfigReader::getVariant(const std::string& key) const {
  if (!has(key)) throw std::out_of_range("Parameter '" + key + "' not found");
  return values_.at(key);
}

void ConfigReader::printAllParameters() const {
  std::cout << "=== Parameter Server Contents ===" << std::endl;
  if (values_.empty()) {
    std::cout << "No parameters stored." << std::endl;
    return;
  }
  for (const auto& [key, value] : values_) {
    std::cout << key << " = ";
    std::visit(PrintVisitor(), value);
    std::cout << std::endl;
  }
  std::cout << "=== End of Parameters ===" << std::endl;
}

}  // namespace SLAM
