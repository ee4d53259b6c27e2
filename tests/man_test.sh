#!/bin/sh
# Checks the manual pages with both formatters' strictest warnings: any
# message at all fails. Skips (77) when neither formatter is installed.
#   man_test.sh PAGE...
set -u
if ! command -v groff >/dev/null && ! command -v mandoc >/dev/null; then
  echo "neither groff nor mandoc is installed (apt-get install groff mandoc)"
  exit 77
fi
status=0
for page in "$@"; do
  if command -v groff >/dev/null; then
    out=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$out" ] || { echo "groff on $page:"; echo "$out"; status=1; }
  fi
  if command -v mandoc >/dev/null; then
    out=$(mandoc -Tlint "$page" 2>&1)
    [ -z "$out" ] || { echo "mandoc on $page:"; echo "$out"; status=1; }
  fi
done
[ "$status" -eq 0 ] && echo "no warning"
exit "$status"
