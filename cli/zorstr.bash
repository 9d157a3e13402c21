# bash completion for zorstr: the commands, their options and the values of
# the options that take a fixed set of them; files everywhere else.
_zorstr() {
    local cur prev command
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "grep replace find convert hash case trim split debug-pattern version --help" -- "$cur"))
        return
    fi
    command=${COMP_WORDS[1]}
    case "$prev" in
        --from|--to|-f|-t)
            if [ "$command" = convert ]; then
                COMPREPLY=($(compgen -W "utf8 utf16le utf16be" -- "$cur"))
                return
            fi ;;
        --kind) COMPREPLY=($(compgen -W "shift sj2 mscs" -- "$cur")); return ;;
        --units) COMPREPLY=($(compgen -W "8 16" -- "$cur")); return ;;
        --exclude-dir) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        -e|--regexp|-m|--max-count|-A|-B|-C|--after-context|--before-context|--context|-j|--jobs|--match-limit|\
        --include|--exclude|--set|--delim)
            return ;;
    esac
    case "$cur" in
        --binary-files=*) COMPREPLY=($(compgen -P --binary-files= -W "binary text without-match" -- "${cur#*=}")); return ;;
        --color=*|--colour=*) COMPREPLY=($(compgen -P "${cur%%=*}=" -W "auto always never" -- "${cur#*=}")); return ;;
    esac
    if [[ "$cur" == -* ]]; then
        local options
        case "$command" in
            grep) options="-e --regexp -f --file -F --fixed-strings -i --ignore-case -w --word-regexp -x --line-regexp
                   -v --invert-match -o --only-matching -c --count -l --files-with-matches -L --files-without-match
                   -q --quiet --silent -s --no-messages -m --max-count -n --line-number -b --byte-offset
                   -H --with-filename -h --no-filename -A --after-context -B --before-context -C --context
                   -z --null-data --line-buffered -a --text -I --binary-files= -r --recursive
                   -R --dereference-recursive --include= --exclude= --exclude-dir= -j --jobs --color --color=
                   --multiline --dotall --extended --utf8 --bytes --match-limit -V --version --help" ;;
            replace) options="-g --global -i --ignore-case --multiline --dotall --extended --utf8 --bytes
                      --match-limit --help" ;;
            find) options="--rev --any -H -h --help" ;;
            convert) options="-f --from -t --to --bom --lenient --help" ;;
            hash) options="--kind --units --help" ;;
            case) options="--upper --lower --help" ;;
            trim) options="--set --start --end --help" ;;
            split) options="--delim --help" ;;
            debug-pattern) options="-i --ignore-case --multiline --dotall --extended -g --global --help" ;;
            *) options="--help" ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _zorstr zorstr
