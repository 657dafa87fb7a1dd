// The uploader's commands and the course of a run.

#include "services/qz_upload/engine/s3_uploader.h"

#include <json/writer.h>

#include <algorithm>

#include "framework/log/log.h"
#include "services/qz_upload/engine/json.h"

namespace vlx::zk3 {
namespace {

bool hasTexts(const Json::Value& object, std::initializer_list<const char*> names) {
  return std::ranges::all_of(names, [&](auto* name) { return memberOf(object, name).isString(); });
}

// The app's description of the project, which may be logged and stored.
Json::Value projectOf(const Json::Value& command) {
  if (!command["project"].isObject()) {
    QZ_LOG_INFO("project object is not found");
    return Json::objectValue;
  }
  Json::Value wrapped;
  wrapped["project"] = command["project"];
  wrapped["project"].removeMember("credential");

  Json::StreamWriterBuilder compact;
  compact["emitUTF8"] = true;
  compact["indentation"] = "";
  QZ_LOG_INFO("project:%s", Json::writeString(compact, wrapped).c_str());
  return wrapped["project"];
}

void removeFile(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

S3Uploader::~S3Uploader() {
  DoCmd none = DoCmd::None;
  m_doCmd.compare_exchange_strong(none, DoCmd::Pause);
  joinWorkerThread();
}

bool S3Uploader::initWithJson(std::string_view json) {
  std::string error;
  const auto command = parseJson(json, error);
  if (!command) {
    QZ_LOG_ERROR("JSON parse error:%s", error.c_str());
    return false;
  }
  return hasTexts(*command, {"bucket", "endpoint", "path", "region", "type", "localPath"}) &&
         hasTexts((*command)["credential"], {"awsaccessKeyId", "awssecretKey"}) &&
         !refuseIfBusy() && init(*command);
}

bool S3Uploader::init(const Json::Value& command) {
  const std::string endpoint = textOf(command, "endpoint");
  const std::string region = textOf(command, "region");
  const std::string bucket = textOf(command, "bucket");
  const Json::Value& keys = command["credential"];
  try {
    m_client = std::make_unique<S3Client>(
        endpoint, region, bucket,
        Credentials{textOf(keys, "awsaccessKeyId"), textOf(keys, "awssecretKey")});
  } catch (const std::exception& error) {
    QZ_LOG_ERROR("Failed to create S3Client: %s", error.what());
    return false;
  }
  m_remoteBase = textOf(command, "path");
  m_localPath = textOf(command, "localPath");
  m_upload.project = projectOf(command);

  const Endpoint parsed = parse_endpoint(endpoint);
  QZ_LOG_INFO("S3 client initialized endpoint=%s region=%s bucket=%s SSL=%d",
              parsed.authority.c_str(), region.c_str(), bucket.c_str(), parsed.scheme == "https");
  return true;
}

bool S3Uploader::uploadWithJson(const std::string& name, ResumeMode mode) {
  return upload(m_localPath, name, mode);
}

bool S3Uploader::upload(const std::string& localPath, const std::string& name, ResumeMode mode) {
  if (!m_client || refuseIfBusy()) return false;
  joinWorkerThread();

  m_localPath = localPath;
  m_stateFile = std::filesystem::path(localPath) / kStateFileName;
  m_upload = {.remotePrefix = m_remoteBase + name + '/', .project = m_upload.project};
  m_doCmd = DoCmd::None;
  const std::lock_guard lock(m_mutex);
  m_status = {.state = DoState::Uploading, .project = localPath};
  m_thread = std::thread([this, mode] { setState(uploadBlocking(mode)); });
  return true;
}

void S3Uploader::pause() { request(DoCmd::Pause, "pause", "Pause"); }
void S3Uploader::cancel() { request(DoCmd::Cancel, "cancel", "Cancel"); }

S3Uploader::UploadStatusInfo S3Uploader::getUploadStatus() const {
  const std::lock_guard lock(m_mutex);
  return m_status;
}

bool S3Uploader::refuseIfBusy() const {
  const bool busy = isUploadingState(getUploadStatus().state);
  if (busy) QZ_LOG_WARN("S3Uploader:busy!");
  return busy;
}

void S3Uploader::request(DoCmd command, const char* verb, const char* name) {
  if (!isUploadingState(getUploadStatus().state)) {
    QZ_LOG_ERROR("%s error: not in progress", verb);
    return;
  }
  m_doCmd = command;
  QZ_LOG_INFO("m_doCmd = DoCmd::%s", name);
}

void S3Uploader::joinWorkerThread() {
  if (m_thread.joinable()) m_thread.join();
}

S3Uploader::DoState S3Uploader::uploadBlocking(ResumeMode mode) {
  if (!isProjectFolder(m_localPath)) {
    QZ_LOG_ERROR("localPath:%s is not exist", m_localPath.c_str());
    return DoState::Failed;
  }
  QZ_LOG_INFO("localPath:%s", m_localPath.c_str());
  dropForeignStateFile(mode);

  ProjectScan scan = scanFolder(m_localPath);
  m_upload.files = std::move(scan.files);
  if (!loadState(m_upload, m_stateFile)) QZ_LOG_INFO("clean m_restoredBytes");
  sortUploadFiles(m_upload.files);
  m_restoredBytes = m_upload.uploadedBytes();
  m_start = std::chrono::steady_clock::now();
  updateProgress();

  for (UploadFileEntry& file : m_upload.files) {
    if (m_doCmd != DoCmd::None) break;
    QZ_LOG_DEBUG("upload file: %s", file.subPath.c_str());
    if (file.finished) {
      QZ_LOG_INFO("skip finished file: %s/%s", m_localPath.c_str(), file.subPath.c_str());
      continue;
    }
    setState(isCamFilePath(file.subPath) ? DoState::UploadingCam : DoState::Uploading);
    file.finished = uploadSingle(file);
    saveState(m_upload, m_stateFile);
    if (!file.finished) return conclude(&file, scan.complete);
    updateProgress();
  }
  return conclude(nullptr, scan.complete);
}

void S3Uploader::dropForeignStateFile(ResumeMode mode) const {
  if (std::error_code ignored; !std::filesystem::exists(m_stateFile, ignored)) return;

  if (mode == ResumeMode::New) {
    QZ_LOG_INFO("remove(m_stateFile)");
  } else if (const std::string saved = readRemotePrefixFromStateFile(m_stateFile); saved.empty()) {
    QZ_LOG_INFO("State file exists but no remotePrefix field found");
  } else if (saved != m_upload.remotePrefix) {
    QZ_LOG_INFO("remotePrefix mismatch: saved='%s', current='%s'. Removing state file.",
                saved.c_str(), m_upload.remotePrefix.c_str());
  } else {
    QZ_LOG_INFO("remotePrefix matches: '%s'", saved.c_str());
    return;
  }
  removeFile(m_stateFile);
}

S3Uploader::DoState S3Uploader::conclude(const UploadFileEntry* failedFile,
                                         bool scanComplete) const {
  const DoCmd command = m_doCmd;
  if (command == DoCmd::None) {
    if (!failedFile && scanComplete) {
      QZ_LOG_INFO("upload completed");
      return DoState::Completed;
    }
    QZ_LOG_ERROR("uploadDirectory: upload failed for %s",
                 failedFile ? failedFile->subPath.c_str() : m_localPath.c_str());
    return DoState::Failed;
  }

  const char* ending = command == DoCmd::Cancel ? "canceled" : "paused";
  if (failedFile) {
    QZ_LOG_INFO("uploadDirectory: upload %s for %s", ending, failedFile->subPath.c_str());
  } else {
    QZ_LOG_INFO("upload %s", ending);
  }
  if (command == DoCmd::Pause) return DoState::Paused;
  QZ_LOG_INFO("remove %s", m_stateFile.c_str());
  removeFile(m_stateFile);
  return DoState::Canceled;
}

void S3Uploader::setState(DoState state) {
  const std::lock_guard lock(m_mutex);
  m_status.state = state;
}

void S3Uploader::updateProgress() {
  const std::uint64_t uploaded = m_upload.uploadedBytes();
  const std::uint64_t total = m_upload.totalBytes();
  const std::uint64_t elapsedMs =
      (std::chrono::steady_clock::now() - m_start) / std::chrono::milliseconds(1);

  const std::lock_guard lock(m_mutex);
  m_status.progress = total == 0 ? 0 : std::min(1.0, static_cast<double>(uploaded) / total);
  m_status.speed = elapsedMs == 0 ? 0 : (uploaded - m_restoredBytes) * 1000 / elapsedMs;
  m_status.totalFiles = m_upload.files.size();
  m_status.uploadFiles = m_upload.uploadFiles();
}

}  // namespace vlx::zk3
