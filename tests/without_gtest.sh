#!/bin/sh
# Runs the README's example command where GoogleTest cannot be found: in a
# private mount namespace that hides it. The example must build and run;
# the test command must then fail with a test that says what is missing.
# Needs root (CI runs so). Usage: tests/without_gtest.sh BUILD_DIR
set -eu
build=$1
exec unshare --mount --propagation private sh -eu -c '
  for d in /usr/include/gtest /usr/include/gmock /usr/src/googletest /usr/lib/x86_64-linux-gnu/cmake/GTest; do
    if [ -d "$d" ]; then mount -t tmpfs none "$d"; fi
  done
  rm -rf "$1"
  log=$(mktemp)
  cmake -S . -B "$1" | tee "$log"
  grep -q "GoogleTest is missing" "$log"
  rm -f "$log"
  cmake --build "$1" --target run-example
  if ctest --test-dir "$1" --output-on-failure; then
    echo "without_gtest.sh: the tests passed without GoogleTest" >&2
    exit 1
  fi
  echo "without_gtest.sh: the example ran, and the tests failed as they must"
' sh "$build"
