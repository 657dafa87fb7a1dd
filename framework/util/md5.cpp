#include "framework/util/md5.h"

#include <openssl/evp.h>

#include "framework/log/log.h"

namespace qz {
namespace {

// These calls fail only without memory or with an OpenSSL built without MD5. Going on would report
// a wrong digest for a good file.
void require(int success) {
  if (success == 1) return;
  QZ_LOG_FATAL("OpenSSL cannot compute MD5");
  qz_fatal_assert();
}

}  // namespace

md5_context::md5_context() : state(EVP_MD_CTX_new(), EVP_MD_CTX_free) { md5_starts(*this); }

void md5_starts(md5_context& context) {
  require(context.state && EVP_DigestInit_ex(context.state.get(), EVP_md5(), nullptr));
}

void md5_update(md5_context& context, ByteView bytes) {
  require(EVP_DigestUpdate(context.state.get(), bytes.data(), bytes.size()));
}

Md5Digest md5_finish(const md5_context& context) {
  md5_context copy;
  require(EVP_MD_CTX_copy_ex(copy.state.get(), context.state.get()));
  Md5Digest digest;
  require(EVP_DigestFinal_ex(copy.state.get(), digest.data(), nullptr));
  return digest;
}

Md5Digest md5(ByteView bytes) {
  md5_context context;
  md5_update(context, bytes);
  return md5_finish(context);
}

}  // namespace qz
