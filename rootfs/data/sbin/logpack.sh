#!/bin/bash
# logpack.sh LOG_FOLDER DESTINATION START END
#
# Packs the log files whose names carry a date from START to END (YYYYMMDD or YYYY-MM-DD) into
# DESTINATION/logs_START_END.tar.gz. Fails when there is none.
set -euo pipefail

fail() {
  echo "${0##*/}: $1" >&2
  exit 1
}

[ $# -eq 4 ] || fail "usage: ${0##*/} LOG_FOLDER DESTINATION START END"
folder=$(realpath -e -- "$1")
destination=$(realpath -m -- "$2")
start=${3//-/} end=${4//-/}
[[ $start =~ ^[0-9]{8}$ && $end =~ ^[0-9]{8}$ ]] || fail "a date is YYYYMMDD or YYYY-MM-DD"

cd "$folder"
files=()
while IFS= read -r -d '' file; do
  [[ ${file##*/} =~ _([0-9]{8})[^/]*\.log ]] || continue
  day=${BASH_REMATCH[1]}
  [[ $day < $start || $day > $end ]] || files+=("$file")
done < <(find . -type f -print0)
[ ${#files[@]} -gt 0 ] || fail "no log from $start to $end in $folder"

mkdir -p "$destination"
archive=$destination/logs_${start}_$end.tar.gz
trap 'rm -f "$archive.part"' EXIT
# tar exits with 1 when a file grew while it was read, as a live log does.
tar -czf "$archive.part" "${files[@]}" || [ $? -eq 1 ]
mv "$archive.part" "$archive"
echo "$archive"
