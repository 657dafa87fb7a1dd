// Unpacking downloaded data files by their extension.
#pragma once

namespace qz::gnss {

// Unpacks .z/.Z/.gz/.GZ/.zip/.ZIP, then .tar, then Hatanaka-compressed observations (.21d to
// .21o). The unpacked name goes to `uncfile`. 1 when something was unpacked, 0 when nothing
// applied, -1 when a program failed or a name does not fit `size`; the input is never removed.
int uncompress(const char* file, char* uncfile, int size);

}  // namespace qz::gnss
