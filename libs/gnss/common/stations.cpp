/*
 * Finds one station's data in a text file and copies it to an array the caller owns. Positions are
 * first loaded into a list and then compared by name prefix. Ocean-loading records are looked up
 * in a single pass: a header line names the station, and the same open file is handed on so that
 * the numbers after it can be read. Both lookups close the file they opened, while the record
 * reader leaves that to its caller.
 */
#include "libs/gnss/common/stations.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "libs/gnss/common/text_lines.h"
#include "libs/gnss/common/trace.h"

namespace qz::gnss {
namespace {

constexpr int kLineSize = 256;
constexpr std::size_t kMaxStations = 2048;
constexpr std::size_t kMaxStationName = 15;
constexpr std::size_t kMaxBlqName = 16;
constexpr int kBlqRows = 6, kBlqColumns = 11;

struct Station {
  double lat_deg, lon_deg, hgt;
  std::string name;
};

// The first blank-separated word of `text`, at most `n` characters, upper-cased.
std::string first_word_upper(const char* text, std::size_t n) {
  while (*text == ' ' || *text == '\t') ++text;
  std::string word;
  for (; *text && *text != ' ' && *text != '\t' && word.size() < n; ++text) {
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
  }
  return word;
}

}  // namespace

void readpos(const char* file, const char* rcv, double* pos) {
  trace(3, "readpos: file=%s\n", file);
  std::FILE* fp = std::fopen(file, "r");
  if (fp == nullptr) {
    std::fprintf(stderr, "reference position file open error : %s\n", file);
    return;
  }
  std::vector<Station> stations;
  char line[kLineSize];
  while (stations.size() < kMaxStations && read_line(fp, line, sizeof line)) {
    if (line[0] == '%' || line[0] == '#') continue;
    Station s{};
    char name[kLineSize];
    if (std::sscanf(line, "%lf %lf %lf %255s", &s.lat_deg, &s.lon_deg, &s.hgt, name) < 4) continue;
    // Names are cut to 15 characters, so a longer `rcv` matches no station.
    s.name.assign(name, strnlen(name, kMaxStationName));
    stations.push_back(std::move(s));
  }
  std::fclose(fp);
  const std::size_t n = std::strlen(rcv);
  for (const Station& s : stations) {
    // Only the first n characters count: "AB" finds "ABCD", an `rcv` longer than the name does not
    // match, and an empty one takes the first station. Case matters here, unlike in readblq.
    if (s.name.compare(0, n, rcv) != 0) continue;
    pos[0] = s.lat_deg * D2R;
    pos[1] = s.lon_deg * D2R;
    pos[2] = s.hgt;
    return;
  }
  pos[0] = pos[1] = pos[2] = 0.0;
}

int readblqrecord(std::FILE* fp, double* odisp) {
  double record[kBlqRows * kBlqColumns];
  char line[kLineSize];
  for (int row = 0; row < kBlqRows && read_line(fp, line, sizeof line);) {
    if (std::strncmp(line, "$$", 2) == 0) continue;
    double v[kBlqColumns];
    if (std::sscanf(line, "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", v, v + 1, v + 2, v + 3,
                    v + 4, v + 5, v + 6, v + 7, v + 8, v + 9, v + 10) < kBlqColumns) {
      continue;
    }
    // Each file line is one row, but storage goes column by column: row 1, column 2 lands at 1 + 2
    // * 6 = 13.
    for (int i = 0; i < kBlqColumns; ++i) record[row + i * kBlqRows] = v[i];
    if (++row == kBlqRows) {
      std::memcpy(odisp, record, sizeof record);
      return 1;
    }
  }
  return 0;  // a cut record leaves odisp as it was
}

int readblq(const char* file, const char* sta, double* odisp) {
  const std::string name = first_word_upper(sta, kMaxBlqName);
  std::FILE* fp = std::fopen(file, "r");
  if (fp == nullptr) {
    trace(2, "blq file open error: file=%s\n", file);
    return 0;
  }
  char line[kLineSize];
  while (read_line(fp, line, sizeof line)) {
    // At least two characters are needed because the name is read from line + 2.
    if (std::strncmp(line, "$$", 2) == 0 || std::strlen(line) < 2) continue;
    if (first_word_upper(line + 2, kMaxBlqName) != name) continue;
    if (readblqrecord(fp, odisp)) {
      std::fclose(fp);
      return 1;
    }
  }
  std::fclose(fp);
  trace(2, "no otl parameters: sta=%s file=%s\n", sta, file);
  return 0;
}

}  // namespace qz::gnss
