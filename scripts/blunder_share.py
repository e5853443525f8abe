#!/usr/bin/env python3
"""The share of Vardel's moves that lose more than 300 centipawns.

For each PGN file (as scripts/calibrate_level.sh writes them, one match a
file: vardel-LEVEL_vs_ANCHOR.pgn), every move of Vardel's is judged by
Stockfish: a search to depth 14 of the position before the move and one of
the position after it; the move's loss is the difference of the two scores
from Vardel's side, each score held within +/-1000 centipawns (a mate counts
as 1000), so that a won position that stays won costs nothing. A move that
loses more than the threshold is a blunder. Vardel's side in a game is told
by the players' names; where both are Vardel (a level against a level), the
colours alternate as scripts/match.sh plays them, White first.

The games are turned into coordinate moves by `vardel-tools pgnmoves`.

usage: blunder_share.py [--depth 14] [--threshold 300] [--games N]
                        [--tools build/vardel-tools] [--stockfish stockfish] PGN...
"""
import argparse
import os
import subprocess
import sys

LIMIT = 1000


class Stockfish:
    def __init__(self, program):
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)
        self.send("uci")
        self.wait("uciok")
        self.send("setoption name Threads value 1")
        self.send("setoption name Hash value 16")
        self.send("isready")
        self.wait("readyok")

    def send(self, line):
        self.process.stdin.write(line + "\n")

    def wait(self, word):
        for line in self.process.stdout:
            if line.split()[:1] == [word]:
                return line
        sys.exit("stockfish ended")

    def score(self, start, moves, depth):
        """The score of the position for the side to move, within +/-LIMIT."""
        position = "position startpos" if start == "startpos" else "position fen " + start
        if moves:
            position += " moves " + " ".join(moves)
        self.send(position)
        self.send(f"go depth {depth}")
        value = 0
        for line in self.process.stdout:
            words = line.split()
            if words[:1] == ["bestmove"]:
                break  # "(none)" after "score mate 0" (mated) or "score cp 0" (stalemate)
            if "score" in words:
                kind, number = words[words.index("score") + 1: words.index("score") + 3]
                value = int(number)
                if kind == "mate":  # mate 0: the side to move is mated
                    value = LIMIT if value > 0 else -LIMIT
        return max(-LIMIT, min(LIMIT, value))

    def close(self):
        self.send("quit")
        self.process.wait()


def games_of(tools, path):
    output = subprocess.run([tools, "pgnmoves", path], capture_output=True, text=True).stdout
    for line in output.splitlines():
        white, black, result, start, moves = (line.split("\t") + [""] * 5)[:5]
        yield white, black, start, moves.split()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--depth", type=int, default=14)
    parser.add_argument("--threshold", type=int, default=300)
    parser.add_argument("--games", type=int, default=0, help="at most this many games a file")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--tools", default=os.path.join(here, "..", "build", "vardel-tools"))
    parser.add_argument("--stockfish", default="/usr/games/stockfish")
    parser.add_argument("pgn", nargs="+")
    arguments = parser.parse_args()
    judge = Stockfish(arguments.stockfish)
    for path in arguments.pgn:
        moves_judged = blunders = 0
        for number, (white, black, start, moves) in enumerate(games_of(arguments.tools, path)):
            if arguments.games and number >= arguments.games:
                break
            white_is_vardel = white.startswith("Vardel")
            if white_is_vardel and black.startswith("Vardel"):
                white_is_vardel = number % 2 == 0
            elif not white_is_vardel and not black.startswith("Vardel"):
                continue
            # The side to move at the start: from the FEN, White from the start position.
            white_to_move = start == "startpos" or start.split()[1] == "w"
            for ply in range(len(moves)):
                vardel_moves = white_to_move == white_is_vardel if ply % 2 == 0 else \
                    white_to_move != white_is_vardel
                if not vardel_moves:
                    continue
                before = judge.score(start, moves[:ply], arguments.depth)
                # After the move the opponent is to move: its score, negated.
                after = -judge.score(start, moves[:ply + 1], arguments.depth)
                loss = before - after
                moves_judged += 1
                if loss > arguments.threshold:
                    blunders += 1
        share = 100.0 * blunders / moves_judged if moves_judged else 0.0
        print(f"{os.path.basename(path)}: {blunders} of {moves_judged} moves lose more than "
              f"{arguments.threshold} cp ({share:.1f} %)")
    judge.close()


if __name__ == "__main__":
    main()
