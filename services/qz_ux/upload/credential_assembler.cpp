#include "services/qz_ux/upload/credential_assembler.h"

#include <numeric>

#include "framework/log/log.h"
#include "messages/upload.h"

namespace qz::ux {
namespace {

constexpr unsigned kMaxPieces = 8;
constexpr std::size_t kMaxTextBytes = sizeof(UPLOAD_PROJECT_CMD_STRUCT::json) - 1;

}  // namespace

CredentialAssembler::Outcome CredentialAssembler::add(unsigned total, unsigned index,
                                                      std::string_view piece) {
  if (total > kMaxPieces) {
    QZ_LOG_ERROR("upload send cert size error:%u(>1600 bytes)", total);
    return Outcome::kNotLast;
  }
  if (index > kMaxPieces) {
    QZ_LOG_ERROR("upload send cert index error:%u", index);
    return Outcome::kNotLast;
  }
  QZ_LOG_INFO("upload send cert total:%u, index:%u", total, index);

  if (index == 0) {
    pieces_.clear();
    total_ = total;
    damaged_ = false;
  }
  if (total != total_ || index >= total || index > pieces_.size()) {
    damaged_ = true;
  } else if (index == pieces_.size()) {
    pieces_.emplace_back(piece);
  } else {
    damaged_ |= pieces_[index] != piece;
  }
  if (index + 1 != total) return Outcome::kNotLast;
  return damaged_ || text().size() > kMaxTextBytes ? Outcome::kDamaged : Outcome::kComplete;
}

std::string CredentialAssembler::text() const {
  return std::accumulate(pieces_.begin(), pieces_.end(), std::string());
}

}  // namespace qz::ux
