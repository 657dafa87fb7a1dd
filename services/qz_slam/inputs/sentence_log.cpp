/*
 * Turns the opening, writing and closing of the sentence file into jobs on one queue, which keeps
 * them in order and off the caller's thread. file_ and failing_ are touched only inside those
 * jobs.
 */
#include "services/qz_slam/inputs/sentence_log.h"

#include <utility>

#include "framework/log/log.h"

namespace qz::laser {
namespace {

constexpr std::size_t kMaxWaitingSentences = 1260;

}  // namespace

SentenceLog::SentenceLog() : jobs_("laser_rtcm_file", kMaxWaitingSentences) {}

void SentenceLog::open(const std::filesystem::path& path) {
  jobs_.post([this, path] {
    file_ = AppendFile::open(path);
    failing_ = false;
    if (file_) {
      QZ_LOG_INFO("激光RTCM文件打开成功: path = %s", path.c_str());
    } else {
      QZ_LOG_ERROR("激光RTCM文件打开失败");
    }
  });
}

void SentenceLog::add(std::string_view sentence) {
  // The text is copied, since the caller's view may not outlive the call.
  const bool fitted = jobs_.post_droppable([this, sentence = std::string(sentence)] {
    const bool failed = file_ && !file_->append(bytes_of(sentence));
    // Only the change from working to failing is logged, so a full card does not produce an error
    // per sentence.
    if (!std::exchange(failing_, failed) && failed) QZ_LOG_ERROR("激光写RTCM文件失败");
  });
  if (!fitted) QZ_LOG_WARN("laser slam rtcm deque overflow");
}

void SentenceLog::close() {
  jobs_.post([this] {
    if (!file_) return;
    if (file_->close()) {
      QZ_LOG_INFO("激光RTCM文件关闭成功");
    } else {
      QZ_LOG_ERROR("激光RTCM文件关闭失败");
    }
    file_.reset();
  });
}

}  // namespace qz::laser
