#!/usr/bin/env bash
# completion_test.sh SELFX SOURCE: the shell completions parse (bash -n, and zsh -n where
# zsh is installed); the long options each offers for a command are the ones that
# command's --help lists, no more and no fewer; and bash's completion function, called
# as bash calls it, completes a command, an option, an option's value and the entry
# names of the archive on the line.
set -uo pipefail
selfx=$(realpath "$1")
bash_file=$2/completion/selfx.bash
zsh_file=$2/completion/_selfx
failures=0
fail() { echo "completion_test: $*" >&2; failures=$((failures + 1)); }

bash -n "$bash_file" || fail "selfx.bash does not parse"
if command -v zsh >/dev/null; then
  zsh -n "$zsh_file" || fail "_selfx does not parse"
fi

# shellcheck source=selfx.bash
source "$bash_file"
long_options() { grep -oE -- '--[a-z0-9][a-z0-9-]*' | sort -u; }
for command in make list extract test run dos; do
  help=$("$selfx" "$command" --help | grep -E '^ +(-[^ ,], )?--[a-z]' | long_options)
  bash_options=$(_selfx_options "$command" | tr ' ' '\n' | long_options)
  # The zsh file's case branch for the command, up to its ;;.
  zsh_options=$(awk -v c="    $command)" '$0 == c { on = 1; next } on && /;;/ { exit } on' "$zsh_file" |
                long_options)
  [ -n "$help" ] || fail "$command --help lists no long option"
  [ "$bash_options" = "$help" ] ||
    fail "bash, $command: $(diff <(echo "$bash_options") <(echo "$help") | grep '^[<>]' | tr '\n' ' ')(< completion, > --help)"
  [ "$zsh_options" = "$help" ] ||
    fail "zsh, $command: $(diff <(echo "$zsh_options") <(echo "$help") | grep '^[<>]' | tr '\n' ' ')(< completion, > --help)"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in/DOCS"
echo a > "$work/in/README.TXT"
echo b > "$work/in/DOCS/ABOUT.TXT"
echo c > "$work/in/DOCS/TABLE.DAT"
"$selfx" make --quiet "$work/T.EXE" -C "$work/in" || fail "selfx make failed"
touch "$work/TOOL.EXE"
# Two bare archives, one after the other: -O picks the second.
echo d > "$work/OTHER.TXT"
"$selfx" make --quiet --archive-only "$work/A.ARC" "$work/in/README.TXT" || fail "selfx make failed"
"$selfx" make --quiet --archive-only "$work/B.ARC" "$work/OTHER.TXT" || fail "selfx make failed"
cat "$work/A.ARC" "$work/B.ARC" > "$work/AB.ARC"
second=$(stat -c %s "$work/A.ARC")

# complete WORD... -- EXPECTED...: the last word is the one completed.
complete_line() {
  local -a line=()
  while [ "$1" != -- ]; do line+=("$1"); shift; done
  shift
  COMP_WORDS=("$selfx" "${line[@]}")
  COMP_CWORD=${#line[@]}
  COMPREPLY=()
  _selfx
  local got="${COMPREPLY[*]}" want="$*"
  [ "$got" = "$want" ] || fail "selfx ${line[*]}<TAB>: got '$got', want '$want'"
}
cd "$work" || exit 1
complete_line ex -- extract
complete_line t -- test
complete_line extract --ov -- --overwrite
complete_line list --n -- --names
complete_line dos -t 5 --c -- --clock
complete_line make -m squ -- squeeze squash
complete_line extract T.EXE re -- README.TXT
complete_line extract -d out T.EXE DOCS/ -- DOCS/ DOCS/ABOUT.TXT DOCS/TABLE.DAT
complete_line extract T.EXE -x docs/t -- DOCS/TABLE.DAT
complete_line extract AB.ARC '' -- README.TXT
complete_line extract -O "$second" AB.ARC '' -- OTHER.TXT
complete_line extract --offset="$second" AB.ARC '' -- OTHER.TXT
# A file comes first; what follows a program for run is its own command line.
complete_line extract T -- T.EXE TOOL.EXE
complete_line run TOOL.EXE --h --

[ "$failures" -eq 0 ] || exit 1
echo "completion_test: both completions parse; options match each --help; bash completes as expected"
