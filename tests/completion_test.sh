#!/usr/bin/env bash
# Sources the bash completions of both programs and checks what they
# complete in a folder of banks, config files and other things.
#   completion_test.sh FOLDER   FOLDER holds the completion files
set -u
completions=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -p ROOMS MODS examples/DELAYS notes "MY BANK" -- -X
touch ROOMS/ROOMS.bin MODS/MODS.txt examples/DELAYS/DELAYS.bin "MY BANK/MY BANK.bin" \
  -- -X/-X.bin MIX.cfg OTHER.CFG notes.txt MIX.cfg.txt examples/B.cfg -- -D.cfg
# shellcheck source=/dev/null
source "$completions/fxbank"
# shellcheck source=/dev/null
source "$completions/fxbank-list"

failures=0
# expect "WANT" WORD...: completes the last word of the command line WORD...
# and compares the candidates, sorted and joined by '|', with WANT.
expect() {
  local want=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  local registered function
  registered=$(complete -p "$1") || { echo "no completion for $1"; failures=$((failures + 1)); return; }
  function=${registered#*-F }
  function=${function%% *}
  "$function"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
  if [[ $got != "$want" ]]; then
    echo "FAIL: $* completes to '$got', not '$want'"
    failures=$((failures + 1))
  fi
}

# fxbank: config files in any letter case, and folders that are no banks.
expect 'MIX.cfg|OTHER.CFG|examples|notes' fxbank ''
expect 'MIX.cfg' fxbank M
expect 'examples/B.cfg' fxbank examples/
expect '--|--help|--version|-h' fxbank -
expect '--|--help|--version' fxbank --
expect '-D.cfg|MIX.cfg|OTHER.CFG|examples|notes' fxbank -- ''
expect 'MIX.cfg|OTHER.CFG|examples|notes' fxbank ROOMS ''
# fxbank-list: bank folders, and folders that hold banks.
expect 'MODS|ROOMS|examples' fxbank-list ''
expect 'examples/DELAYS' fxbank-list examples/
expect 'ROOMS' fxbank-list R
expect '--|--help|--version|-h' fxbank-list -
expect '-X|MODS|ROOMS|examples' fxbank-list -- ''
expect '-X' fxbank-list -- -
# bash-completion itself finds each file by the command's name in
# share/bash-completion/completions, where cmake --install and the .deb put
# them.
loader=/usr/share/bash-completion/bash_completion
if [[ -r $loader ]]; then
  mkdir -p "$work/share/bash-completion/completions"
  cp "$completions/fxbank" "$completions/fxbank-list" "$work/share/bash-completion/completions/"
  for program in fxbank fxbank-list; do
    # shellcheck disable=SC2016
    XDG_DATA_DIRS="$work/share" bash -c 'source "$1" && __load_completion "$2" && complete -p "$2"' \
      _ "$loader" "$program" >/dev/null 2>&1 ||
      { echo "FAIL: bash-completion does not load the completion of $program"; failures=$((failures + 1)); }
  done
else
  echo "bash-completion is not installed: its loading of the files is not checked"
fi
if ((failures > 0)); then
  echo "$failures completion checks failed"
  exit 1
fi
echo "every completion check passed"
