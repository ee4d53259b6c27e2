# Sourced by the benchmarks that list many banks.
# make_banks DIR N [different]: a folder of N banks named B0 to B(N-1),
# each the same 4096-byte bin file (with "different", every program of
# every bank other bytes) and a txt file of eight lines such as
# "Hall3,large hall with a long tail 3".
make_banks() {
  local dir=$1 n=$2
  mkdir -p "$dir"
  python3 - "$dir" "$n" "${3:-}" <<'PY'
import os, sys
d, n, different = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "different"
same = bytes(range(256)) * 16
txt = "".join("Hall%d,large hall with a long tail %d\n" % (p, p) for p in range(1, 9))
for i in range(n):
    b = "B%d" % i
    os.mkdir(os.path.join(d, b))
    binary = same
    if different:
        binary = b"".join((i * 8 + p).to_bytes(4, "little") * 128 for p in range(8))
    with open(os.path.join(d, b, b + ".bin"), "wb") as f: f.write(binary)
    with open(os.path.join(d, b, b + ".txt"), "w") as f: f.write(txt)
PY
}
