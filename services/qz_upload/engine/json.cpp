#include "services/qz_upload/engine/json.h"

#include <json/reader.h>

#include <memory>

namespace vlx::zk3 {

std::optional<Json::Value> parseJson(std::string_view text, std::string& error) {
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  try {
    Json::Value root;
    if (reader->parse(text.data(), text.data() + text.size(), &root, &error)) return root;
    error = error.substr(0, error.find('\n'));
  } catch (const Json::Exception& too_deep) {
    error = too_deep.what();
  }
  return std::nullopt;
}

const Json::Value& memberOf(const Json::Value& object, const char* name) {
  return object.isObject() ? object[name] : Json::Value::nullSingleton();
}

std::string textOf(const Json::Value& object, const char* name) {
  const Json::Value& member = memberOf(object, name);
  return member.isString() ? member.asString() : "";
}

}  // namespace vlx::zk3
