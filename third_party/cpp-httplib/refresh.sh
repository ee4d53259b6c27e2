#!/bin/sh
# Copies a release of cpp-httplib, already on this machine, here: its
# header, licence and origin, once the header's sha256 is the one given and
# the one that ORIGIN names. Nothing is fetched.
#
#   third_party/cpp-httplib/refresh.sh FOLDER SHA256
#
# Then check the diff, build, run the studio's tests and update README.
set -eu
if [ $# -ne 2 ]; then
  echo "usage: $0 FOLDER SHA256" >&2
  exit 2
fi
from=$1
want=$2
here=$(cd "$(dirname "$0")" && pwd)
for f in httplib.h LICENSE ORIGIN; do
  [ -f "$from/$f" ] || { echo "refresh: $from/$f is missing" >&2; exit 1; }
done
got=$(sha256sum "$from/httplib.h" | cut -d' ' -f1)
if [ "$got" != "$want" ]; then
  echo "refresh: httplib.h has sha256 $got, not $want" >&2
  exit 1
fi
grep -q "sha256 $want" "$from/ORIGIN" ||
  { echo "refresh: ORIGIN does not name sha256 $want" >&2; exit 1; }
cp "$from/httplib.h" "$from/LICENSE" "$from/ORIGIN" "$here/"
echo "refresh: httplib.h $want copied; update README's version and checksum"
