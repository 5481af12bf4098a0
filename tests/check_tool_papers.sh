#!/usr/bin/env bash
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

# Completion in a shell without the bash-completion package (its helpers
# are used when present).
complete_words() {
  bash --norc --noprofile -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 ))
    _quorvane
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}
expect() {  # expect WORD... -- WANTED...
  local words=() want=()
  while [ "$1" != -- ]; do words+=("$1"); shift; done
  shift
  local got
  got=$(complete_words "${words[@]}" | sort | tr '\n' ' ')
  local wanted
  wanted=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  [ "$got" = "$wanted" ] || fail "completing '${words[*]}': got '$got', expected '$wanted'"
}
expect quorvane ma -- match
expect quorvane match --le -- --level
expect quorvane match --level "" -- 1 2 3 4 5
expect quorvane eval --mode s -- scale
expect quorvane enroll --device "" -- virtual auto
expect quorvane help tem -- template
expect quorvane extract --js -- --json
echo "man pages and completion of ${#@} commands checked"
