#!/usr/bin/env python3
"""Won endings played out against Stockfish, with and without endgame tables.

Vardel plays the winning side of each position at a fixed time a move;
Stockfish defends with the Syzygy tables of the same folder. Each position
is played once with Vardel's SyzygyPath set to the folder and once without.
A game ends in mate, stalemate, a draw by the 50-move rule or threefold
repetition, or bare material; the script counts the mates.

    scripts/syzygy_endings.py [--engine build/vardel] [--tables DIR]
                              [--movetime 300] [--stockfish /usr/games/stockfish]

A measurement, not a test: it takes some minutes. A second Stockfish judges
the moves (legal move count, check, the FEN after each move).
"""

import argparse
import os
import subprocess
import sys

POSITIONS = [
    ("KBNvK, pieces in the a1 corner", "8/8/8/3k4/8/8/8/KBN5 w - - 0 1"),
    ("KBNvK, pieces in the h1 corner", "8/8/8/4k3/8/8/8/5NBK w - - 0 1"),
    ("KBNvK, pieces in the h8 corner", "5NBK/8/8/8/3k4/8/8/8 w - - 0 1"),
    ("KQvKR", "8/8/4k3/8/2r5/8/8/4K2Q w - - 0 1"),
    ("KBBvK", "8/8/8/4k3/8/8/8/2B1KB2 w - - 0 1"),
    ("KPvK", "4k3/8/8/8/8/4K3/4P3/8 w - - 0 1"),
]

MAX_PLIES = 400


class Uci:
    def __init__(self, command, options=()):
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.send("uci")
        self.wait_for("uciok")
        for name, value in options:
            self.send(f"setoption name {name} value {value}")
        self.send("isready")
        self.wait_for("readyok")

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def wait_for(self, prefix):
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("engine ended")
            line = line.rstrip("\r\n")
            lines.append(line)
            if line.startswith(prefix):
                return lines

    def best_move(self, fen, moves, movetime):
        self.send(f"position fen {fen}" + (" moves " + " ".join(moves) if moves else ""))
        self.send(f"go movetime {movetime}")
        return self.wait_for("bestmove")[-1].split()[1]

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=5)
        except Exception:
            self.proc.kill()


class Judge(Uci):
    """Stockfish as the rule keeper: FEN, check and the number of legal moves."""

    def state(self, fen, moves):
        self.send(f"position fen {fen}" + (" moves " + " ".join(moves) if moves else ""))
        self.send("d")
        lines = self.wait_for("Checkers:")
        new_fen = next(l for l in lines if l.startswith("Fen:"))[5:].strip()
        in_check = lines[-1].split(":", 1)[1].strip() != ""
        self.send("go perft 1")
        count = int(self.wait_for("Nodes searched")[-1].split(":")[1])
        return new_fen, in_check, count


def bare(fen):
    pieces = [c for c in fen.split()[0] if c.isalpha() and c not in "Kk"]
    return len(pieces) == 0 or (len(pieces) == 1 and pieces[0] in "NBnb")


def play(args, fen, with_tables):
    options = [("SyzygyPath", args.tables)] if with_tables else []
    vardel = Uci([args.engine], options)
    stockfish = Uci([args.stockfish], [("SyzygyPath", args.tables), ("Threads", 1)])
    judge = Judge([args.stockfish])
    moves = []
    seen = {}
    winner_side = fen.split()[1]
    try:
        while len(moves) < MAX_PLIES:
            current, in_check, legal = judge.state(fen, moves)
            side = current.split()[1]
            if legal == 0:
                return "mate" if in_check and side != winner_side else (
                    "stalemate" if not in_check else "lost")
            if int(current.split()[4]) >= 100:
                return "50-move draw"
            key = " ".join(current.split()[:4])
            seen[key] = seen.get(key, 0) + 1
            if seen[key] >= 3:
                return "repetition"
            if bare(current):
                return "bare material"
            player = vardel if side == winner_side else stockfish
            moves.append(player.best_move(fen, moves, args.movetime))
        return "unfinished"
    finally:
        for engine in (vardel, stockfish, judge):
            engine.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--engine", default="build/vardel")
    parser.add_argument("--tables", default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "syzygy"))
    parser.add_argument("--stockfish", default="/usr/games/stockfish")
    parser.add_argument("--movetime", type=int, default=300)
    args = parser.parse_args()
    args.tables = os.path.abspath(args.tables)
    if not os.path.isdir(args.tables):
        sys.exit(f"no tables in {args.tables}")
    totals = {True: 0, False: 0}
    for with_tables in (True, False):
        label = "with tables" if with_tables else "without tables"
        for name, fen in POSITIONS:
            outcome = play(args, fen, with_tables)
            totals[with_tables] += outcome == "mate"
            print(f"{label:15} {name:32} {outcome}", flush=True)
    count = len(POSITIONS)
    print(f"mates with tables: {totals[True]} of {count}; without: {totals[False]} of {count}")


if __name__ == "__main__":
    main()
