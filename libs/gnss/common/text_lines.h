// Line reading for the data-file readers: a line longer than the readers' fixed width is cut, and
// the rest of it is dropped rather than read as a line of its own.
#pragma once

#include <cstdio>
#include <cstring>

namespace qz::gnss {

// Reads the next line into `line` (at most size - 1 characters, without its line end). False at
// the end of the file.
inline bool read_line(std::FILE* fp, char* line, int size) {
  if (std::fgets(line, size, fp) == nullptr) return false;
  std::size_t n = std::strlen(line);
  if (n > 0 && line[n - 1] != '\n' && !std::feof(fp)) {
    for (int c; (c = std::fgetc(fp)) != EOF && c != '\n';) {
    }
  }
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
  return true;
}

}  // namespace qz::gnss
