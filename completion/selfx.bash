# bash completion for selfx: its commands, each command's options, and for extract the
# names of the entries in the archive on the line (from selfx list -1).

# The options of a command, and those of them that take a value.
_selfx_options() {
  case $1 in
    make) echo "-m --method -p --password -x --exclude -C --directory -d --date -a --archive-only
                -q --quiet --name --from -O --offset --force -h --help" ;;
    list) echo "-1 --names --json -O --offset -P --password -h --help" ;;
    extract) echo "-d --directory -o --overwrite -n --no-clobber -p --stdout -j --junk-paths
                   -L --lowercase -q --quiet -P --password -O --offset -x --exclude -h --help" ;;
    test) echo "-P --password -O --offset -q --quiet --json -h --help" ;;
    run) echo "-d --drive -h --help" ;;
    dos) echo "-t --timeout -n --runs -c --clock -h --help" ;;
  esac
}
_selfx_valued() {
  case $1 in
    make) echo "-m --method -p --password -x --exclude -C --directory -d --date --name --from -O --offset" ;;
    list | test) echo "-O --offset -P --password" ;;
    extract) echo "-d --directory -P --password -O --offset" ;;
    run) echo "-d --drive" ;;
    dos) echo "-t --timeout -n --runs" ;;
  esac
}

# The entry names of FILE that start with PREFIX, in either case, as extract matches them.
_selfx_entry_names() {
  local selfx=$1 file=$2 offset=$3 prefix=$4 name
  local -a list=("$selfx" list -1)
  [[ -n $offset ]] && list+=(-O "$offset")
  while IFS= read -r name; do
    [[ ${name,,} == "${prefix,,}"* ]] && COMPREPLY+=("$name")
  done < <("${list[@]}" -- "$file" 2>/dev/null)
  if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == */ ]]; then
    compopt -o nospace 2>/dev/null
  fi
}

_selfx_files() {
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen "$1" -- "$2")
}

_selfx() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  [[ $COMP_CWORD -gt 0 ]] && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  if [[ $COMP_CWORD -eq 1 ]]; then
    mapfile -t COMPREPLY < <(compgen -W "make list extract test run dos help -h --help -V --version" -- "$cur")
    return
  fi
  local command=${COMP_WORDS[1]}
  if [[ $command == help ]]; then
    [[ $COMP_CWORD -eq 2 ]] && mapfile -t COMPREPLY < <(compgen -W "make list extract test run dos" -- "$cur")
    return
  fi
  local options valued
  options=$(_selfx_options "$command")
  valued=$(_selfx_valued "$command")
  [[ -z $options ]] && return

  # The words before this one: the positional arguments, and the offset given.
  local -a positional=()
  local i word ended= offset=
  for ((i = 2; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ -z $ended && $word == -- ]]; then
      ended=1
    elif [[ -z $ended && $word == -?* ]]; then
      if [[ " $valued " == *" $word "* ]]; then
        i=$((i + 1))
        [[ $word == -O || $word == --offset ]] && offset=${COMP_WORDS[i]}
      fi
      [[ $word == --offset=* ]] && offset=${word#--offset=}
    else
      positional+=("$word")
    fi
    # What follows a run or dos program's name is its own command line.
    if [[ ($command == run || $command == dos) && ${#positional[@]} -gt 0 ]]; then
      _selfx_files -f "$cur"
      return
    fi
  done

  if [[ " $valued " == *" $prev "* ]]; then
    case $prev in
      -C | --directory) _selfx_files -d "$cur" ;;
      --from) _selfx_files -f "$cur" ;;
      -m | --method) mapfile -t COMPREPLY < <(compgen -W "store pack squeeze crunch squash 1 2 3 4 5 6 8 9" -- "$cur") ;;
    esac
    return
  fi
  if [[ -z $ended && $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  if [[ $command == extract && ${#positional[@]} -gt 0 ]]; then
    _selfx_entry_names "${COMP_WORDS[0]}" "${positional[0]}" "$offset" "$cur"
    return
  fi
  _selfx_files -f "$cur"
}
complete -F _selfx selfx
