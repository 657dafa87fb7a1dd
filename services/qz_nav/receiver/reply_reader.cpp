#include "services/qz_nav/receiver/reply_reader.h"

#include "framework/log/log.h"
#include "framework/util/text.h"

namespace qz::nav {
namespace {

// Binary logs and noise have no line ends.
constexpr std::size_t kMaxLineBytes = 4096;

}  // namespace

void ReplyReader::feed(ByteView bytes) {
  const std::lock_guard lock(mutex_);
  for (const char c : chars_of(bytes)) {
    if (c == '\n') {
      read_line(trim(line_));
      line_.clear();
      continue;
    }
    if (line_.size() == kMaxLineBytes) line_.erase(0, kMaxLineBytes / 2);
    line_ += c;
  }
}

void ReplyReader::expect_reply() {
  const std::lock_guard lock(mutex_);
  accepted_ = false;
}

bool ReplyReader::wait_for_acceptance(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return answered_.wait_for(lock, timeout, [this] { return accepted_; });
}

ReceiverIdentity ReplyReader::identity() const {
  const std::lock_guard lock(mutex_);
  return identity_;
}

void ReplyReader::read_line(std::string_view line) {
  if (const auto at = line.find("#VERSION"); at != line.npos) read_version_log(line.substr(at));

  const auto at = line.find(model_.reply_mark);
  if (at == line.npos) return;
  const std::string reply(line.substr(at));
  if (reply.find(model_.accepted_mark) == reply.npos) {
    QZ_LOG_ERROR("%s cfg ack: %s", model_.name, reply.c_str());
    return;
  }
  QZ_LOG_INFO("%s cfg ack: %s", model_.name, reply.c_str());
  accepted_ = true;
  answered_.notify_all();
}

void ReplyReader::read_version_log(std::string_view log) {
  const auto body = log.find(';');
  if (body == log.npos) return;
  log.remove_prefix(body + 1);
  auto fields = split(log.substr(0, log.find('*')), ',');
  fields.resize(6);
  model_.read_identity(std::span(fields).first<6>(), identity_);
  QZ_LOG_INFO("gnss model: %s", identity_.model.c_str());
  QZ_LOG_INFO("version: %s", identity_.version.c_str());
}

}  // namespace qz::nav
