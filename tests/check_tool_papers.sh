#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The tool's man pages and bash completion as the build wrote them:
#   check_tool_papers.sh MAN_FOLDER COMPLETION_FILE COMMAND...
# Every command has a page whose NAME is its summary and whose groff run
# gives no warning; the completion offers commands, options and their values.
set -euo pipefail
man=$1 completion=$2
shift 2
fail() { echo "check_tool_papers: $*" >&2; exit 1; }

for page in quorvane "${@/#/quorvane-}"; do
  f=$man/$page.1
  [ -s "$f" ] || fail "no man page $f"
  grep -q '^\.SH NAME' "$f" || fail "$page: no NAME section"
  grep -q '^\.SH EXAMPLES' "$f" || fail "$page: no EXAMPLES section"
  grep -q "^$page \\\\- " "$f" || fail "$page: the NAME line does not name $page"
  if command -v groff >/dev/null; then
    warnings=$(groff -man -Tutf8 -ww -z "$f" 2>&1) || fail "$page: groff failed: $warnings"
    [ -z "$warnings" ] || fail "$page: groff warns: $warnings"
  fi
done

# Completion in a shell without the bash-completion package, and with it
# (its helpers split --opt=value) where it is installed.
helpers=/usr/share/bash-completion/bash_completion
complete_words() {  # complete_words WITH_HELPERS WORD...
  local with=$1
  shift
  bash --norc --noprofile -c '
    [ "$1" = yes ] && source "$2"
    source "$3"; shift 3
    COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 ))
    COMP_LINE="$*"; COMP_LINE=${COMP_LINE// = /=}; COMP_POINT=${#COMP_LINE}
    _quorvane
    printf "%s\n" "${COMPREPLY[@]}"' _ "$with" "$helpers" "$completion" "$@"
}
expect() {  # expect WITH_HELPERS WORD... -- WANTED...
  local with=$1 words=()
  shift
  while [ "$1" != -- ]; do words+=("$1"); shift; done
  shift
  local got wanted
  got=$(complete_words "$with" "${words[@]}" | sort | tr '\n' ' ')
  wanted=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  [ "$got" = "$wanted" ] || fail "completing '${words[*]}' (helpers: $with): got '$got', expected '$wanted'"
}
modes=(no)
[ -r "$helpers" ] && modes+=(yes)
for with in "${modes[@]}"; do
  expect "$with" quorvane ma -- match
  expect "$with" quorvane match --le -- --level
  expect "$with" quorvane match --level "" -- 1 2 3 4 5
  expect "$with" quorvane eval --mode s -- scale
  expect "$with" quorvane enroll --device "" -- virtual auto
  expect "$with" quorvane help tem -- template
  expect "$with" quorvane extract --js -- --json
done
if [ -r "$helpers" ]; then
  expect yes quorvane match --level = "" -- 1 2 3 4 5
  expect yes quorvane eval --mode = c -- crop
fi
echo "man pages and completion of $# commands checked (completion with the bash-completion helpers: ${modes[*]})"
