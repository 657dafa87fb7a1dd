// The state of a receiver raw-data decoder, meteorological records, and the entries of the LEX
// receiver decoder, which is not supported: they decode nothing.
#pragma once

#include <cstdint>
#include <cstdio>

#include "libs/gnss/common/basics.h"
#include "libs/gnss/common/corrections.h"
#include "libs/gnss/common/navigation.h"
#include "libs/gnss/common/records.h"
#include "libs/gnss/common/stations.h"

namespace qz::gnss {

inline constexpr int MAXRAWLEN = 10240;

struct vlx_mete_senserInfo {
  char senserMod[32];
  char senserTyp[32];
  float senserAcur;
};

struct mete_t {
  split_time_t time;
  double ver;
  char programNa[21];
  char companyNa[21];
  vlx_mete_senserInfo senserInfo[3];
  int n;
  double H, PR, TD, HR;  // height, pressure, dry temperature, relative humidity
};

// Large (about half a megabyte): keep it off the stack.
struct raw_t {
  split_time_t time, tobs;
  obs_t obs, obuf;
  nav_t nav;
  sta_t sta;
  mete_t mete;
  int ephsat;
  sbsmsg_t sbsmsg;
  char msgtype[256];
  std::uint8_t subfrm[MAXSAT][150];
  lexmsg_t lexmsg;
  double lockt[MAXSAT][NFREQ];
  double icpp[MAXSAT], off[MAXSAT], icpc;
  double prCA[MAXSAT], dpCA[MAXSAT];
  std::uint8_t halfc[MAXSAT][NFREQ];
  char freqn[64];
  int nbyte, len, iod, tod, tbase, flag, outtype;
  std::uint8_t buff[MAXRAWLEN];
  char opt[256];
  double receive_time;
  unsigned plen, pbyte, page, reply;
  int week;
  std::uint8_t pbuff[261];
};

// LEX input and commands: nothing is decoded and raw is left untouched; 0.
int lex_feed_byte(raw_t* raw, std::uint8_t data);
int lex_feed_file(raw_t* raw, std::FILE* fp);
int lex_make_cmd(const char* msg, std::uint8_t* buff);

}  // namespace qz::gnss
