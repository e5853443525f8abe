#!/usr/bin/env python3
"""Compares search speed (nodes per second) with the installed UCI peers.

Each engine searches four positions, one fresh process per search, one
thread, a 16 MB table and a fixed "go movetime"; its speed is the nps field of
the last "info" line that carries one. The searches run one after the other,
never two at a time, the engines taking turns run by run. The classic peers
(Toga II, Glaurung) are the yardstick: the last column is Vardel's speed over
the best of them.
Other installed peers (Stockfish, Fruit, Ethereal) are shown for reference.

usage: search_speed.py [--movetime MS] [--runs N] [--peers LIST] [ENGINE]
  ENGINE     Vardel's binary (default build/vardel beside this script)
  --movetime milliseconds per search (default 2000)
  --runs     searches per engine and position; the median is shown (default 1)
  --peers    comma-separated peer labels to run, or "none" (default: all installed)

Vardel reports no closing info line, so its figure comes from its last new
best line, which may lie well before the end of the search: on a busy machine
take several runs.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

POSITIONS = [
    ("start", "startpos"),
    ("italian", "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"),
    ("kiwipete", "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"),
    ("rook ending", "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"),
]

# (label, program name, classic yardstick?)
PEERS = [
    ("toga2", "toga2", True),
    ("glaurung", "glaurung", True),
    ("stockfish", "stockfish", False),
    ("fruit", "fruit", False),
    ("ethereal", "ethereal-chess", False),
]

GAMES_PATH = os.pathsep.join([os.environ.get("PATH", ""), "/usr/games", "/usr/local/games"])


class Engine:
    def __init__(self, command, arguments=()):
        self.process = subprocess.Popen([command, *arguments], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0)

    def send(self, text):
        self.process.stdin.write((text + "\n").encode())

    def read_until(self, prefix, seen=None, timeout=60.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("engine ended")
            text = line.decode(errors="replace").strip()
            if seen is not None:
                seen.append(text)
            if text.startswith(prefix):
                return text
        raise RuntimeError("no '%s' within %.0f s" % (prefix, timeout))

    def close(self):
        try:
            self.send("quit")
            self.process.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()


def field(words, name):
    if name in words:
        index = words.index(name)
        if index + 1 < len(words) and words[index + 1].isdigit():
            return int(words[index + 1])
    return None


def search_nps(command, position, movetime, threads=1):
    """One search in a fresh process with the given number of threads: the nps
    of its last info line that has one."""
    engine = Engine(command)
    try:
        engine.send("uci")
        options = []
        engine.read_until("uciok", options)
        for line in options:
            # "option name Threads ..." or "option name Number of Threads ...".
            if line.startswith("option name ") and " type spin" in line:
                name = line[len("option name "):line.index(" type spin")]
                if name in ("Threads", "Number of Threads"):
                    engine.send("setoption name %s value %d" % (name, threads))
                elif name == "Hash":
                    engine.send("setoption name Hash value 16")
        engine.send("isready")
        engine.read_until("readyok")
        engine.send("ucinewgame")
        engine.send("position " + position)
        engine.send("isready")
        engine.read_until("readyok")
        engine.send("go movetime %d" % movetime)
        lines = []
        engine.read_until("bestmove", lines, timeout=movetime / 1000.0 + 60.0)
    finally:
        engine.close()
    # Some engines print "nps 0" before their first full second.
    nps = None
    for line in lines:
        words = line.split()
        if words and words[0] == "info" and field(words, "nps"):
            nps = field(words, "nps")
    return nps


def main():
    parser = argparse.ArgumentParser(description="Search speed against the installed UCI peers.")
    parser.add_argument("engine", nargs="?",
                        default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                             "build", "vardel"))
    parser.add_argument("--movetime", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--peers", default="")
    args = parser.parse_args()
    if args.movetime <= 0 or args.runs <= 0:
        sys.exit("--movetime and --runs must be positive")
    wanted = None if not args.peers else set(args.peers.split(",")) - {"none"}
    if not os.access(args.engine, os.X_OK):
        sys.exit("no engine binary at %s (build it first)" % args.engine)

    engines = [("vardel", os.path.abspath(args.engine), False)]
    for label, program, classic in PEERS:
        if wanted is not None and label not in wanted:
            continue
        found = shutil.which(program, path=GAMES_PATH)
        if found:
            engines.append((label, found, classic))
    print("movetime %d ms, %d run(s) per search, median nps; peers: %s" %
          (args.movetime, args.runs, ", ".join(label for label, _, _ in engines[1:]) or "none"))

    header = "%-12s" % "position" + "".join("%12s" % label for label, _, _ in engines)
    print(header + "%14s" % "vardel/best")
    for name, position in POSITIONS:
        # The engines take turns run by run, so that a machine that slows
        # down or speeds up during the call weighs on all of them alike.
        samples = {label: [] for label, _, _ in engines}
        for _ in range(args.runs):
            for label, command, _ in engines:
                nps = search_nps(command, position, args.movetime)
                if nps is not None:
                    samples[label].append(nps)
        speeds = {label: int(statistics.median(found)) if found else None
                  for label, found in samples.items()}
        row = "%-12s" % name
        for label, _, _ in engines:
            row += "%12s" % (speeds[label] if speeds[label] is not None else "-")
        classic = [speeds[label] for label, _, is_classic in engines
                   if is_classic and speeds[label]]
        if classic and speeds["vardel"]:
            row += "%14.2f" % (speeds["vardel"] / max(classic))
        else:
            row += "%14s" % "-"
        print(row, flush=True)


if __name__ == "__main__":
    main()
