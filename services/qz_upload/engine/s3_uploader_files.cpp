// How one file gets to the store. Runs on the uploader's worker.

#include <fcntl.h>

#include "framework/log/log.h"
#include "framework/util/files.h"
#include "services/qz_upload/engine/s3_uploader.h"

namespace vlx::zk3 {
namespace {

qz::UniqueFd openForUpload(const std::string& path) {
  return qz::open_file(path, O_RDONLY | O_NOFOLLOW);
}

// False unless the file still has all of these bytes.
bool readExactly(const qz::UniqueFd& file, std::uint64_t offset, std::span<std::uint8_t> buffer) {
  while (!buffer.empty()) {
    const ssize_t count = ::pread(file.get(), buffer.data(), buffer.size(), offset);
    if (count <= 0) return false;
    buffer = buffer.subspan(count);
    offset += count;
  }
  return static_cast<bool>(file);
}

}  // namespace

bool S3Uploader::uploadSingle(const UploadFileEntry& file) {
  return file.size >= kPartSize ? uploadMultipartFile(file) : uploadSmallFile(file);
}

bool S3Uploader::uploadSmallFile(const UploadFileEntry& file) {
  const std::string path = m_localPath + '/' + file.subPath;
  QZ_LOG_INFO("PutObject: %s", path.c_str());

  qz::Bytes body(file.size);
  const S3Outcome put = readExactly(openForUpload(path), 0, body)
                            ? m_client->PutObject(m_upload.remotePrefix + file.subPath, body)
                            : S3Outcome{false, "cannot read all of " + path};
  if (!put.ok) QZ_LOG_ERROR("PutObject Error: %s", put.text.c_str());
  return put.ok;
}

bool S3Uploader::uploadMultipartFile(const UploadFileEntry& file) {
  const std::string key = m_upload.remotePrefix + file.subPath;
  QZ_LOG_INFO("Multipart upload: %s/%s", m_localPath.c_str(), file.subPath.c_str());

  FileMeta& meta = m_upload.fileMeta[file.subPath];
  if (meta.uploadId.empty()) {
    const S3Outcome created = m_client->CreateMultipartUpload(key);
    if (!created.ok) {
      QZ_LOG_ERROR("CreateMultipartUpload failed: %s", created.text.c_str());
      return false;
    }
    meta.uploadId = created.text;
    saveState(m_upload, m_stateFile);
  }
  QZ_LOG_INFO("uploadMultipartFile: uploadId=%s", meta.uploadId.c_str());

  if (!uploadMissingParts(file, meta)) return false;
  if (const DoCmd command = m_doCmd; command != DoCmd::None) {
    QZ_LOG_WARN("uploadMultipartFile: %s by user", command == DoCmd::Pause ? "paused" : "canceled");
    return false;
  }

  std::map<int, std::string> etags;
  for (const auto& [number, part] : meta.parts) etags[number] = part.etag;
  const S3Outcome completed = m_client->CompleteMultipartUpload(key, meta.uploadId, etags);
  if (!completed.ok) {
    QZ_LOG_ERROR("CompleteMultipartUpload failed: %s", completed.text.c_str());
    return false;
  }
  // The caller saves this together with the file's finished mark.
  m_upload.fileMeta.erase(file.subPath);
  QZ_LOG_INFO("removed file meta for: %s", file.subPath.c_str());
  QZ_LOG_INFO("uploadMultipartFile finished: %s", file.subPath.c_str());
  return true;
}

// Also true when a pause or a cancel ended it early, which the caller must not miss: a request is
// never withdrawn during a run.
bool S3Uploader::uploadMissingParts(const UploadFileEntry& file, FileMeta& meta) {
  const std::string path = m_localPath + '/' + file.subPath;
  const qz::UniqueFd source = openForUpload(path);
  if (!source) {
    QZ_LOG_ERROR("uploadMultipartFile: cannot open %s", path.c_str());
    return false;
  }

  qz::Bytes buffer;
  int number = 1;
  for (std::uint64_t offset = 0; offset < file.size && m_doCmd == DoCmd::None;
       offset += kPartSize, ++number) {
    if (meta.parts.contains(number)) continue;
    buffer.resize(std::min(kPartSize, file.size - offset));
    const S3Outcome part = readExactly(source, offset, buffer)
                               ? m_client->UploadPart(m_upload.remotePrefix + file.subPath,
                                                      meta.uploadId, number, buffer)
                               : S3Outcome{false, "cannot read all of " + path};
    if (!part.ok) {
      QZ_LOG_ERROR("UploadPart fail part%d: %s", number, part.text.c_str());
      return false;
    }
    QZ_LOG_INFO("part%d etag:%s", number, part.text.c_str());
    meta.parts[number] = {part.text, buffer.size()};
    updateProgress();
    if (!saveState(m_upload, m_stateFile)) {
      QZ_LOG_WARN("uploadMultipartFile: saveState failed after part %d", number);
    }
  }
  return true;
}

}  // namespace vlx::zk3
