// The brand-neutral splitter: one splitter for every brand, which picks the binary frame readers
// by the brand given to qz_gnss_init. No brand installs it; a host may run it on the primary
// buffer in place of the brand's own.
#pragma once

namespace qz::gnss {

// One pass over the primary buffer. Unlike the brands' splitters it hands a frame beginning 0x02
// to the Trimble reader only for a Trimble receiver (otherwise a CMR frame is published and its
// bytes are scanned on), reads 0xAA 0x44 0x12 logs as the brand's own, and ends the pass after
// every byte it skips. It knows no command answers.
void gnss_data_process();

}  // namespace qz::gnss
