#!/usr/bin/env python3
"""Measures how late "go movetime T" answers, as a GUI sees it.

Starts the engine once, and for each run sends a position and "go movetime T",
then times from writing the "go" line to reading the "bestmove" line. Prints
the distribution of (elapsed - T) per movetime: negative is early, positive
is an overshoot.

usage: movetime_overshoot.py ENGINE [RUNS] [MOVETIME ...]
"""
import statistics
import subprocess
import sys
import time

POSITIONS = [
    "startpos",
    "startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6",
    "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
]


def main():
    engine = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    movetimes = [int(t) for t in sys.argv[3:]] or [100, 500, 1000]
    process = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               bufsize=0)

    def send(text):
        process.stdin.write((text + "\n").encode())

    def read_until(prefix):
        while True:
            line = process.stdout.readline()
            if not line:
                raise SystemExit("engine ended")
            if line.startswith(prefix.encode()):
                return line

    send("isready")
    read_until("readyok")
    for movetime in movetimes:
        overshoots = []
        for run in range(runs):
            send("position " + POSITIONS[run % len(POSITIONS)])
            send("isready")
            read_until("readyok")
            start = time.monotonic()
            send("go movetime %d" % movetime)
            read_until("bestmove")
            overshoots.append((time.monotonic() - start) * 1000.0 - movetime)
        late = sum(1 for o in overshoots if o > 0)
        ordered = sorted(overshoots)
        p90 = ordered[min(len(ordered) - 1, int(0.9 * len(ordered)))]
        print("movetime %4d ms, %d runs: overshoot median %+.1f ms, p90 %+.1f ms, max %+.1f ms,"
              " min %+.1f ms, %d late" % (movetime, runs, statistics.median(overshoots), p90,
                                          max(overshoots), min(overshoots), late))
    send("quit")
    process.wait()


if __name__ == "__main__":
    main()
