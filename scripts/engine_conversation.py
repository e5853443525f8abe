#!/usr/bin/env python3
"""Talks to a built engine over pipes, the way a GUI does, and checks its answers.

usage: engine_conversation.py [--threads N] [--tables PATH] ENGINE_COMMAND...
  e.g. engine_conversation.py build/vardel
       engine_conversation.py wine build-windows/vardel.exe
       engine_conversation.py vardel          (the installed package)
       engine_conversation.py --threads 2 qemu-aarch64 -L /usr/aarch64-linux-gnu build-aarch64/vardel
       engine_conversation.py --tables 'C:\\My tables;Z:\\work\\shared\\syzygy' wine vardel.exe

Runs a UCI conversation (handshake, input lines ending in CR LF, position,
go depth, go movetime, go infinite + stop after 2.5 s with the counts of the
running search every second and its totals last, quit with exit code 0), an XBoard
conversation (protover 2 features, an interrupt that is ignored, a game
move answered by a move, ping, quit with exit code 0) and a bad command line (usage text, exit code 5).
With --threads N both conversations first set N search threads (UCI option
Threads, XBoard cores) and search with them.
With --tables PATH (the SyzygyPath as the engine reads it, holding the 3-
and 4-piece set) a UCI conversation with one thread loads the tables and
searches KBNvK to depth 8: its move, score, nodes and table hits must be
those of every other build.
Every answer must end in a bare LF. Prints one line per check; exit code 1
when one fails.
"""
import os
import queue
import signal
import subprocess
import sys
import threading
import time

failures = 0


def check(condition, what, detail=""):
    global failures
    print(("ok   " if condition else "FAIL ") + what + ("" if condition else ": " + detail))
    if not condition:
        failures += 1


class Engine:
    def __init__(self, command):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.lines = queue.Queue()
        self.raw = []  # every byte line as sent, to check the line ends
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            self.raw.append(raw)
            self.lines.put(raw.decode("latin-1").rstrip("\n"))
        self.lines.put(None)

    def send(self, text, end=b"\n"):
        self.process.stdin.write(text.encode() + end)
        self.process.stdin.flush()

    def expect(self, prefix, seconds):
        """The lines up to the first one starting with prefix; None on timeout or end."""
        seen = []
        deadline = time.monotonic() + seconds
        while True:
            try:
                line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                return None, seen
            if line is None:
                return None, seen
            seen.append(line)
            if line.startswith(prefix):
                return line, seen

    def silent_for(self, prefix, seconds):
        line, _ = self.expect(prefix, seconds)
        return line is None

    def finish(self, seconds=10):
        self.process.stdin.close()
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return None


def uci(command, threads):
    engine = Engine(command)
    engine.send("uci", end=b"\r\n")  # a GUI on Windows may end its lines in CR LF
    line, seen = engine.expect("uciok", 30)
    check(line is not None and any(s.startswith("id name Vardel") for s in seen),
          "UCI handshake (CR LF input)", repr(seen))
    if threads:
        engine.send(f"setoption name Threads value {threads}")
    engine.send("isready", end=b"\r\n")
    check(engine.expect("readyok", 30)[0] is not None, "isready")

    engine.send("position startpos moves e2e4 e7e5")
    engine.send("go depth 5")
    line, seen = engine.expect("bestmove", 60)
    check(line is not None and any(" depth 5 " in s for s in seen), "go depth 5", repr(seen[-3:]))

    engine.send("position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4")
    start = time.monotonic()
    engine.send("go movetime 500")
    line, _ = engine.expect("bestmove", 30)
    elapsed = time.monotonic() - start
    check(line is not None and 0.4 <= elapsed < 5, "go movetime 500",
          f"{line!r} after {elapsed:.2f} s")

    engine.send("position startpos")
    engine.send("go infinite")
    line, running = engine.expect("bestmove", 2.5)
    check(line is None, "go infinite waits for stop")
    engine.send("stop")
    line, seen = engine.expect("bestmove", 10)
    check(line is not None and len(line.split()) >= 2, "stop answers with bestmove", repr(line))
    progress = [progress_nodes(s) for s in running + seen]
    nodes = [n for n in progress if n is not None]
    check(len(nodes) >= 2 and nodes == sorted(set(nodes)) and len(seen) >= 2
          and progress_nodes(seen[-2]) is not None,
          "a long search tells its counts every second and its totals before bestmove",
          repr([s for s in running + seen if "hashfull" in s]))

    engine.send("quit")
    code = engine.finish()
    check(code == 0, "quit ends with exit code 0", repr(code))
    check(all(r.endswith(b"\n") and not r.endswith(b"\r\n") for r in engine.raw),
          "UCI lines end in LF", repr([r for r in engine.raw if r.endswith(b"\r\n")][:3]))


def progress_nodes(line):
    """The nodes of a line "info depth D seldepth S nodes N nps X hashfull H [tbhits B] time T";
    None for any other line."""
    words = line.split()
    if "tbhits" in words[:12]:
        del words[11:13]
    keys = ["info", "depth", None, "seldepth", None, "nodes", None, "nps", None, "hashfull", None,
            "time", None]
    if len(words) != len(keys):
        return None
    for word, key in zip(words, keys):
        if (key is None and not word.isdigit()) or (key is not None and word != key):
            return None
    return int(words[6])


# KBNvK searched to depth 8 with the 3- and 4-piece tables, one thread: the
# same on every build.
KBNK_FEN = "8/8/8/3k4/8/8/8/KBN5 w - - 0 1"
KBNK_ANSWER = {"bestmove": "b1h7", "score": "30100", "nodes": "179411", "tbhits": "596"}


def tables(command, path):
    engine = Engine(command)
    engine.send("uci")
    check(engine.expect("uciok", 30)[0] is not None, "UCI handshake for the tables")
    engine.send("setoption name SyzygyPath value " + path, end=b"\r\n")
    line, seen = engine.expect("info string Syzygy:", 60)
    check(line == "info string Syzygy: 70 tables found, largest 4 pieces",
          "SyzygyPath " + path, repr(seen))
    engine.send("position fen " + KBNK_FEN)
    engine.send("go depth 8")
    line, seen = engine.expect("bestmove", 120)
    last = next((s.split() for s in reversed(seen) if " pv " in s), [])
    value = lambda key: last[last.index(key) + 1] if key in last else None
    answer = {"bestmove": line.split()[1] if line else None, "score": value("cp"),
              "nodes": value("nodes"), "tbhits": value("tbhits")}
    check(answer == KBNK_ANSWER, "KBNvK with tables, depth 8", f"{answer} and not {KBNK_ANSWER}")
    engine.send("quit")
    check(engine.finish() == 0, "quit after the tables")


def xboard(command, threads):
    engine = Engine(command + ["-xboard"])
    engine.send("xboard")
    engine.send("protover 2", end=b"\r\n")
    line, seen = engine.expect("feature done=1", 30)
    check(line is not None and "feature setboard=1 colors=0" in seen, "protover 2 features",
          repr(seen))
    if threads:
        engine.send(f"cores {threads}")
    # xboard interrupts its engine before its moves (on Windows, Ctrl-C).
    engine.process.send_signal(signal.SIGINT)
    engine.send("new")
    engine.send("level 40 1 0")
    engine.send("e2e4")
    line, _ = engine.expect("move ", 30)
    check(line is not None, "after an interrupt a game move is answered with a move", repr(line))
    engine.send("ping 7")
    check(engine.expect("pong 7", 30)[0] is not None, "ping")
    engine.send("quit")
    code = engine.finish()
    check(code == 0, "XBoard quit ends with exit code 0", repr(code))
    check(all(r.endswith(b"\n") and not r.endswith(b"\r\n") for r in engine.raw),
          "XBoard lines end in LF")


def bad_command_line(command):
    result = subprocess.run(command + ["-bogus"], stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=30)
    check(result.returncode == 5 and result.stderr.startswith(b"Vardel v")
          and b"Available commandline options:\r\n" in result.stderr,
          "a bad command line gives the usage text and exit code 5",
          f"{result.returncode} {result.stderr[:80]!r}")


def main():
    command = sys.argv[1:]
    threads = None
    table_path = None
    while command[:1] in (["--threads"], ["--tables"]) and len(command) >= 2:
        if command[0] == "--threads" and command[1].isdigit():
            threads = int(command[1])
        elif command[0] == "--tables":
            table_path = command[1]
        else:
            break
        command = command[2:]
    if not command:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if threads:
        print(f"-- with {threads} search thread{'s' if threads > 1 else ''}")
    uci(command, threads)
    if table_path:
        tables(command, table_path)
    xboard(command, threads)
    bad_command_line(command)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
