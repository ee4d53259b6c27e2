#!/bin/sh
# Runs the README's example command where GoogleTest cannot be found: in a
# private mount namespace that hides it. The example must build and run;
# the test command must then fail with a test that says what is missing.
# As root the namespace is a mount namespace; as an ordinary user it is a
# user namespace too, in which the user may mount. Usage:
# tests/without_gtest.sh BUILD_DIR
set -eu
build=$1
if [ "$(id -u)" -eq 0 ]; then
  namespace="unshare --mount --propagation private"
else
  namespace="unshare --user --map-root-user --mount --propagation private"
fi
exec $namespace sh -eu -c '
  for d in /usr/include/gtest /usr/include/gmock /usr/src/googletest /usr/lib/x86_64-linux-gnu/cmake/GTest; do
    if [ -d "$d" ]; then mount -t tmpfs none "$d"; fi
  done
  rm -rf "$1"
  log=$(mktemp)
  cmake -S . -B "$1" | tee "$log"
  grep -q "GoogleTest is missing" "$log"
  cmake --build "$1" --target run-example
  echo "without_gtest.sh: the test command must fail now, with the one test that says what is missing:"
  if ctest --test-dir "$1" --output-on-failure >"$log" 2>&1; then
    cat "$log"
    rm -f "$log"
    echo "without_gtest.sh: the tests passed without GoogleTest" >&2
    exit 1
  fi
  sed "s/^/    (expected) /" "$log"
  rm -f "$log"
  echo "without_gtest.sh: the example ran, and the test command failed as it must"
' sh "$build"
