#!/bin/sh
# run.sh FUZZER CORPUS SEEDS [LIBFUZZER FLAGS...]: runs FUZZER from SEEDS into
# CORPUS, made afresh, so that the seeds in the source tree stay as they are.
set -eu
fuzzer=$1 corpus=$2 seeds=$3
shift 3
rm -rf "$corpus"
mkdir -p "$corpus"
ASAN_OPTIONS=detect_leaks=1 exec "$fuzzer" "$@" "$corpus" "$seeds"
