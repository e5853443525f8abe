#!/usr/bin/env python3
"""Measures what a second search thread (or more) gives Vardel.

Two figures, each from fresh engine processes with a 16 MB table, one search
at a time:
  speed          nodes per second with N threads over that with one thread,
                 on the four positions of search_speed.py ("go movetime";
                 best of --rounds rounds, the thread counts taking turns run
                 by run). A search's speed is the nodes of all threads over
                 the whole search, as the log's statistics block gives them
                 ("Stellungen pro sek"): the nps of the last info line is
                 that of the moment the last new best line came, which may
                 be anywhere in the search, and nps grows over a search
                 (the first iterations are short and mostly setup), so that
                 figure's ratio swings by some tenths from run to run;
  time to depth  the time from "go depth D" to "bestmove" with N threads over
                 that with one thread, on the bench positions (read from
                 tools/search_commands.cpp): each position searched --repeat
                 times with each thread count, taking turns, the median time
                 of each; the median of the positions' ratios.
  along a game   the same for the first 40 positions of a game of Vardel's,
                 searched in turn by one process, as in a game: each search
                 starts on the table the earlier ones left; the summed time.
  processes      (--processes) N threads of one engine against N one-thread
                 engines searching at the same time: the most N threads can
                 get from the machine (its cores, caches and memory, with
                 nothing shared). Each process searches "go nodes --nodes",
                 the N threads together N times that, so that every thread
                 does about the work of one process and runs as long (with
                 --same-total the threads share --nodes, as a first version
                 of this comparison did: each thread then searches half as
                 long, and a search's speed changes over its length). A
                 search's speed is its nodes over its whole wall time (the
                 log's statistics block), the N processes' speeds summed;
                 the four speed positions and two endgames, the two set-ups
                 taking turns round by round; the ratio of the best of
                 --rounds rounds each, and the median of the rounds' ratios.

usage: thread_scaling.py [--threads N] [--movetime MS] [--rounds R] [--depth D]
                         [--repeat K] [--speed-only] [--processes] [--nodes K]
                         [--same-total] [ENGINE]
  ENGINE      Vardel's binary (default build/vardel beside this script)
  --threads   the thread count compared with one (default 2)
  --movetime  milliseconds per speed search (default 2000)
  --rounds    speed searches per position and thread count (default 3)
  --depth     the depth of the time-to-depth searches (default 9)
  --repeat    time-to-depth searches per position and thread count (default 3)
  --speed-only  only the speed figure
  --processes   only the comparison with N one-thread processes
  --nodes       the node limit of each process in that comparison (default 20000000)
  --same-total  the N threads together get --nodes instead of N times it

Run it on an otherwise idle machine: the figures mean nothing when other
programs take cores away from the threads.
"""
import argparse
import os
import re
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from search_speed import POSITIONS, Engine  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

# Vardel against itself at 150 ms a move, from the start position.
GAME = ("b1c3 d7d6 g1f3 c8d7 e2e3 g8f6 f1e2 b8c6 e1g1 e7e6 d2d4 f8e7 c1d2 e8g8 g1h1 a8c8 "
        "a1c1 g8h8 f1g1 e6e5 d4e5 d6e5 d1f1 d7f5 d2e1 e7d6 f3h4 f5e6 b2b3 f6g4 g2g3 g7g5 "
        "h4f3 f7f6 c3b5 d6c5 h2h3 g4h6 c1d1 d8e7").split()


# The endgames of the comparison with separate processes, besides the speed
# positions: Lasker-Reichhelm (a pawn ending the table decides) and a rook
# and bishop ending.
PROCESS_ENDGAMES = [
    ("pawn ending", "fen 8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1"),
    ("rook+bishop", "fen 3r2k1/5ppp/8/8/8/2B5/5PPP/6K1 w - - 0 1"),
]


def bench_positions():
    source = open(os.path.join(HERE, "..", "tools", "search_commands.cpp")).read()
    block = source[source.index("BENCH_POSITIONS[]"):]
    block = block[:block.index("};")]
    return re.findall(r'"([^"]+)"', block)


def start(command, threads, position, arguments=()):
    engine = Engine(command, arguments)
    engine.send("uci")
    engine.read_until("uciok")
    engine.send("setoption name Threads value %d" % threads)
    engine.send("setoption name Hash value 16")
    engine.send("ucinewgame")
    engine.send("position " + position)
    engine.send("isready")
    engine.read_until("readyok")
    return engine


def whole_search_nps(logged, position, movetime, threads):
    """One search in a fresh process with a log: its nodes per second over
    the whole search. logged is a copy of the binary in a directory of its
    own, so that the log it writes beside itself is this script's alone."""
    log = logged + ".log"
    if os.path.exists(log):
        os.remove(log)
    engine = start(logged, threads, position, ["-log"])
    try:
        engine.send("go movetime %d" % movetime)
        engine.read_until("bestmove", timeout=movetime / 1000.0 + 60.0)
    finally:
        engine.close()
    with open(log, "rb") as text:
        figures = re.findall(rb"Stellungen pro sek: ([0-9.]+)", text.read())
    return float(figures[-1]) if figures else 0.0


def logged_search_nps(logs):
    """The whole-search nodes per second of the last statistics block in
    each of the logs."""
    speeds = []
    for log in logs:
        with open(log, "rb") as text:
            figures = re.findall(rb"Stellungen pro sek: ([0-9.]+)", text.read())
        speeds.append(float(figures[-1]) if figures else 0.0)
    return speeds


def side_by_side_nps(copies, position, nodes, threads):
    """len(copies) engines, each with the given threads and its own log,
    search "go nodes" at the same time: their summed whole-search speed."""
    logs = [copy + ".log" for copy in copies]
    for log in logs:
        if os.path.exists(log):
            os.remove(log)
    engines = []
    try:
        for copy in copies:
            engines.append(start(copy, threads, position, ["-log"]))
        for engine in engines:
            engine.send("go nodes %d" % nodes)
        for engine in engines:
            engine.read_until("bestmove", timeout=600.0)
    finally:
        for engine in engines:
            engine.close()
    return sum(logged_search_nps(logs))


def compare_with_processes(command, n, nodes, rounds, same_total):
    threaded_nodes = nodes if same_total else n * nodes
    print("%d threads (go nodes %d) against %d one-thread processes (go nodes %d each) at the "
          "same time: nodes per second over the whole search, best of %d rounds and the median "
          "of the rounds' ratios" % (n, threaded_nodes, n, nodes, rounds))
    print("%-12s%14s%14s%10s%10s" % ("position", "%d threads" % n, "%d processes" % n, "ratio",
                                     "median"))
    ratios = []
    with tempfile.TemporaryDirectory() as directory:
        copies = []
        for index in range(n):
            os.mkdir(os.path.join(directory, str(index)))
            copies.append(os.path.join(directory, str(index), "vardel"))
            shutil.copy2(command, copies[-1])
        for name, position in POSITIONS + PROCESS_ENDGAMES:
            threaded = separate = 0.0
            round_ratios = []
            for _ in range(rounds):
                t = side_by_side_nps(copies[:1], position, threaded_nodes, n)
                p = side_by_side_nps(copies, position, nodes, 1)
                threaded, separate = max(threaded, t), max(separate, p)
                round_ratios.append(t / p if p else 0.0)
            ratio = threaded / separate if separate else 0.0
            ratios.append(ratio)
            print("%-12s%14d%14d%10.3f%10.3f" % (name, threaded, separate, ratio,
                                                 statistics.median(round_ratios)), flush=True)
    print("ratio to %d processes: min %.3f, median %.3f" % (n, min(ratios),
                                                           statistics.median(ratios)))


def time_to_depth(command, threads, fen, depth):
    engine = start(command, threads, "fen " + fen)
    try:
        began = time.monotonic()
        engine.send("go depth %d" % depth)
        engine.read_until("bestmove", timeout=600.0)
        return time.monotonic() - began
    finally:
        engine.close()


def time_along_game(command, threads, depth):
    engine = start(command, threads, "startpos")
    try:
        total = 0.0
        for ply in range(len(GAME)):
            engine.send(" ".join(["position startpos", "moves"] + GAME[:ply]) if ply else
                        "position startpos")
            engine.send("isready")
            engine.read_until("readyok")
            began = time.monotonic()
            engine.send("go depth %d" % depth)
            engine.read_until("bestmove", timeout=600.0)
            total += time.monotonic() - began
        return total
    finally:
        engine.close()


def main():
    parser = argparse.ArgumentParser(description="Speed-up from several search threads.")
    parser.add_argument("engine", nargs="?", default=os.path.join(HERE, "..", "build", "vardel"))
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--movetime", type=int, default=2000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--depth", type=int, default=9)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--speed-only", action="store_true")
    parser.add_argument("--processes", action="store_true")
    parser.add_argument("--nodes", type=int, default=20000000)
    parser.add_argument("--same-total", action="store_true")
    args = parser.parse_args()
    if min(args.threads - 1, args.movetime, args.rounds, args.depth, args.repeat, args.nodes) <= 0:
        sys.exit("--threads must be at least 2, the other numbers positive")
    if not os.access(args.engine, os.X_OK):
        sys.exit("no engine binary at %s (build it first)" % args.engine)
    command = os.path.abspath(args.engine)
    n = args.threads
    if args.processes:
        compare_with_processes(command, n, args.nodes, args.rounds, args.same_total)
        return

    print("speed: nps of the whole search, best of %d rounds of %d ms" %
          (args.rounds, args.movetime))
    print("%-12s%12s%12s%10s" % ("position", "1 thread", "%d threads" % n, "ratio"))
    ratios = []
    with tempfile.TemporaryDirectory() as directory:
        logged = os.path.join(directory, "vardel")
        shutil.copy2(command, logged)
        for name, position in POSITIONS:
            best = {1: 0.0, n: 0.0}
            for _ in range(args.rounds):
                for threads in (1, n):
                    best[threads] = max(best[threads],
                                        whole_search_nps(logged, position, args.movetime, threads))
            ratio = best[n] / best[1] if best[1] else 0.0
            ratios.append(ratio)
            print("%-12s%12d%12d%10.2f" % (name, best[1], best[n], ratio), flush=True)
    print("speed ratio: min %.2f, median %.2f" % (min(ratios), statistics.median(ratios)))
    if args.speed_only:
        return

    print("\ntime to depth %d, seconds, median of %d searches" % (args.depth, args.repeat))
    print("%-4s%12s%12s%10s" % ("pos", "1 thread", "%d threads" % n, "ratio"))
    ratios = []
    for index, fen in enumerate(bench_positions(), 1):
        times = {1: [], n: []}
        for _ in range(args.repeat):
            for threads in (1, n):
                times[threads].append(time_to_depth(command, threads, fen, args.depth))
        one = statistics.median(times[1])
        more = statistics.median(times[n])
        ratio = more / one if one > 0 else 0.0
        ratios.append(ratio)
        print("%-4d%12.3f%12.3f%10.2f" % (index, one, more, ratio), flush=True)
    print("time-to-depth ratio: median %.2f" % statistics.median(ratios))

    print("\nalong a game, depth %d, %d positions, seconds" % (args.depth, len(GAME)))
    one = time_along_game(command, 1, args.depth)
    more = time_along_game(command, n, args.depth)
    print("1 thread %.2f, %d threads %.2f, ratio %.2f" % (one, n, more, more / one))


if __name__ == "__main__":
    main()
