#!/usr/bin/env bash
# Prints what fxbank-list costs beside the least a listing needs
# (bench/least_list.c), for folders of 1,000, 10,000 and 100,000 banks:
#   - wall time (hyperfine, medians) of each, their ratio, and the cost per
#     bank, so that growth with the number of banks shows;
#   - system calls (strace -c) per bank of each;
#   - peak memory (GNU time) of fxbank-list, and per bank.
# Needs hyperfine, strace and GNU time (apt-get install hyperfine strace
# time). Prints figures only; nothing here passes or fails on them.
# BANKS="1000 10000" bench/list.sh takes fewer sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD

for tool in hyperfine strace /usr/bin/time; do
  command -v $tool >/dev/null || { echo "bench: $tool is missing (apt-get install $tool)" >&2; exit 1; }
done

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
list=$src/build-release/fxbank-list
work=$src/build-release/bench-list
rm -rf "$work"
mkdir -p "$work"
${CC:-gcc} -O2 -static bench/least_list.c -o "$work/least_list"

# make_banks DIR N: a folder of N banks.
. bench/banks.sh

# Median wall seconds of a command run in folder dir, output thrown away.
median() {
  local dir=$1; shift
  (cd "$dir" && hyperfine -N -w 2 -r "${RUNS:-10}" --export-json "$work/h.json" -- "$*" >/dev/null 2>&1)
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$work/h.json"
}

calls() {
  local dir=$1; shift
  (cd "$dir" && strace -f -c -o "$work/calls" "$@" >/dev/null 2>&1) || true
  awk '/^100.00/ {print $4}' "$work/calls"
}

printf '%8s %12s %12s %7s %14s %14s %12s %12s\n' banks list_s least_s ratio list_us/bank \
  least_us/bank calls/bank peak_kb/bank
for n in ${BANKS:-1000 10000 100000}; do
  dir=$work/banks$n
  make_banks "$dir" "$n"
  # Warm the page cache: every figure is of a folder already read.
  (cd "$dir" && "$list" >/dev/null && "$work/least_list" >/dev/null)
  cmp <(cd "$dir" && "$list") <(cd "$dir" && "$work/least_list") ||
    { echo "bench: the two listings differ" >&2; exit 1; }
  l=$(median "$dir" "$list")
  least=$(median "$dir" "$work/least_list")
  lc=$(calls "$dir" "$list")
  kb=$(cd "$dir" && /usr/bin/time -f %M "$list" 2>&1 >/dev/null)
  python3 -c 'import sys
n, l, b, c, kb = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
print("%8d %12.4f %12.4f %7.2f %14.2f %14.2f %12.2f %12.3f" % (n, l, b, l / b, l / n * 1e6, b / n * 1e6, c / n, kb / n))' \
    "$n" "$l" "$least" "$lc" "$kb"
  rm -rf "$dir"
done
