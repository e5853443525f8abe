#!/usr/bin/env python3
"""Leaves the engine analysing for a long time, as a user in a GUI does, and
checks that the analysis holds.

usage: long_analysis.py [--minutes M] [--threads T] [--hash MB] [--protocol uci|xboard|both]
                        [--min-nodes N] [--move-every S] [--moves K] ENGINE_COMMAND...
  e.g. nice -n 10 scripts/long_analysis.py --minutes 30 build/vardel
       scripts/long_analysis.py --minutes 0.3 --min-nodes 0 build/vardel   (a short trial)

UCI: "go infinite" with the threads and the table asked for, for M minutes.
XBoard: an "analyze" session for M minutes with a "." status request every two
seconds; K moves are made into it every S seconds (every fourth one takes the
last move back), then the analysis of the last position is left alone.

Checked, for each conversation:
  - reports keep coming (info or thinking lines, stat01 answers);
  - the node count never falls within one search, and the last one reaches
    --min-nodes (default 2^32, which needs about 2.4 M nodes per second
    over 30 minutes);
  - the engine's resident memory (VmRSS from /proc) stays flat after the
    first minute (of a run of more than two minutes): it grows by no more
    than 1 % of itself + 4 MB;
  - "stop" (UCI) is answered with "bestmove" within 50 ms; "exit" plus a
    new position then start an analysis that reports within a second.
Prints the figures and one line per check; exit code 1 when one fails.
"""
import argparse
import os
import queue
import subprocess
import sys
import threading
import time

failures = 0

START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8"
ENDGAME = "8/5pk1/6p1/3P4/2P2K2/8/6P1/8 w - - 0 40"
# Moves played into the XBoard analysis, one at a time, from the start position.
GAME_MOVES = ["e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6", "e1g1", "f8e7"]
STOP_LIMIT_S = 0.050
FIRST_REPORT_LIMIT_S = 1.0
STATUS_EVERY_S = 2.0
RSS_EVERY_S = 5.0


def check(condition, what, detail=""):
    global failures
    print(("ok   " if condition else "FAIL ") + what + ("" if condition else ": " + detail))
    sys.stdout.flush()
    if not condition:
        failures += 1


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


class Engine:
    def __init__(self, command):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            self.lines.put((time.monotonic(), raw.decode("latin-1").rstrip("\n")))
        self.lines.put((time.monotonic(), None))

    def send(self, text):
        self.process.stdin.write(text.encode() + b"\n")
        self.process.stdin.flush()

    def next_line(self, seconds):
        """(arrival time, line) or (None, None) on timeout; line None at the end of output."""
        try:
            return self.lines.get(timeout=max(0.0, seconds))
        except queue.Empty:
            return None, None

    def expect(self, predicate, seconds):
        """The arrival time and line of the first line that predicate accepts, or (None, None)."""
        deadline = time.monotonic() + seconds
        while True:
            at, line = self.next_line(deadline - time.monotonic())
            if line is None:
                return None, None
            if predicate(line):
                return at, line

    def drain(self):
        lines = []
        while True:
            try:
                lines.append(self.lines.get_nowait())
            except queue.Empty:
                return lines

    def quit(self):
        try:
            self.send("quit")
            self.process.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()


class Watch:
    """Collects the reports and memory samples of one analysis."""

    def __init__(self, pid):
        self.pid = pid
        self.started = time.monotonic()
        self.report_times = []
        self.last_nodes = -1
        self.max_nodes = 0
        self.falls = []
        self.rss = []  # (seconds since start, kB)
        self.next_rss = 0.0

    def nodes(self, count, line):
        if count < self.last_nodes:
            self.falls.append("%d after %d: %s" % (count, self.last_nodes, line))
        self.last_nodes = count
        self.max_nodes = max(self.max_nodes, count)

    def new_search(self):
        self.last_nodes = -1

    def report(self, at):
        self.report_times.append(at)

    def sample_memory(self):
        now = time.monotonic() - self.started
        if now >= self.next_rss:
            kb = rss_kb(self.pid)
            if kb is not None:
                self.rss.append((now, kb))
            self.next_rss = now + RSS_EVERY_S

    def summary(self, name, minutes, min_nodes):
        elapsed = time.monotonic() - self.started
        gaps = [b - a for a, b in zip(self.report_times, self.report_times[1:])]
        print("%s: %.1f s, %d reports, longest gap between reports %.1f s" %
              (name, elapsed, len(self.report_times), max(gaps) if gaps else 0.0))
        print("%s: greatest node count %d (2^31 = %d, 2^32 = %d), %.2f M nodes per second" %
              (name, self.max_nodes, 2**31, 2**32, self.max_nodes / elapsed / 1e6))
        check(len(self.report_times) > 0, name + ": reports came")
        check(not self.falls, name + ": node counts never fall within a search",
              "; ".join(self.falls[:3]))
        check(self.max_nodes >= min_nodes, name + ": node count reached %d" % min_nodes,
              "reached %d" % self.max_nodes)
        if elapsed > 120 and self.rss:
            after = [kb for at, kb in self.rss if at >= 60]
            if after:
                base, top = after[0], max(after)
                print("%s: resident memory %d kB at 1 min, at most %d kB after, %d kB at the end" %
                      (name, base, top, after[-1]))
                check(top - base <= base // 100 + 4096, name + ": memory flat after the first minute",
                      "grew by %d kB" % (top - base))
        elif self.rss:
            print("%s: resident memory %d kB to %d kB (run too short to judge flatness)" %
                  (name, self.rss[0][1], max(kb for _, kb in self.rss)))


def number_after(words, key):
    try:
        return int(words[words.index(key) + 1])
    except (ValueError, IndexError):
        return None


def uci_session(command, args):
    engine = Engine(command)
    engine.send("uci")
    check(engine.expect(lambda l: l == "uciok", 10)[1] is not None, "uci: uciok")
    engine.send("setoption name Threads value %d" % args.threads)
    engine.send("setoption name Hash value %d" % args.hash)
    engine.send("isready")
    check(engine.expect(lambda l: l == "readyok", 60)[1] is not None, "uci: readyok")
    engine.drain()

    watch = Watch(engine.process.pid)
    engine.send("position fen " + MIDDLEGAME)
    engine.send("go infinite")
    deadline = watch.started + args.minutes * 60
    ended = False
    while time.monotonic() < deadline:
        at, line = engine.next_line(min(1.0, deadline - time.monotonic()))
        watch.sample_memory()
        if at is None:
            continue
        if line is None:
            ended = True
            break
        words = line.split()
        if words[:1] == ["info"]:
            watch.report(at)
            count = number_after(words, "nodes")
            if count is not None:
                watch.nodes(count, line)
        elif words[:1] == ["bestmove"]:
            check(False, "uci: no bestmove before stop", line)
    check(not ended, "uci: the engine stayed alive")

    sent = time.monotonic()
    engine.send("stop")
    at, line = engine.expect(lambda l: l.startswith("bestmove"), 10)
    answer = (at - sent) if at else None
    print("uci: stop answered after %s" % ("%.1f ms" % (answer * 1000) if answer else "no answer"))
    check(answer is not None and answer <= STOP_LIMIT_S, "uci: stop answered within 50 ms",
          "%s" % answer)
    watch.summary("uci", args.minutes, args.min_nodes)

    watch.new_search()
    sent = time.monotonic()
    engine.send("position fen " + ENDGAME)
    engine.send("go infinite")
    at, line = engine.expect(lambda l: " pv " in l, 30)
    first = (at - sent) if at else None
    print("uci: new position reported after %s" % ("%.1f ms" % (first * 1000) if first else "nothing"))
    check(first is not None and first <= FIRST_REPORT_LIMIT_S, "uci: a new position analyses at once")
    time.sleep(1)
    engine.send("stop")
    check(engine.expect(lambda l: l.startswith("bestmove"), 10)[1] is not None,
          "uci: the second analysis answers stop")
    engine.quit()


def count_report(watch, at, line):
    """An XBoard report: a stat01 line (whose nodes are counted) or a thinking line."""
    words = line.split()
    if words[:1] == ["stat01:"]:
        watch.report(at)
        if len(words) > 2 and words[2].isdigit():
            watch.nodes(int(words[2]), line)
    elif len(words) > 4 and words[0].isdigit() and words[3].isdigit():
        watch.report(at)


def xboard_session(command, args):
    engine = Engine(command + ["-xboard"] if "-xboard" not in command else command)
    engine.send("xboard")
    engine.send("protover 2")
    check(engine.expect(lambda l: l == "feature done=1", 10)[1] is not None, "xboard: features")
    engine.send("memory %d" % args.hash)
    engine.send("cores %d" % args.threads)
    engine.send("new")
    engine.send("post")
    engine.send("ping 1")
    check(engine.expect(lambda l: l == "pong 1", 60)[1] is not None, "xboard: pong")
    engine.drain()

    watch = Watch(engine.process.pid)
    engine.send("analyze")
    deadline = watch.started + args.minutes * 60
    next_status = time.monotonic() + STATUS_EVERY_S
    next_move = time.monotonic() + args.move_every
    played = 0
    actions = 0
    statuses = 0
    ended = False
    pings = 10
    while time.monotonic() < deadline:
        now = time.monotonic()
        if now >= next_status:
            engine.send(".")
            next_status = now + STATUS_EVERY_S
        if actions < args.moves and now >= next_move:
            # The answers of the search before the move are read first, so
            # that its counts are not taken for the next search's.
            pings += 1
            engine.send("ping %d" % pings)
            while True:
                at, line = engine.next_line(10)
                if line is None or line == "pong %d" % pings:
                    break
                count_report(watch, at, line)
            if actions % 4 == 3 and played > 0:
                engine.send("undo")
                played -= 1
            else:
                engine.send(GAME_MOVES[played])
                played += 1
            actions += 1
            watch.new_search()
            next_move = now + args.move_every
        at, line = engine.next_line(min(0.5, deadline - time.monotonic()))
        watch.sample_memory()
        if at is None:
            continue
        if line is None:
            ended = True
            break
        if line.startswith("Error") or line.startswith("Illegal"):
            check(False, "xboard: every command accepted", line)
        if line.startswith("stat01:"):
            statuses += 1
        count_report(watch, at, line)
    check(not ended, "xboard: the engine stayed alive")
    print("xboard: %d status lines, %d moves made or taken back" % (statuses, actions))
    watch.summary("xboard", args.minutes, args.min_nodes)

    engine.send("exit")
    engine.send("setboard " + ENDGAME)
    watch.new_search()
    sent = time.monotonic()
    engine.send("analyze")
    at, line = engine.expect(lambda l: len(l.split()) > 4 and l.split()[0].isdigit(), 30)
    first = (at - sent) if at else None
    print("xboard: new position reported after %s" %
          ("%.1f ms" % (first * 1000) if first else "nothing"))
    check(first is not None and first <= FIRST_REPORT_LIMIT_S,
          "xboard: a new position analyses at once")
    engine.send("exit")
    engine.send("ping 2")
    check(engine.expect(lambda l: l == "pong 2", 10)[1] is not None, "xboard: pong after exit")
    engine.quit()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--minutes", type=float, default=30.0)
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--hash", type=int, default=1024, help="table size in MB")
    parser.add_argument("--protocol", choices=["uci", "xboard", "both"], default="both")
    parser.add_argument("--min-nodes", type=int, default=2**32)
    parser.add_argument("--move-every", type=float, default=20.0,
                        help="XBoard: seconds between the moves made in the analysis")
    parser.add_argument("--moves", type=int, default=8,
                        help="XBoard: moves made (every fourth one taken back) before the "
                        "analysis is left alone")
    parser.add_argument("engine", nargs="+")
    args = parser.parse_args()
    if args.protocol in ("uci", "both"):
        uci_session(args.engine, args)
    if args.protocol in ("xboard", "both"):
        xboard_session(args.engine, args)
    print("%d checks failed" % failures if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
