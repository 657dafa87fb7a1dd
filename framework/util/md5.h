#pragma once

#include <array>
#include <memory>

#include "framework/util/bytes.h"

struct evp_md_ctx_st;

namespace qz {

using Md5Digest = std::array<std::uint8_t, 16>;  // to_hex() gives the text that is reported

// One running MD5 digest (RFC 1321), started when it is made. Belongs to one thread at a time.
struct md5_context {
  md5_context();

  std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> state;
};

void md5_starts(md5_context& context);
void md5_update(md5_context& context, ByteView bytes);

// The digest of what was fed so far. The context is unchanged and can be fed further.
Md5Digest md5_finish(const md5_context& context);

Md5Digest md5(ByteView bytes);

}  // namespace qz
