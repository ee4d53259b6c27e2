#!/usr/bin/env bash
# Prints what a whole run of the release build costs, beside what starting a
# program that does nothing costs:
#   - instructions (callgrind) of an eight-position build and of /bin/true;
#   - system calls (strace -f -c) of the build, beside the least it needs;
#   - wall time (hyperfine, medians) of the build beside a do-nothing
#     process (a static no-op, and /bin/true), and beside a program that
#     makes only its file operations;
#   - the build with an 8 GiB sparse source bin file and a 10 MB source txt
#     file, beside the ordinary build.
#   - peak memory (GNU time) of the build, of the large build, and of a build
#     whose source txt file never ends.
# Needs valgrind, strace, hyperfine and GNU time (apt-get install valgrind
# strace hyperfine time). Prints figures only; nothing here passes or fails
# on them.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD

for tool in valgrind strace hyperfine /usr/bin/time; do
  command -v $tool >/dev/null || { echo "bench: $tool is missing (apt-get install $tool)" >&2; exit 1; }
done

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
fxbank=$src/build-release/fxbank
work=$src/build-release/bench
rm -rf "$work"
mkdir -p "$work"

# A do-nothing program linked the same way: the floor for start-up; and one
# that makes only the file operations of a build: the floor for a build.
${CC:-gcc} -O2 -static bench/noop.c -o "$work/noop"
${CC:-gcc} -O2 -static bench/least.c -o "$work/least"
${CC:-gcc} -O2 bench/alternate.c -o "$work/alternate"

# The ordinary build: the example banks. The large build: the same banks
# under other names (LROOMS and so on) beside them, with LROOMS's bin file
# grown to 8 GiB (sparse) and its txt file to 10 MB, its first eight lines
# unchanged. LARGE.cfg names the same programs as MYBANK.cfg in those.
cp -r examples "$work/plain"
for b in ROOMS DELAYS MODS; do
  mkdir "$work/plain/L$b"
  cp "examples/$b/$b.bin" "$work/plain/L$b/L$b.bin"
  cp "examples/$b/$b.txt" "$work/plain/L$b/L$b.txt"
done
truncate -s 8G "$work/plain/LROOMS/LROOMS.bin"
yes 'Filler,a line that no run reads' | head -c 10000000 >>"$work/plain/LROOMS/LROOMS.txt" || true
sed 's/^/L/' examples/MYBANK.cfg >"$work/plain/LARGE.cfg"

# Builds bank $1 from a clean start.
build() { rm -rf "$work/plain/$1" && (cd "$work/plain" && "$fxbank" "$1" >/dev/null); }

instructions() { # command...: instructions of one run
  local out=$work/callgrind.out
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>"$work/vg.log"
  sed -n 's/^summary: //p' "$out"
}
syscalls() { # command...: system calls of one run, child processes included
  strace -f -c -o "$work/strace.txt" "$@" >/dev/null
  # The columns of the total line: % time, seconds, usecs/call, calls,
  # errors (when there were any), "total".
  awk '/total$/ { print $4 }' "$work/strace.txt"
}
# hyperfine JSON, index: median seconds of that command. The median, as
# start-up times have a long tail of slow runs that a mean takes in.
median() {
  sed -n 's/.*"median": *\([0-9.e+-]*\).*/\1/p' "$1" | sed -n "$2p"
}

# The sizes bench/least.c writes, from a real build: the new txt file, and
# what fxbank prints.
rm -rf "$work/plain/MYBANK"
out_bytes=$(cd "$work/plain" && "$fxbank" MYBANK | wc -c)
txt_bytes=$(wc -c <"$work/plain/MYBANK/MYBANK.txt")
least_args="$txt_bytes $out_bytes"

rm -rf "$work/plain/MYBANK"
ins_build=$(cd "$work/plain" && instructions "$fxbank" MYBANK)
ins_true=$(instructions /bin/true)
ins_noop=$(instructions "$work/noop")

rm -rf "$work/plain/MYBANK"
sys_build=$(cd "$work/plain" && syscalls "$fxbank" MYBANK)
sys_noop=$(syscalls "$work/noop")
# The least a build needs is what bench/least.c makes, measured the same
# way: the config file and 16 source files opened, read and closed; one
# folder made; two existence checks; per new file a create, a write, a sync,
# a close and a move into place; the bank's folder and the working folder
# each opened, synced and closed; one write of the console output.
rm -rf "$work/plain/MYBANK"
sys_least=$(cd "$work/plain" && syscalls "$work/least" $least_args)
rm -rf "$work/plain/MYBANK"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v a="$1" 'BEGIN { printf "%.3f ms", a * 1000 }'; }
# The middle of a list of numbers, and its range.
middle() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { printf "%s (%s to %s)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }

# Peak memory (maximum resident set) of whole runs, from GNU time, which
# forks and execs them: the ordinary build, the large sources, and a source
# txt file that never ends (a link to /dev/zero, refused as too long).
peak() { # command...: kilobytes
  /usr/bin/time -f %M -o "$work/peak.txt" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$work/peak.txt"
}
mkdir -p "$work/plain/ZERO"
cp examples/ROOMS/ROOMS.bin "$work/plain/ZERO/ZERO.bin"
ln -sf /dev/zero "$work/plain/ZERO/ZERO.txt"
sed '1s/^ROOMS/ZERO/' examples/MYBANK.cfg >"$work/plain/ZEROS.cfg"
rm -rf "$work/plain/MYBANK" "$work/plain/LARGE" "$work/plain/ZEROS"
peak_build=$(cd "$work/plain" && peak "$fxbank" MYBANK)
peak_large=$(cd "$work/plain" && peak "$fxbank" LARGE)
peak_zero=$(cd "$work/plain" && peak "$fxbank" ZEROS)
rm -rf "$work/plain/ZEROS" "$work/plain/ZERO" "$work/plain/ZEROS.cfg"

# Every command starts in the folder of the example banks, without a shell.
# hyperfine makes all runs of one command before those of the next, so a
# machine whose speed drifts favours one of them: several short rounds, and
# the median of their ratios, even that out.
rounds=7
build_ratios=() true_ratios=() least_ratios=() large_ratios=() build_least_ratios=()
for r in $(seq $rounds); do
  (cd "$work/plain" && hyperfine -N --warmup 20 --runs 200 --export-json "$work/time$r.json" \
    --prepare "rm -rf $work/plain/MYBANK" "$fxbank MYBANK" "$work/noop MYBANK" "$work/least $least_args" \
    "/bin/true MYBANK" >/dev/null 2>&1)
  (cd "$work/plain" && hyperfine -N --warmup 20 --runs 200 --export-json "$work/large$r.json" \
    --prepare "rm -rf $work/plain/MYBANK $work/plain/LARGE" "$fxbank MYBANK" "$fxbank LARGE" \
    >/dev/null 2>&1)
  build_ratios+=("$(ratio "$(median "$work/time$r.json" 1)" "$(median "$work/time$r.json" 2)")")
  true_ratios+=("$(ratio "$(median "$work/time$r.json" 1)" "$(median "$work/time$r.json" 4)")")
  least_ratios+=("$(ratio "$(median "$work/time$r.json" 3)" "$(median "$work/time$r.json" 2)")")
  build_least_ratios+=("$(ratio "$(median "$work/time$r.json" 1)" "$(median "$work/time$r.json" 3)")")
  large_ratios+=("$(ratio "$(median "$work/large$r.json" 2)" "$(median "$work/large$r.json" 1)")")
done
t_build=$(median "$work/time1.json" 1)
t_noop=$(median "$work/time1.json" 2)

# The same, with the commands taken in turn.
(cd "$work/plain" && "$work/alternate" 1000 "rm -rf MYBANK LARGE" "$fxbank" MYBANK -- \
  "$work/noop" MYBANK -- "$work/least" $least_args -- "$fxbank" LARGE -- /bin/true MYBANK >"$work/turns.txt")
turn() { sed -n "$2p" "$work/$1"; }  # file, line: a median from alternate
ins_large=$(rm -rf "$work/plain/LARGE" && cd "$work/plain" && instructions "$fxbank" LARGE)
sys_large=$(rm -rf "$work/plain/LARGE" && cd "$work/plain" && syscalls "$fxbank" LARGE)

build MYBANK
build LARGE
cmp -s "$work/plain/MYBANK/MYBANK.bin" "$work/plain/LARGE/LARGE.bin" &&
  cmp -s "$work/plain/MYBANK/MYBANK.txt" "$work/plain/LARGE/LARGE.txt" ||
  { echo "bench: the large build made a different bank" >&2; exit 1; }


printf '\nfxbank %s, release build (%s)\n\n' "$(sed -n 's/^project(fxbank VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" \
  "$(ldd "$fxbank" >/dev/null 2>&1 && echo dynamically linked || echo statically linked)"
printf '| %-46s | %-20s | %-54s |\n' "figure" "value" "beside"
printf '|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..48})" "$(printf -- '-%.0s' {1..22})" "$(printf -- '-%.0s' {1..56})"
printf '| %-46s | %-20s | %-54s |\n' \
  "instructions, eight-position build" "$ins_build" "/bin/true: $ins_true; static no-op: $ins_noop" \
  "instructions, build with large sources" "$ins_large" "ordinary build: $ins_build" \
  "system calls, eight-position build" "$sys_build" "least: $sys_least (static no-op $sys_noop + $((sys_least - sys_noop)))" \
  "system calls over the least" "$((sys_build - sys_least))" "target: at most 4" \
  "system calls, build with large sources" "$sys_large" "ordinary build: $sys_build" \
  "peak memory, eight-position build" "$peak_build KiB" "" \
  "peak memory, large sources" "$peak_large KiB" "target: at most 1024 KiB" \
  "peak memory, a txt file that never ends" "$peak_zero KiB" "refused at its first line" \
  "wall time, build / do-nothing process" "$(middle "${build_ratios[@]}")" "round 1: $(ms "$t_build") / $(ms "$t_noop")" \
  "wall time, build / /bin/true" "$(middle "${true_ratios[@]}")" "" \
  "wall time, least file operations / do-nothing" "$(middle "${least_ratios[@]}")" "bench/least.c: the floor for a build" \
  "wall time, build / least file operations" "$(middle "${build_least_ratios[@]}")" "target: at most 1.05" \
  "wall time, large sources / ordinary build" "$(middle "${large_ratios[@]}")" "target: 1.0" \
  "wall time in turn, build / do-nothing" "$(ratio "$(turn turns.txt 1)" "$(turn turns.txt 2)")" "$(turn turns.txt 1) us / $(turn turns.txt 2) us" \
  "wall time in turn, build / /bin/true" "$(ratio "$(turn turns.txt 1)" "$(turn turns.txt 5)")" "$(turn turns.txt 1) us / $(turn turns.txt 5) us" \
  "wall time in turn, least / do-nothing" "$(ratio "$(turn turns.txt 3)" "$(turn turns.txt 2)")" "$(turn turns.txt 3) us / $(turn turns.txt 2) us" \
  "wall time in turn, build / least" "$(ratio "$(turn turns.txt 1)" "$(turn turns.txt 3)")" "target: at most 1.05" \
  "wall time in turn, large / ordinary build" "$(ratio "$(turn turns.txt 4)" "$(turn turns.txt 1)")" "$(turn turns.txt 4) us / $(turn turns.txt 1) us"
printf '\nhyperfine wall times: medians of 200 runs, in %d rounds; the median ratio\nof the rounds, and their range. "In turn": medians of 1000 runs of each\ncommand, the commands started in turn (bench/alternate.c), which a machine\nwhose speed drifts cannot tilt.\n' "$rounds"
echo
