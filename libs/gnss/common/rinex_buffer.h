// Two text buffers for RINEX 2.11 and 3.02 conversion output.
#pragma once

namespace qz::gnss {

inline constexpr int RNX_BUF_BYTES = 102400;

enum : int {
  RNX_CONV_DAT_TYPE__NONE = 0,
  RNX_CONV_DAT_TYPE__OBS = 1,
  RNX_CONV_DAT_TYPE__SYS = 2,
  RNX_CONV_DAT_TYPE__GLO = 3,
  RNX_CONV_DAT_TYPE__SBS = 4,
  RNX_CONV_DAT_TYPE__QZS = 5,
  RNX_CONV_DAT_TYPE__GAL = 6,
  RNX_CONV_DAT_TYPE__CMP = 7,
  RNX_CONV_DAT_TYPE__METE = 8,
};

struct rnx_dat_buf_t {
  char* cur211;  // where the next text goes in buf211
  char* cur302;
  int dat_type;  // RNX_CONV_DAT_TYPE__*
  int len211, len302;
  int flag211, flag302;
  char buf211[RNX_BUF_BYTES];
  char buf302[RNX_BUF_BYTES];
};

// Empties both buffers and sets the type to none; the flags keep their values. Null is allowed.
void rnx_dat_buf_init(rnx_dat_buf_t* buf);

}  // namespace qz::gnss
