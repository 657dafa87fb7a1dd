#include "libs/gnss/common/receiver.h"

namespace qz::gnss {

int lex_feed_byte(raw_t* /*raw*/, std::uint8_t /*data*/) { return 0; }

int lex_feed_file(raw_t* /*raw*/, std::FILE* /*fp*/) { return 0; }

int lex_make_cmd(const char* /*msg*/, std::uint8_t* /*buff*/) { return 0; }

}  // namespace qz::gnss
