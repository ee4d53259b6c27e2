#!/bin/sh
# Starts or stops the Wine that the Windows program's tests run under.
#   wine.sh WINE WINESERVER start PROGRAM.exe   make the prefix, start a
#       persistent server (with the hard limit of open files as its own)
#       and give the program one first run, which must end as a run
#       without arguments does (status 1)
#   wine.sh WINE WINESERVER stop                stop the server
# WINE and WINESERVER are the programs CMake found. WINEPREFIX names a
# private prefix in the build tree, TMPDIR a folder there for the server's
# socket and lock, which stop removes. Every process gets no standard streams
# of the caller's: Wine's helpers stay running and would hold a pipe open.
set -eu
: "${WINEPREFIX:?WINEPREFIX must be set}"
: "${TMPDIR:?TMPDIR must be set}"
export WINEDEBUG=-all
wine=$1 wineserver=$2
case "$3" in
  start)
    mkdir -p "$WINEPREFIX" "$TMPDIR"
    # Under Wine every socket and file of the programs is a descriptor of
    # wineserver's, not of the program's own process: the server gets the
    # most open files that it may have (the soft limit raised to the hard
    # one), not the caller's soft limit (1024 by default).
    ulimit -S -n "$(ulimit -H -n)" 2>/dev/null || true
    "$wineserver" -p </dev/null >/dev/null 2>&1
    # The first run fills the new prefix, which takes seconds; later runs
    # start at once. A prefix that cannot run the program fails here.
    status=0
    "$wine" "$4" </dev/null >"$WINEPREFIX/first-run.log" 2>&1 || status=$?
    if [ "$status" -ne 1 ]; then
      echo "wine.sh: $4 under $wine ended with status $status, not 1:" >&2
      cat "$WINEPREFIX/first-run.log" >&2
      exit 1
    fi
    ;;
  stop)
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    # -k returns once the server has gone; what it leaves is ours.
    rm -rf "$TMPDIR"/wine-*
    ;;
  *)
    echo "wine.sh: unknown command $3" >&2
    exit 2
    ;;
esac
