#!/usr/bin/env bash
# Prints what GET /api/banks of fxbank-studio costs beside fxbank-list on
# the same folder, for folders of 1,000 and 10,000 banks:
#   - wall time (hyperfine, medians) of a request made with curl, and of
#     fxbank-list, their ratio (target: at most 1.5), and the cost per bank,
#     so that growth with the number of banks shows;
#   - the answer's size per bank, which must not grow with the number of
#     twins: every bank here holds the same eight programs, so each of them
#     has a twin in every bank.
# A run of curl alone (GET /api/ping) is shown too: the start of the client
# and its connection, which the studio's figure holds and a page that is
# open pays once; net_ratio leaves it out. Needs hyperfine and curl (apt-get install
# hyperfine curl). Prints figures only; nothing here passes or fails on
# them. BANKS="1000" bench/studio.sh takes fewer sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD

for tool in hyperfine curl; do
  command -v $tool >/dev/null || { echo "bench: $tool is missing (apt-get install $tool)" >&2; exit 1; }
done

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
list=$src/build-release/fxbank-list
studio=$src/build-release/fxbank-studio
work=$src/build-release/bench-studio
rm -rf "$work"
mkdir -p "$work"

# A folder of n banks named B0 to B(n-1), each the same 4096-byte bin file
# and a txt file of eight lines such as "Hall3,large hall with a long tail".
make_banks() {
  local dir=$1 n=$2
  mkdir -p "$dir"
  python3 - "$dir" "$n" <<'PY'
import os, sys
d, n = sys.argv[1], int(sys.argv[2])
binary = bytes(range(256)) * 16
txt = "".join("Hall%d,large hall with a long tail %d\n" % (p, p) for p in range(1, 9))
for i in range(n):
    b = "B%d" % i
    os.mkdir(os.path.join(d, b))
    with open(os.path.join(d, b, b + ".bin"), "wb") as f: f.write(binary)
    with open(os.path.join(d, b, b + ".txt"), "w") as f: f.write(txt)
PY
}

median() {
  local dir=$1; shift
  (cd "$dir" && hyperfine -N -w 2 -r "${RUNS:-10}" --export-json "$work/h.json" -- "$*" >/dev/null 2>&1)
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$work/h.json"
}

printf '%8s %10s %10s %10s %7s %9s %14s %14s %12s\n' banks studio_s list_s curl_s ratio net_ratio \
  studio_us/bank list_us/bank bytes/bank
for n in ${BANKS:-1000 10000}; do
  dir=$work/banks$n
  make_banks "$dir" "$n"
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
  get="curl -sf -o /dev/null -H X-Fxbank-Token:$token $api/banks"
  # Warm the page cache: every figure is of a folder already read.
  (cd "$dir" && "$list" >/dev/null)
  bytes=$(curl -sf -H "X-Fxbank-Token:$token" "$api/banks" | wc -c)
  s=$(median "$dir" "$get")
  l=$(median "$dir" "$list")
  c=$(median "$dir" "curl -s -o /dev/null -H X-Fxbank-Token:$token $api/ping")
  curl -s -o /dev/null -X POST -H "X-Fxbank-Token:$token" -H 'Content-Type: application/json' \
    --data '{}' "$api/quit" || true
  wait "$pid" || true
  python3 -c 'import sys
n, s, l, c, b = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])
print("%8d %10.4f %10.4f %10.4f %7.2f %9.2f %14.2f %14.2f %12.1f" % (n, s, l, c, s / l, (s - c) / l, s / n * 1e6, l / n * 1e6, b / n))' \
    "$n" "$s" "$l" "$c" "$bytes"
  rm -rf "$dir"
done
