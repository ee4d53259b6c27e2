#!/usr/bin/env bash
# Prints what GET /api/banks of fxbank-studio costs beside fxbank-list on
# the same folder, for folders of 1,000 and 10,000 banks:
#   - wall time of a request made by bench/get.c, a static client that
#     starts as cheaply as fxbank-list, and of fxbank-list: medians of RUNS
#     (default 30) of each, the two started in turn (bench/alternate.c), so
#     that a machine whose speed drifts tilts neither; their ratio (target:
#     at most 1.2), and the cost per bank, so that growth shows;
#   - the answer's size per bank, which must not grow with the number of
#     twins: every bank here holds the same eight programs, so each of them
#     has a twin in every bank.
# A request of nothing (GET /api/ping) is shown too: the client's start and
# its connection, which the studio's figure holds; net_ratio leaves it out.
# The answer is made once for each state of the folder: studio_s is of an
# answer already made, first_s of the first request after a change (a
# folder made and removed before each start), first_ratio its ratio to
# fxbank-list (target: at most 1.3). rss_mib: the studio's resident memory
# after 40 listings, 8 one after another and 32 at once, each after a
# change (target: at most 64 MiB). PROGRAMS=different makes every program
# of every bank other bytes, so that none has a twin. Then the first
# listing after a change, phase by phase (bench/studio_phases.cc), in the
# studio's units without a server: the stamp, the listing's reads alone,
# with the twins grouped, the whole answer, and what writing it adds.
# STUDIO=PATH times another build of fxbank-studio (one from before a
# change, say) beside the same fxbank-list.
# Needs curl (apt-get install curl). Prints figures only; nothing here
# passes or fails on them. BANKS="1000" bench/studio.sh takes fewer sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD

for tool in curl; do
  command -v $tool >/dev/null || { echo "bench: $tool is missing (apt-get install $tool)" >&2; exit 1; }
done

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
cmake --build --preset release --target studio_phases >/dev/null
list=$src/build-release/fxbank-list
studio=${STUDIO:-$src/build-release/fxbank-studio}
work=$src/build-release/bench-studio
rm -rf "$work"
mkdir -p "$work"
${CC:-gcc} -O2 -static bench/get.c -o "$work/get"
${CC:-gcc} -O2 bench/alternate.c -o "$work/alternate"

# make_banks DIR N: a folder of N banks.
. bench/banks.sh

printf '%8s %10s %10s %10s %7s %9s %14s %14s %12s %10s %11s %8s\n' banks studio_s list_s ping_s \
  ratio net_ratio studio_us/bank list_us/bank bytes/bank first_s first_ratio rss_mib
for n in ${BANKS:-1000 10000}; do
  dir=$work/banks$n
  make_banks "$dir" "$n" "${PROGRAMS:-}"
  # Started in the folder, as fxbank-list is and as a double-click starts
  # it: paths from the working folder.
  (cd "$dir" && exec "$studio" --no-browser --port 0) >"$work/studio.out" 2>&1 &
  pid=$!
  for _ in $(seq 100); do grep -q 'http://' "$work/studio.out" && break; sleep 0.05; done
  address=$(grep -o 'http://[^ ]*' "$work/studio.out")
  port=${address#http://127.0.0.1:}
  port=${port%%/*}
  token=${address#*token=}
  api=http://127.0.0.1:$port/api
  get="$work/get $port $token /api/banks"
  # Warm the page cache: every figure is of a folder already read.
  (cd "$dir" && "$list" >/dev/null)
  bytes=$(curl -sf -H "X-Fxbank-Token:$token" "$api/banks" | wc -c)
  (cd "$dir" && "$work/alternate" "${RUNS:-30}" true $get -- "$list" -- \
    "$work/get" "$port" "$token" /api/ping) >"$work/turn"
  s=$(sed -n 1p "$work/turn")
  l=$(sed -n 2p "$work/turn")
  c=$(sed -n 3p "$work/turn")
  change="mkdir '$dir/.change' && rmdir '$dir/.change'"
  (cd "$dir" && "$work/alternate" "${RUNS:-30}" "$change" $get -- "$list") >"$work/first"
  f=$(sed -n 1p "$work/first")
  fl=$(sed -n 2p "$work/first")
  for _ in $(seq 8); do sh -c "$change" && $get >/dev/null; done
  sh -c "$change"
  for _ in $(seq 32); do $get >/dev/null & done
  wait $(jobs -p | grep -vx "$pid") 2>/dev/null || true
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
  curl -s -o /dev/null -X POST -H "X-Fxbank-Token:$token" -H 'Content-Type: application/json' \
    --data '{}' "$api/quit" || true
  wait "$pid" || true
  python3 -c 'import sys
n, b = int(sys.argv[1]), int(sys.argv[5])
s, l, c = (float(v) / 1e6 for v in sys.argv[2:5])
f, fl, rss = float(sys.argv[6]) / 1e6, float(sys.argv[7]) / 1e6, int(sys.argv[8])
print("%8d %10.4f %10.4f %10.4f %7.2f %9.2f %14.2f %14.2f %12.1f %10.4f %11.2f %8.1f" % (n, s, l, c, s / l, (s - c) / l, s / n * 1e6, l / n * 1e6, b / n, f, f / fl, rss / 1024))' \
    "$n" "$s" "$l" "$c" "$bytes" "$f" "$fl" "$rss"
  "$src/build-release/studio_phases" "$dir" "${RUNS:-30}" >"$work/phases$n"
  rm -rf "$dir"
done
echo
sed -n 1p "$work/phases${n}"
for n in ${BANKS:-1000 10000}; do sed -n 2p "$work/phases$n"; done
