#!/bin/sh
# Runs the page's tests in the system's chromium (studio.test.mjs beside this
# script, with the arguments given), or skips them with the reason when
# chromium, node or puppeteer-core is missing (status 77). With
# FXBANK_BROWSER_REQUIRED=1 in the environment (as CI sets it) a reason to
# skip is a failure instead.
here=$(cd "$(dirname "$0")" && pwd)
chromium=${FXBANK_CHROMIUM:-/usr/bin/chromium}

skip() {
  echo "browser tests skipped: $1"
  if [ "${FXBANK_BROWSER_REQUIRED:-0}" = 1 ]; then
    echo "FXBANK_BROWSER_REQUIRED is set, so this fails" >&2
    exit 1
  fi
  exit 77
}

command -v node >/dev/null 2>&1 || skip "node is missing (apt-get install nodejs npm)"
node -e 'process.exit(Number(process.versions.node.split(".")[0]) >= 18 ? 0 : 1)' ||
  skip "node $(node --version) is older than 18"
[ -x "$chromium" ] || skip "$chromium is missing (apt-get install chromium)"
[ -f "$here/node_modules/puppeteer-core/package.json" ] ||
  skip "puppeteer-core is not installed (run npm ci in $here)"
for arg in "$@"; do
  case "$arg" in
    --studio=*)
      studio=${arg#--studio=}
      [ -f "$studio" ] || skip "there is no $studio"
      ;;
  esac
done
exec node "$here/studio.test.mjs" --chromium="$chromium" "$@"
