#pragma once

// How far the upload of one folder has come, and the file in that folder that remembers it.

#include <json/value.h>

#include <map>

#include "services/qz_upload/engine/project_scan.h"

namespace vlx::zk3 {

inline constexpr std::uint64_t kPartSize = 5 << 20;
inline constexpr const char* kStateFileName = ".__upload_task.json";

struct PartMeta {
  std::string etag;
  std::uint64_t size = 0;
};

// A multipart upload that is under way.
struct FileMeta {
  std::string uploadId;
  std::map<int, PartMeta> parts;  // those on the store, numbered from 1
};

struct UploadState {
  std::string remotePrefix;
  Json::Value project = Json::objectValue;  // the app's own description
  std::vector<UploadFileEntry> files;
  std::map<std::string, FileMeta> fileMeta;  // by subPath

  std::uint64_t totalBytes() const;
  std::uint64_t uploadedBytes() const;
  std::uint64_t uploadFiles() const;
};

// Replaces the file in one step; on failure the old one stays.
bool saveState(const UploadState& state, const std::filesystem::path& stateFile);

// Adds to a freshly scanned state what the file records. A file whose size has changed since, and
// whatever is damaged, counts as not sent.
bool loadState(UploadState& state, const std::filesystem::path& stateFile);

// Empty when the file has none or cannot be read.
std::string readRemotePrefixFromStateFile(const std::filesystem::path& stateFile);

}  // namespace vlx::zk3
