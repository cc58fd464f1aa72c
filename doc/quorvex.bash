# bash completion for quorvex                              -*- shell-script -*-

_quorvex() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}

  case $prev in
    -C | --directory)
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
    --message | --door32)
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    --users | --first)
      return  # a number: nothing to offer
      ;;
    --charset)
      COMPREPLY=($(compgen -W "cp437 cp850 cp1252 latin1 utf-8 utf-16" -- "$cur"))
      return
      ;;
    -h | --help | -V | --version)
      return
      ;;
  esac

  case $cur in
    --directory=*)
      COMPREPLY=($(compgen -d -- "${cur#*=}"))
      return
      ;;
    --message=* | --door32=*)
      COMPREPLY=($(compgen -f -- "${cur#*=}"))
      return
      ;;
  esac

  local i word options users="" mode="" recover=""
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      --) return ;;  # no more options
      --users | --users=*) users=yes ;;
      --append | --over-write) mode=yes ;;
      --recover) recover=yes ;;
    esac
  done

  if [[ $cur == -* || -z $cur ]]; then
    if [[ -n $recover ]]; then
      options="-C --directory -q --quiet"
    elif [[ -z $users ]]; then
      options="-C --directory --users --ansi-bbs --door32 --raw --recover --check --sco-keys -h --help -V --version"
    else
      options="-C --directory --message --charset --first --dry-run --allow-empty -q --quiet"
      [[ -z $mode ]] && options+=" --append --over-write"
    fi
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  fi
}
complete -F _quorvex -o filenames quorvex
