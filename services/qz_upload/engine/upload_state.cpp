#include "services/qz_upload/engine/upload_state.h"

#include <json/writer.h>

#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/text.h"
#include "services/qz_upload/engine/json.h"

namespace vlx::zk3 {
namespace {

bool hasSize(const Json::Value& object, std::uint64_t size) {
  const Json::Value& saved = memberOf(object, "size");
  return saved.isUInt64() && saved.asUInt64() == size;
}

Json::Value toJson(const FileMeta& meta) {
  Json::Value object;
  object["uploadId"] = meta.uploadId;
  object["parts"] = Json::objectValue;
  for (const auto& [number, part] : meta.parts) {
    Json::Value& member = object["parts"][std::to_string(number)];
    member["etag"] = part.etag;
    member["size"] = part.size;
  }
  return object;
}

// Keeps only the parts that fit a file of that size.
FileMeta fileMetaFrom(const Json::Value& object, std::uint64_t fileSize) {
  FileMeta meta{.uploadId = textOf(object, "uploadId")};
  if (meta.uploadId.empty()) return meta;
  int number = 1;
  for (std::uint64_t offset = 0; offset < fileSize; offset += kPartSize, ++number) {
    const Json::Value& saved = memberOf(memberOf(object, "parts"), std::to_string(number).c_str());
    const PartMeta part{textOf(saved, "etag"), std::min(kPartSize, fileSize - offset)};
    if (!part.etag.empty() && hasSize(saved, part.size)) meta.parts[number] = part;
  }
  return meta;
}

}  // namespace

std::uint64_t UploadState::totalBytes() const {
  std::uint64_t bytes = 0;
  for (const UploadFileEntry& file : files) bytes += file.size;
  return bytes;
}

std::uint64_t UploadState::uploadedBytes() const {
  std::uint64_t bytes = 0;
  for (const UploadFileEntry& file : files) bytes += file.finished ? file.size : 0;
  for (const auto& [subPath, meta] : fileMeta) {
    for (const auto& [number, part] : meta.parts) bytes += part.size;
  }
  return bytes;
}

std::uint64_t UploadState::uploadFiles() const {
  return std::ranges::count(files, true, &UploadFileEntry::finished);
}

bool saveState(const UploadState& state, const std::filesystem::path& stateFile) {
  Json::Value root;
  root["totalBytes"] = state.totalBytes();
  root["uploadedBytes"] = state.uploadedBytes();
  root["totalFiles"] = state.files.size();
  root["uploadFiles"] = state.uploadFiles();
  root["remotePath"] = state.remotePrefix;
  root["project"] = state.project;
  root["files"] = Json::arrayValue;
  for (const UploadFileEntry& file : state.files) {
    Json::Value& element = root["files"].append(Json::objectValue);
    element["subPath"] = file.subPath;
    element["size"] = file.size;
    element["finished"] = file.finished;
  }
  root["fileMeta"] = Json::objectValue;
  for (const auto& [subPath, meta] : state.fileMeta) root["fileMeta"][subPath] = toJson(meta);

  Json::StreamWriterBuilder writer;
  writer["indentation"] = "  ";
  return qz::replace_file(stateFile, Json::writeString(writer, root));
}

bool loadState(UploadState& state, const std::filesystem::path& stateFile) {
  const auto text = qz::read_file(stateFile);
  if (!text) {
    QZ_LOG_WARN("loadState: no state file %s", stateFile.c_str());
    return false;
  }
  std::string error;
  const auto root = parseJson(*text, error);
  if (!root) {
    QZ_LOG_ERROR("loadState: parse error: %s", error.c_str());
    return false;
  }

  for (const Json::Value& saved : memberOf(*root, "files")) {
    const auto file =
        std::ranges::find(state.files, textOf(saved, "subPath"), &UploadFileEntry::subPath);
    if (file == state.files.end() || file->finished || !hasSize(saved, file->size)) continue;
    file->finished = memberOf(saved, "finished") == Json::Value(true);
    const Json::Value& meta = memberOf(memberOf(*root, "fileMeta"), file->subPath.c_str());
    if (!file->finished && meta.isObject()) {
      state.fileMeta[file->subPath] = fileMetaFrom(meta, file->size);
    }
  }
  QZ_LOG_INFO("loadState: restored uploadedBytes=%lu totalBytes=%lu", state.uploadedBytes(),
              state.totalBytes());
  return true;
}

std::string readRemotePrefixFromStateFile(const std::filesystem::path& stateFile) {
  std::string error;
  const auto root = parseJson(qz::read_file(stateFile).value_or("{}"), error);
  if (!root) QZ_LOG_ERROR("readRemotePrefixFromStateFile: parse error: %s", error.c_str());
  return root ? textOf(*root, "remotePath") : "";
}

}  // namespace vlx::zk3
