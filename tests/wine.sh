#!/bin/sh
# Starts or stops the Wine that the Windows program's tests run under.
#   wine.sh start PROGRAM.exe   make the prefix, start a persistent server and
#                               give the program one first run
#   wine.sh stop                stop the server
# WINEPREFIX names a private prefix in the build tree. Every process gets no
# standard streams of the caller's: Wine's helpers stay running and would
# hold a pipe open.
set -eu
: "${WINEPREFIX:?WINEPREFIX must be set}"
export WINEDEBUG=-all
case "$1" in
  start)
    mkdir -p "$WINEPREFIX"
    wineserver -p </dev/null >/dev/null 2>&1
    # The first run fills the new prefix, which takes seconds; later runs
    # start at once.
    wine "$2" </dev/null >/dev/null 2>&1 || true
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
esac
