#include "libs/gnss/common/rinex_buffer.h"

#include <cstring>

namespace qz::gnss {

void rnx_dat_buf_init(rnx_dat_buf_t* buf) {
  if (buf == nullptr) return;
  std::memset(buf->buf211, 0, sizeof buf->buf211);
  std::memset(buf->buf302, 0, sizeof buf->buf302);
  buf->cur211 = buf->buf211;
  buf->cur302 = buf->buf302;
  buf->len211 = buf->len302 = 0;
  buf->dat_type = RNX_CONV_DAT_TYPE__NONE;
}

}  // namespace qz::gnss
