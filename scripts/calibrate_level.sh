#!/usr/bin/env bash
# Measures one of Vardel's strength levels: matches of Vardel at that level
# (its switch -elo) against rated anchors under xboard (scripts/match.sh, one
# game at a time, both engines started afresh for each game), the result of
# each match appended to DIR/results.tsv, then the Elo of every level in that
# file fitted by maximum likelihood (scripts/strength_fit.py).
#
# Anchors by default: Stockfish 15.1 with its own UCI_LimitStrength at the
# level, 200 below and 200 above (its UCI_Elo runs from 1350 to 2850); a
# level below 1350 is chained to the levels 200 and 400 above it, which must
# have been measured into the same DIR first.
set -euo pipefail
PATH=$PATH:/usr/games

here=$(cd "$(dirname "$0")" && pwd)
games=20
time_control=0:10
increment=0.1
directory=calibration
vardel=$here/../build/vardel
anchors=()

usage() {
    cat >&2 <<EOF
usage: $0 [-n GAMES] [-t MIN[:SEC]] [-i INC] [-d DIR] [-e VARDEL] [-a ANCHOR]... ELO
  Plays Vardel at level ELO against each anchor and fits the levels' Elo.
  -n GAMES     games per anchor (default $games)
  -t, -i       time control and increment, as scripts/match.sh (default $time_control + $increment)
  -d DIR       where the games (PGN) and results.tsv go (default $directory)
  -e VARDEL    the engine binary (default build/vardel)
  -a ANCHOR    instead of the default anchors (repeatable): stockfish-N (UCI_Elo N,
               1350 to 2850), vardel-N (another level), fairymax, phalanx, sjeng,
               gnuchess, glaurung, toga2 (rate these with strength_fit.py --anchor)
EOF
    exit 2
}

while getopts ":n:t:i:d:e:a:h" option; do
    case $option in
    n) [[ $OPTARG =~ ^[1-9][0-9]*$ ]] || usage; games=$OPTARG ;;
    t) time_control=$OPTARG ;;
    i) increment=$OPTARG ;;
    d) directory=$OPTARG ;;
    e) vardel=$OPTARG ;;
    a) anchors+=("$OPTARG") ;;
    *) usage ;;
    esac
done
shift $((OPTIND - 1))
(($# == 1)) && [[ $1 =~ ^[0-9]+$ ]] || usage
level=$1
[ -x "$vardel" ] || { echo "no engine binary at $vardel" >&2; exit 1; }
vardel=$(cd "$(dirname "$vardel")" && pwd)/$(basename "$vardel")
mkdir -p "$directory"

if ((${#anchors[@]} == 0)); then
    if ((level >= 1350)); then
        for elo in $((level - 200)) "$level" $((level + 200)); do
            ((elo < 1350)) && elo=1350
            ((elo > 2850)) && elo=2850
            [[ " ${anchors[*]} " == *" stockfish-$elo "* ]] || anchors+=("stockfish-$elo")
        done
    else
        anchors=("vardel-$((level + 200))" "vardel-$((level + 400))")
    fi
fi

for anchor in "${anchors[@]}"; do
    case $anchor in
    stockfish-*) opponent=(-u -O UCI_LimitStrength=true -O "UCI_Elo=${anchor#stockfish-}"
                           -O Threads=1 stockfish) ;;
    vardel-*) opponent=("$vardel" -xboard -elo "${anchor#vardel-}") ;;
    fairymax | phalanx | sjeng) opponent=("$anchor") ;;
    gnuchess) opponent=(gnuchess --xboard) ;;
    glaurung | toga2) opponent=(-u "$anchor") ;;
    *) echo "unknown anchor $anchor" >&2; usage ;;
    esac
    pgn=$directory/vardel-${level}_vs_$anchor.pgn
    echo "vardel-$level against $anchor: $games games at $time_control + $increment"
    report=$("$here/match.sh" -r -n "$games" -t "$time_control" -i "$increment" -e "$vardel" \
        -L "$level" -p "$pgn" "${opponent[@]}") || true
    echo "$report" | grep -E '^(Score|Games not|Elo)'
    # A game the anchor did not end by the rules (its engine or polyglot too
    # slow to start, on a busy machine) says nothing about the level and is
    # left out; Vardel's own losses count whatever the reason.
    score=$(echo "$report" | awk '
        /^game [0-9]+: / {
            won = ($4 == "White," && $5 == "1-0") || ($4 == "Black," && $5 == "0-1")
            lost = ($4 == "White," && $5 == "0-1") || ($4 == "Black," && $5 == "1-0")
            if (/not by the rules/ && !lost) { ++skipped; next }
            if (won) ++w; else if (lost) ++l; else if ($5 == "1/2-1/2") ++d
        }
        END { printf "%d\t%d\t%d", w, d, l; if (skipped) printf "\n%d", skipped }')
    if [[ $score == *$'\n'* ]]; then
        echo "left out: ${score#*$'\n'} game(s) the anchor did not end by the rules"
        score=${score%%$'\n'*}
    fi
    printf 'vardel-%s\t%s\t%s\n' "$level" "$anchor" "$score" >>"$directory/results.tsv"
done
"$here/strength_fit.py" "$directory/results.tsv"
