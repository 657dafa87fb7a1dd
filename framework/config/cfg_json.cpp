/*
 * Keeps one parsed JSON file per handle and finds values by dotted keys below the handle's
 * section. Getters search root; setters write to root and also note the value in changes.
 * cfg_json_sync reads the file again under a lock, replays changes onto it and replaces the file,
 * so of other processes' work it overwrites only what was set here. State's mutex guards all its
 * fields, and a successful init must come before setting or syncing.
 */
#include "framework/config/cfg_json.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>

#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/text.h"

namespace qz {
namespace {

using Json = nlohmann::ordered_json;

// With exceptions off, a syntax error gives a discarded value. That is neither an object nor null,
// so the is_object checks of the callers catch it.
Json parse(std::string_view text) {
  return Json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
}

const Json* find(const Json& root, std::string_view dotted_key) {
  const Json* node = &root;
  if (dotted_key.empty()) return node;
  for (const std::string_view name : split(dotted_key, '.')) {
    // On a value that is not an object, find returns end(). A path that leads through a text or
    // number is therefore simply not found, without an exception.
    const auto member = node->find(std::string(name));
    if (member == node->end()) return nullptr;
    node = &*member;
  }
  return node;
}

// False when the way leads through something that is no object.
bool assign(Json& root, std::string_view dotted_key, const Json& value) {
  // operator[] turns null into an object and adds a missing member as null, which is how new paths
  // grow: "nav.m.n" on {"nav":{}} first makes m, then n inside it. Below a new member everything
  // is null, so a failure can only come before the first addition and leaves root unchanged.
  Json* node = &root;
  for (const std::string_view name : split(dotted_key, '.')) {
    // This check must come first, because operator[] with a name throws on texts, numbers and
    // arrays.
    if (!node->is_object() && !node->is_null()) return false;
    node = &(*node)[std::string(name)];
  }
  *node = value;
  return true;
}

}  // namespace

struct cfg_json_handle::State {
  std::mutex mutex;
  std::filesystem::path path;
  std::string prefix;  // the section's key and a dot, or empty
  Json root;           // null while the handle is not open
  Json changes;        // by full dotted key, since the last sync

  const Json* lookup(std::string_view key) const { return find(root, prefix + std::string(key)); }

  Result open(const std::filesystem::path& file, std::string_view text, std::string_view section) {
    Json parsed = parse(text);
    // selected points into parsed, so found has to be worked out before parsed is moved into root.
    const Json* selected = find(parsed, section);
    const bool found = selected && selected->is_object();

    const std::lock_guard lock(mutex);
    path = file;
    prefix = section.empty() ? "" : std::string(section) + '.';
    // A failed open also drops what the handle held before; the null root then marks it as not
    // open.
    root = found ? std::move(parsed) : Json();
    changes = Json::object();
    return found ? kOk : kErrFailed;
  }

  Result set(std::string_view key, const Json& value) {
    const std::lock_guard lock(mutex);
    if (root.is_null() || key.empty()) return kErrBadArgument;
    const std::string full_key = prefix + std::string(key);
    if (!assign(root, full_key, value)) return kErrFailed;
    // The full key is one flat member name here: in section "nav", setting "m.n" to 3 gives
    // {"nav.m.n": 3}. Setting a key again overwrites its entry, so sync replays only the last
    // value.
    changes[full_key] = value;
    return kOk;
  }
};

cfg_json_handle::cfg_json_handle() : state(std::make_unique<State>()) {}
cfg_json_handle::~cfg_json_handle() = default;

// Reading needs no lock, because writers replace the file in one step.
Result cfg_json_init(cfg_json_handle& handle, const std::filesystem::path& path,
                     std::string_view section) {
  const Result result = handle.state->open(path, read_file(path).value_or(""), section);
  if (result != kOk) {
    QZ_LOG_WARN("cannot read section \"%s\" of %s", std::string(section).c_str(), path.c_str());
  }
  return result;
}

Result cfg_json_init_text(cfg_json_handle& handle, std::string_view text,
                          std::string_view section) {
  return handle.state->open({}, text, section);
}

void cfg_json_deinit(cfg_json_handle& handle) { handle.state->open({}, "", ""); }

std::optional<double> cfg_json_find_number(const cfg_json_handle& handle, std::string_view key) {
  const std::lock_guard lock(handle.state->mutex);
  const Json* value = handle.state->lookup(key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::optional<std::string> cfg_json_get_string(const cfg_json_handle& handle,
                                               std::string_view key) {
  const std::lock_guard lock(handle.state->mutex);
  const Json* value = handle.state->lookup(key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

double cfg_json_get_number(const cfg_json_handle& handle, std::string_view key) {
  return cfg_json_find_number(handle, key).value_or(0);
}

double cfg_json_array_get_number(const cfg_json_handle& handle, std::string_view key,
                                 std::size_t index) {
  const std::lock_guard lock(handle.state->mutex);
  const Json* array = handle.state->lookup(key);
  if (!array || !array->is_array()) {
    QZ_LOG_ERROR("cfg array get number not find key: %s, file: %s", std::string(key).c_str(),
                 handle.state->path.c_str());
    return 0;
  }
  // Indexing a const array past its end is undefined, so the size is compared first.
  return index < array->size() && (*array)[index].is_number() ? (*array)[index].get<double>() : 0;
}

Result cfg_json_set_number(cfg_json_handle& handle, std::string_view key, double value) {
  constexpr double kLargestExactInteger = 0x1p53;
  // JSON has no notation for infinity or NaN.
  if (!std::isfinite(value)) return kErrBadArgument;
  // Up to 2^53 a double holds every whole number exactly. Such values are stored as integers, so
  // 3.0 appears in the file as 3, while 0.5 stays a floating-point number.
  const bool whole = value == std::trunc(value) && std::abs(value) <= kLargestExactInteger;
  return handle.state->set(key, whole ? Json(static_cast<std::int64_t>(value)) : Json(value));
}

Result cfg_json_set_string(cfg_json_handle& handle, std::string_view key, std::string_view value) {
  return handle.state->set(key, value);
}

Result cfg_json_set_empty_array(cfg_json_handle& handle, std::string_view key) {
  return handle.state->set(key, Json::array());
}

Result cfg_json_array_append(cfg_json_handle& handle, std::string_view key,
                             CfgJsonMembers members) {
  // Works on a copy and then sets the array as a whole, so the next sync writes the complete array
  // over the one in the file. The inner block releases the mutex before set locks it again, since
  // a std::mutex cannot be locked twice by one thread.
  Json array;
  {
    const std::lock_guard lock(handle.state->mutex);
    if (const Json* found = handle.state->lookup(key)) array = *found;
  }
  if (!array.is_array()) return kErrFailed;
  Json& element = array.emplace_back(Json::object());
  for (const auto& [name, text] : members) element[std::string(name)] = text;
  return handle.state->set(key, array);
}

Result cfg_json_sync(cfg_json_handle& handle) {
  cfg_json_handle::State& state = *handle.state;
  const std::lock_guard lock(state.mutex);
  if (state.root.is_null() || state.path.empty()) return kErrBadArgument;

  // The permission bits are read now because the replacement has to be given the same ones. A
  // missing file fails here, so syncing never creates a configuration.
  struct stat status {};
  if (::access(state.path.c_str(), W_OK) != 0 || ::stat(state.path.c_str(), &status) != 0) {
    return kErrFailed;
  }
  // The lock needs a file of its own: flock holds on to one particular file, and the configuration
  // file is exchanged for a new one at each sync.
  const UniqueFd lock_file = open_file(state.path.string() + ".access", O_RDWR | O_CREAT);
  if (!lock_file || TEMP_FAILURE_RETRY(::flock(lock_file.get(), LOCK_EX)) != 0) return kErrFailed;

  Json merged = parse(read_file(state.path).value_or(""));
  // If the file has become unreadable as an object, this handle's copy takes its place.
  if (!merged.is_object()) merged = state.root;
  for (const auto& [key, value] : state.changes.items()) {
    if (!assign(merged, key, value)) return kErrFailed;
  }
  // Invalid UTF-8 is replaced in the output, where dump would otherwise throw.
  const std::string text = merged.dump(4, ' ', false, Json::error_handler_t::replace) + '\n';
  if (!replace_file(state.path, text, status.st_mode & ACCESSPERMS)) return kErrFailed;

  // Only now that the file is stored are the changes forgotten; after any earlier return they wait
  // for the next sync. Taking over merged also brings in the values that others have stored.
  state.root = std::move(merged);
  state.changes.clear();
  return kOk;
}

}  // namespace qz
