#!/usr/bin/env bash
# Prints what fxbank-list costs beside the least a listing needs
# (bench/least_list.c), for folders of 1,000, 10,000 and 100,000 banks:
#   - wall time of each (medians of RUNS runs, default 20, the two started
#     in turn by bench/alternate.c, so that a machine whose speed drifts
#     cannot tilt the ratio), their ratio, and the cost per bank, so that
#     growth with the number of banks shows;
#   - system calls (strace -c) and writes per bank of fxbank-list;
#   - peak memory (GNU time) of fxbank-list, and per bank.
# Target: a ratio of at most 1.05 at every size.
# Needs strace and GNU time (apt-get install strace time). Prints figures
# only; nothing here passes or fails on them.
# BANKS="1000 10000" bench/list.sh takes fewer sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD

for tool in strace /usr/bin/time; do
  command -v $tool >/dev/null || { echo "bench: $tool is missing (apt-get install $tool)" >&2; exit 1; }
done

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
list=$src/build-release/fxbank-list
work=$src/build-release/bench-list
rm -rf "$work"
mkdir -p "$work"
${CC:-gcc} -O2 -static bench/least_list.c -o "$work/least_list"
${CC:-gcc} -O2 bench/alternate.c -o "$work/alternate"

# make_banks DIR N: a folder of N banks.
. bench/banks.sh

# The median wall seconds of fxbank-list and of the least, run in turn in
# folder dir, their output thrown away: two lines.
medians() {
  (cd "$1" && "$work/alternate" "${RUNS:-20}" true "$list" -- "$work/least_list") |
    awk '{printf "%.6f\n", $1 / 1e6}'
}

# System calls of a run of fxbank-list in folder dir, counted by strace -c.
count_calls() {
  (cd "$1" && strace -f -c -o "$work/calls" "$list" >/dev/null 2>&1) || true
}
calls() {
  awk -v what="$1" '$NF == what {print $4}' "$work/calls"
}

printf '%8s %12s %12s %7s %14s %14s %12s %8s %12s\n' banks list_s least_s ratio list_us/bank \
  least_us/bank calls/bank writes peak_kb/bank
for n in ${BANKS:-1000 10000 100000}; do
  dir=$work/banks$n
  make_banks "$dir" "$n"
  # Warm the page cache: every figure is of a folder already read.
  (cd "$dir" && "$list" >/dev/null && "$work/least_list" >/dev/null)
  cmp <(cd "$dir" && "$list") <(cd "$dir" && "$work/least_list") ||
    { echo "bench: the two listings differ" >&2; exit 1; }
  medians "$dir" >"$work/turn"
  l=$(sed -n 1p "$work/turn")
  least=$(sed -n 2p "$work/turn")
  count_calls "$dir"
  lc=$(calls total)
  lw=$(calls write)
  kb=$(cd "$dir" && /usr/bin/time -f %M "$list" 2>&1 >/dev/null)
  python3 -c 'import sys
n, l, b, c, w, kb = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
print("%8d %12.4f %12.4f %7.2f %14.2f %14.2f %12.2f %8d %12.3f" % (n, l, b, l / b, l / n * 1e6, b / n * 1e6, c / n, w, kb / n))' \
    "$n" "$l" "$least" "$lc" "$lw" "$kb"
  rm -rf "$dir"
done
