#!/bin/sh
# Fetches cpp-httplib's source package from Debian's archive, with Debian's
# patches applied, and copies its header and licence here. The system's own
# apt sources are left alone: a private folder of deb-src entries for the
# same archive and suites, and a private lists folder, are given to apt.
#
#   third_party/cpp-httplib/refresh.sh [VERSION]
#
# VERSION is the Debian version of the source package (default: the one
# vendored now). Then check the diff, build, run the tests and update the
# version in README.
set -eu
version=${1:-0.11.4+ds-1+deb12u1}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sources.list.d" "$work/lists/partial"
for suite in "debian bookworm bookworm-updates" "debian-security bookworm-security"; do
  set -- $suite
  archive=$1
  shift
  cat >>"$work/sources.list.d/fxbank-src.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/$archive
Suites: $*
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

SOURCES
done
set -- -o "Dir::Etc::SourceParts=$work/sources.list.d" -o Dir::Etc::SourceList=/dev/null \
  -o "Dir::State::Lists=$work/lists"
apt-get "$@" update
cd "$work"
apt-get "$@" source --download-only "cpp-httplib=$version"
dpkg-source -x cpp-httplib_*.dsc src
cp src/httplib.h src/LICENSE "$here/"
sha256sum "$here/httplib.h"
