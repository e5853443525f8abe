#!/usr/bin/env bash
# Measures one of Vardel's strength levels: matches of Vardel at that level
# (its switch -elo) against rated anchors under xboard (scripts/match.sh, one
# game at a time, both engines started afresh for each game), the result of
# each match appended to DIR/results.tsv, then the Elo of every level in that
# file fitted by maximum likelihood (scripts/strength_fit.py). With -j the
# games of all anchors are split into matches of a few games that run side by
# side, each from its own turn of the openings.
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
jobs=1
start=0
vardel=$here/../build/vardel
anchors=()

usage() {
    cat >&2 <<EOF
usage: $0 [-n GAMES] [-t MIN[:SEC]] [-i INC] [-d DIR] [-e VARDEL] [-j JOBS] [-s FIRST] [-a ANCHOR]... ELO
  Plays Vardel at level ELO against each anchor and fits the levels' Elo.
  -n GAMES     games per anchor (default $games)
  -t, -i       time control and increment, as scripts/match.sh (default $time_control + $increment)
  -d DIR       where the games (PGN) and results.tsv go (default $directory)
  -e VARDEL    the engine binary (default build/vardel)
  -j JOBS      matches played at the same time (default 1); each anchor's games are
               split into matches of at most 20, so keep JOBS below the processors
  -s FIRST     start from this opening of scripts/openings.epd (0 the first; default 0),
               so that runs of a few games each cover all of them
  -a ANCHOR    instead of the default anchors (repeatable): stockfish-N (UCI_Elo N,
               1350 to 2850), vardel-N (another level), fairymax, phalanx, sjeng,
               gnuchess, glaurung, toga2 (rate these with strength_fit.py --anchor)
EOF
    exit 2
}

while getopts ":n:t:i:d:e:j:s:a:h" option; do
    case $option in
    n) [[ $OPTARG =~ ^[1-9][0-9]*$ ]] || usage; games=$OPTARG ;;
    t) time_control=$OPTARG ;;
    i) increment=$OPTARG ;;
    d) directory=$OPTARG ;;
    e) vardel=$OPTARG ;;
    j) [[ $OPTARG =~ ^[1-9][0-9]*$ ]] || usage; jobs=$OPTARG ;;
    s) [[ $OPTARG =~ ^[0-9]+$ ]] || usage; start=$OPTARG ;;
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

opponent_command() {
    case $1 in
    stockfish-*) opponent=(-u -O UCI_LimitStrength=true -O "UCI_Elo=${1#stockfish-}"
                           -O Threads=1 stockfish) ;;
    vardel-*) opponent=("$vardel" -xboard -elo "${1#vardel-}") ;;
    fairymax | phalanx | sjeng) opponent=("$1") ;;
    gnuchess) opponent=(gnuchess --xboard) ;;
    glaurung | toga2) opponent=(-u "$1") ;;
    *) echo "unknown anchor $1" >&2; usage ;;
    esac
}
for anchor in "${anchors[@]}"; do opponent_command "$anchor"; done

work=$(mktemp -d "${TMPDIR:-/tmp}/vardel-calibration.XXXXXX")
trap 'rm -rf "$work"' EXIT
openings=$here/openings.epd
grep -v -E '^[[:space:]]*(#|$)' "$openings" >"$work/openings"
positions=$(wc -l <"$work/openings")

# One match: PART of ANCHOR's games, GAMES of them from the opening FIRST on.
# Its report goes to $work/ANCHOR.PART.report, its games to .pgn beside it.
play_part() {
    local anchor=$1 part=$2 count=$3 first=$4 name=$work/$1.$2
    opponent_command "$anchor"
    { tail -n +$((first + 1)) "$work/openings"; head -n "$first" "$work/openings"; } >"$name.epd"
    "$here/match.sh" -r -n "$count" -t "$time_control" -i "$increment" -e "$vardel" \
        -L "$level" -o "$name.epd" -p "$name.pgn" "${opponent[@]}" >"$name.report" 2>&1 || true
}

# Matches of at most twenty games (an even number, so that each opening is
# played with both colours), each from the opening after the last one's.
parts=()
for anchor in "${anchors[@]}"; do
    share=$(((games + jobs - 1) / jobs))
    ((share > 20)) && share=20
    ((share % 2 == 1 && share < games)) && share=$((share + 1))
    part=0 done_games=0
    while ((done_games < games)); do
        count=$((games - done_games < share ? games - done_games : share))
        parts+=("$anchor $part $count $(((start + done_games / 2) % positions))")
        part=$((part + 1)) done_games=$((done_games + count))
    done
done
echo "vardel-$level: $games games against each of ${anchors[*]} at $time_control + $increment" \
     "in ${#parts[@]} matches, $jobs at a time"
running=0
for entry in "${parts[@]}"; do
    if ((running >= jobs)); then wait -n || true; running=$((running - 1)); fi
    # xvfb-run -a picks a free display by looking for a lock file: matches
    # started in the same instant could pick the same one.
    play_part $entry &
    running=$((running + 1))
    ((jobs == 1)) || sleep 3
done
wait

for anchor in "${anchors[@]}"; do
    pgn=$directory/vardel-${level}_vs_$anchor.pgn
    : >"$pgn"
    reports=()
    for entry in "${parts[@]}"; do
        read -r name part _ <<<"$entry"
        [ "$name" == "$anchor" ] || continue
        cat "$work/$anchor.$part.pgn" >>"$pgn" 2>/dev/null || true
        reports+=("$work/$anchor.$part.report")
    done
    # A game the anchor did not end by the rules says nothing about the level
    # and is left out: xboard does not wait for the second engine's features
    # in a match's first game, so Stockfish behind polyglot (which announces
    # them only once Stockfish runs) loses it on time after one move, and a
    # second Vardel is set up with "edit", which it does not know. Vardel's
    # own losses count whatever the reason.
    score=$(awk '
        /^game [0-9]+: / {
            won = ($4 == "White," && $5 == "1-0") || ($4 == "Black," && $5 == "0-1")
            lost = ($4 == "White," && $5 == "0-1") || ($4 == "Black," && $5 == "1-0")
            if (/not by the rules/ && !lost) { ++skipped; next }
            if (won) ++w; else if (lost) ++l; else if ($5 == "1/2-1/2") ++d
        }
        END { printf "%d\t%d\t%d\t%d", w, d, l, skipped }' "${reports[@]}")
    read -r w d l skipped <<<"$score"
    echo "vardel-$level against $anchor: +$w =$d -$l ($((w + d + l)) games counted) PGN: $pgn"
    ((skipped == 0)) || echo "left out: $skipped game(s) the anchor did not end by the rules"
    printf 'vardel-%s\t%s\t%s\t%s\t%s\n' "$level" "$anchor" "$w" "$d" "$l" >>"$directory/results.tsv"
done
"$here/strength_fit.py" "$directory/results.tsv"
