// Running programs, unpacking downloaded data files by their extension, and paths named by time
// keywords.
#pragma once

#include "libs/gnss/common/basics.h"

namespace qz::gnss {

// Runs a plain command line: its words, split at blanks with quotes and backslashes as a command
// interpreter would, become the program and its arguments, and no interpreter is started, so text
// within a word cannot become a second command. The program's exit status (127 when it cannot be
// started), or -1 for a line that needs an interpreter (operators, redirections, substitutions,
// wildcards) or a program ended by a signal.
int execcmd(const char* cmd);

// Unpacks .z/.Z/.gz/.GZ/.zip/.ZIP, then .tar, then Hatanaka-compressed observations (.21d to
// .21o). The unpacked name goes to `uncfile`. 1 when something was unpacked, 0 when nothing
// applied, -1 when a program failed or a name does not fit `size`; the input is never removed.
int uncompress(const char* file, char* uncfile, int size);

// The files matching a path whose file part holds "*" wildcards (case ignored, names beginning
// with "." left out), sorted; each cut to `size`, at most `nmax`. The count.
int expath(const char* path, char* paths[], int size, int nmax);
// Creates the folder part of a path (one level).
void createdir(const char* path);

// Replaces every `pat` in `str` by `rep`, the result cut to `size`; 0 with `str` unchanged when
// `pat` does not occur.
int repstr(char* str, int size, const char* pat, const char* rep);

// Replaces the keywords of a path: %r and %b by the rover and base names, and with a time the
// calendar, GPS week and day keywords (%Y %y %m %d %h %M %S %n %W %D %H %ha %hb %hc %t). 1 when
// something was replaced, 0 when nothing, -1 when time keywords remain without a time.
int reppath(const char* path, char* rpath, int size, split_time_t time, const char* rov,
            const char* base);
// The distinct paths of a span from ts to te, stepping by the finest time keyword of the path.
int reppaths(const char* path, char* rpath[], int size, int nmax, split_time_t ts, split_time_t te,
             const char* rov, const char* base);

}  // namespace qz::gnss
