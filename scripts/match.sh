#!/usr/bin/env bash
# Plays Vardel against another engine under xboard without its window and
# reports the result: games from a file of opening positions, each opening
# played twice with the colours swapped, a PGN file of the games, the score
# from Vardel's view, the games that did not end by the rules, and the Elo
# difference with its 95% error margin. Neither engine ponders: each thinks
# only on its own clock, so a search never shares the cores with the other's.
set -euo pipefail
# Debian installs xboard, polyglot and the engines there.
PATH=$PATH:/usr/games

here=$(cd "$(dirname "$0")" && pwd)
games=10
time_control=0:10
increment=0.1
openings=$here/openings.epd
pgn=match.pgn
vardel=$here/../build/vardel
uci=false
threads=
opponent_options=()
restart=false
level=
odds=1

usage() {
    cat >&2 <<EOF
usage: $0 [-n GAMES] [-t MIN[:SEC]] [-i INC] [-o OPENINGS] [-p PGN] [-e VARDEL] [-T THREADS]
       [-L ELO] [-x ODDS] [-r] [-u [-O NAME=VALUE]...] OPPONENT [ARGUMENTS...]
  Plays Vardel (with -xboard) against OPPONENT under xboard -noGUI in xvfb-run.
  -n GAMES     number of games, at least 1 (default $games); openings are taken in
               file order, each for two games with the colours swapped
  -t MIN[:SEC] time per game for each side, xboard's -tc (default $time_control)
  -i INC       increment in seconds per move (default $increment)
  -o OPENINGS  FEN or EPD lines, one position a line; "#" starts a comment line
               (default scripts/openings.epd)
  -p PGN       the games are written to this file, replacing it (default $pgn)
  -e VARDEL    the engine binary (default build/vardel)
  -T THREADS   Vardel searches with this many threads; it then speaks UCI
               through polyglot, and xboard's "cores" command reaches neither
               engine, so that each keeps the thread count given here
  -L ELO       Vardel plays at this strength (its switch -elo, or the options
               UCI_LimitStrength and UCI_Elo with -T)
  -x ODDS      time odds: OPPONENT's time and increment are divided by ODDS (a whole
               number), e.g. -t 0:40 -i 0.4 -x 4 gives it 10 s + 0.1 s
  -r           both engines are started afresh for every game, so that an engine
               that leaves (Vardel ends its process when it gives up a game) costs
               that game only
  -u           OPPONENT is a UCI engine, run through polyglot
  -O NAME=VALUE  a UCI option of OPPONENT (with -u; repeatable), e.g. Threads=1
  OPPONENT     an XBoard engine (fairymax, phalanx, gnuchess --xboard) or with -u
               a UCI engine (stockfish); ARGUMENTS are its own
example: $0 -n 4 -t 0:05 -i 0.1 /usr/games/fairymax
         $0 -n 200 -t 0:05 -i 0.05 -T 2 -u -O Threads=1 build/vardel
EOF
    exit 2
}

is_number() { [[ $1 =~ ^[0-9]+([.][0-9]+)?$ ]]; }

while getopts ":n:t:i:o:p:e:T:L:x:ruO:h" option; do
    case $option in
    n) [[ $OPTARG =~ ^[1-9][0-9]*$ ]] || usage; games=$OPTARG ;;
    t) [[ $OPTARG =~ ^[0-9]+(:[0-5][0-9])?$ && $OPTARG != 0 && $OPTARG != 0:00 ]] || usage
       time_control=$OPTARG ;;
    i) is_number "$OPTARG" || usage; increment=$OPTARG ;;
    o) openings=$OPTARG ;;
    p) pgn=$OPTARG ;;
    e) vardel=$OPTARG ;;
    T) [[ $OPTARG =~ ^[1-9][0-9]*$ ]] || usage; threads=$OPTARG ;;
    L) [[ $OPTARG =~ ^[0-9]+$ ]] || usage; level=$OPTARG ;;
    x) [[ $OPTARG =~ ^[1-9][0-9]*$ ]] || usage; odds=$OPTARG ;;
    r) restart=true ;;
    u) uci=true ;;
    O) [[ $OPTARG =~ ^[A-Za-z][A-Za-z0-9_]*=[^[:space:]]*$ ]] || usage
       opponent_options+=("$OPTARG") ;;
    *) usage ;;
    esac
done
shift $((OPTIND - 1))
(($# >= 1)) || usage
opponent=("$@")

((${#opponent_options[@]} == 0)) || $uci || usage
needed=(xboard xvfb-run)
if $uci || [ -n "$threads" ]; then needed+=(polyglot); fi
for program in "${needed[@]}"; do
    command -v "$program" >/dev/null ||
        { echo "$program is not installed (Debian package ${program/-run/})" >&2; exit 1; }
done
[ -x "$vardel" ] || { echo "no engine binary at $vardel (build first, or give -e)" >&2; exit 1; }
vardel=$(cd "$(dirname "$vardel")" && pwd)/$(basename "$vardel")
[ -r "$openings" ] || { echo "cannot read $openings" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vardel-match.XXXXXX")
trap 'rm -rf "$work"' EXIT

# xboard reads FEN lines: the first four fields of each record, counters reset.
awk '!/^[[:space:]]*(#|$)/ && NF >= 4 { print $1, $2, $3, $4, 0, 1 }' "$openings" >"$work/openings.fen"
positions=$(wc -l <"$work/openings.fen")
((positions > 0)) || { echo "no positions in $openings" >&2; exit 1; }

# xboard splits an engine's command line at blanks.
for word in "$vardel" "${opponent[@]}"; do
    [[ $word != *[[:space:]]* ]] || { echo "no blanks please in: $word" >&2; exit 1; }
done
opponent_command="${opponent[*]}"
vardel_command="$vardel -xboard"
if [ -n "$level" ]; then vardel_command="$vardel_command -elo $level"; fi

# polyglot speaks XBoard to xboard and UCI to the engine: polyglot_engine
# NAME COMMAND [OPTION=VALUE...] writes NAME.ini and prints the command that
# starts it. With thread counts of their own the engines must not hear
# xboard's "cores" (polyglot would turn it into their Threads option): a
# filter in front of polyglot drops it.
polyglot_engine() {
    local name=$1 command=$2 option
    shift 2
    {
        printf '[PolyGlot]\nEngineDir = %s\nEngineCommand = %s\nLog = false\nBook = false\n' \
            "$work" "$command"
        printf '[Engine]\n'
        for option in "$@"; do printf '%s = %s\n' "${option%%=*}" "${option#*=}"; done
    } >"$work/$name.ini"
    if [ -n "$threads" ]; then
        printf '#!/bin/sh\nsed -u "/^cores /d" | polyglot %s\n' "$work/$name.ini" >"$work/$name.sh"
        chmod +x "$work/$name.sh"
        echo "$work/$name.sh"
    else
        echo "polyglot $work/$name.ini"
    fi
}
if [ -n "$threads" ]; then
    strength=()
    if [ -n "$level" ]; then strength=(UCI_LimitStrength=true "UCI_Elo=$level"); fi
    vardel_command=$(polyglot_engine vardel "$vardel" "Threads=$threads" "${strength[@]}")
fi
if $uci; then
    opponent_command=$(polyglot_engine opponent "$opponent_command" "${opponent_options[@]}")
fi

reuse=true
if $restart; then reuse=false; fi
status=0
xvfb-run -a xboard -noGUI \
    -fcp "$vardel_command" -fd "$work" \
    -scp "$opponent_command" -sd "$work" \
    -mg "$games" -tc "$time_control" -inc "$increment" \
    -lpf "$work/openings.fen" -lpi -2 -rewindIndex "$positions" \
    -matchPause 1000 -ponderNextMove false -defaultHashSize 16 -defaultCacheSizeEGTB 0 -egtFormats "" \
    -soundProgram "" -autoCallFlag true -saveSettingsOnExit false \
    -reuseFirst "$reuse" -reuseSecond "$reuse" -firstTimeOdds 1 -secondTimeOdds "$odds" \
    -sgf "$work/games.pgn" -xexit >"$work/xboard.out" 2>&1 || status=$?
touch "$work/games.pgn"
cp "$work/games.pgn" "$pgn"
if ((status != 0)); then
    echo "xboard ended with exit code $status:" >&2
    tail -5 "$work/xboard.out" >&2
fi

# The games: Vardel is the first engine, White in the first game; the colours
# alternate, and the players' names tell them apart where they differ. The
# last comment before the result says how a game ended.
awk -v games="$games" -v opponent="$(basename "${opponent[0]}")" '
function finish() {
    if (result == "") return
    ++played
    comment = ""
    if (match(moves, /\{[^{}]*\}[[:space:]]*(1-0|0-1|1\/2-1\/2|\*)[[:space:]]*$/)) {
        comment = substr(moves, RSTART + 1)
        sub(/\}.*/, "", comment)
    }
    if (played == 1) first = white
    if (white != black) vardelWhite = (white == first)
    else vardelWhite = (played % 2 == 1)
    side = vardelWhite ? "White" : "Black"
    if (result == "1-0") outcome = vardelWhite ? "W" : "L"
    else if (result == "0-1") outcome = vardelWhite ? "L" : "W"
    else if (result == "1/2-1/2") outcome = "D"
    else outcome = "-"
    irregular = outcome == "-" || tolower(comment) ~ /illegal|forfeit|time|crash|exit|terminat|disconnect|abort|false|unknown|connection|stall/
    if (outcome != "-") ++count[outcome]
    if (irregular) ++broken
    printf "game %d: Vardel %s, %s {%s}%s\n", played, side, result, comment,
           irregular ? "  (not by the rules)" : ""
    result = ""; moves = ""
}
function elo(score,  e) {
    e = -400 * log(1 / score - 1) / log(10)
    return e > -0.5 && e < 0.5 ? 0 : e
}
/^\[Event /  { finish() }
/^\[White "/ { white = $0; sub(/^\[White "/, "", white); sub(/"\]\r?$/, "", white) }
/^\[Black "/ { black = $0; sub(/^\[Black "/, "", black); sub(/"\]\r?$/, "", black) }
/^\[Result "/ { result = $0; sub(/^\[Result "/, "", result); sub(/"\]\r?$/, "", result) }
!/^\[/ { sub(/\r$/, ""); moves = moves " " $0 }
END {
    finish()
    w = count["W"] + 0; d = count["D"] + 0; l = count["L"] + 0; n = w + d + l
    printf "Vardel vs %s: %d of %d games played\n", opponent, played + 0, games
    printf "Score: %d wins, %d draws, %d losses (W/D/L from Vardel'"'"'s view)", w, d, l
    if (n > 0) printf ", %.1f/%d = %.1f%%", w + d / 2, n, 100 * (w + d / 2) / n
    printf "\n"
    printf "Games not ended by the rules: %d\n", broken + 0
    if (n == 0) { print "Elo difference: no games"; exit }
    s = (w + d / 2) / n
    deviation = sqrt((w * (1 - s) ^ 2 + d * (0.5 - s) ^ 2 + l * s ^ 2) / n)
    margin = 1.96 * deviation / sqrt(n)
    if (s <= 0 || s >= 1) {
        printf "Elo difference: %s (a score of %d%% gives no finite estimate)\n",
               s <= 0 ? "-inf" : "+inf", 100 * s
    } else if (s - margin <= 0 || s + margin >= 1) {
        printf "Elo difference: %+.0f +/- inf (95%%)\n", elo(s)
    } else {
        printf "Elo difference: %+.0f +/- %.0f (95%%)\n", elo(s),
               (elo(s + margin) - elo(s - margin)) / 2
    }
}' "$work/games.pgn"
echo "PGN: $pgn"
exit "$status"
