#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "services/qz_upload/engine/upload_state.h"
#include "services/qz_upload/s3/s3_client.h"

namespace vlx::zk3 {

// Uploads one project folder at a time, on a worker thread, one request after another. A run can be
// paused, cancelled, and resumed after a power cut. One thread gives the commands; any thread may
// read the status. Details of a failure go to the log, and keys never do.
class S3Uploader {
 public:
  enum class DoState { Idle, Uploading, Completed, Failed, Canceled, Paused, UploadingCam };
  enum class DoCmd { None, Cancel, Pause };
  enum class ResumeMode { Resume, New };

  struct UploadStatusInfo {
    DoState state = DoState::Idle;
    double progress = 0;      // 0 to 1
    std::uint32_t speed = 0;  // bytes per second, over this run
    std::string project;      // the local folder
    std::uint64_t totalFiles = 0;
    std::uint64_t uploadFiles = 0;
  };

  // Pauses a run and waits for its current request.
  ~S3Uploader();

  // Configures the next runs from the text of an upload command. Refused while a run is going.
  bool initWithJson(std::string_view json);

  // Starts a run, unless one is going. Objects are named <path><name>/<file's path>. On return the
  // status is already that of the new run.
  bool uploadWithJson(const std::string& name, ResumeMode mode);
  bool upload(const std::string& localPath, const std::string& name, ResumeMode mode);

  // Both take effect after the current request. A cancel forgets the progress.
  void pause();
  void cancel();

  UploadStatusInfo getUploadStatus() const;

 private:
  bool init(const Json::Value& command);
  bool refuseIfBusy() const;
  void request(DoCmd command, const char* verb, const char* name);
  void joinWorkerThread();

  // The worker's side.
  DoState uploadBlocking(ResumeMode mode);
  void dropForeignStateFile(ResumeMode mode) const;
  DoState conclude(const UploadFileEntry* failedFile, bool scanComplete) const;
  bool uploadSingle(const UploadFileEntry& file);
  bool uploadSmallFile(const UploadFileEntry& file);
  bool uploadMultipartFile(const UploadFileEntry& file);
  bool uploadMissingParts(const UploadFileEntry& file, FileMeta& meta);
  void setState(DoState state);
  void updateProgress();

  // Set between runs.
  std::unique_ptr<S3Client> m_client;
  std::string m_remoteBase;
  std::string m_localPath;
  std::filesystem::path m_stateFile;

  // The worker's own during a run.
  UploadState m_upload;
  std::uint64_t m_restoredBytes = 0;
  std::chrono::steady_clock::time_point m_start;

  std::atomic<DoCmd> m_doCmd = DoCmd::None;
  mutable std::mutex m_mutex;
  UploadStatusInfo m_status;  // guarded by m_mutex
  std::thread m_thread;
};

constexpr bool isUploadingState(S3Uploader::DoState state) {
  return state == S3Uploader::DoState::Uploading || state == S3Uploader::DoState::UploadingCam;
}

}  // namespace vlx::zk3
