#!/usr/bin/env python3
"""Fits the Elo of Vardel's strength levels to games against rated anchors.

Reads result lines "PLAYER<TAB>OPPONENT<TAB>WINS<TAB>DRAWS<TAB>LOSSES" (from
PLAYER's view; the files scripts/calibrate_level.sh writes), holds the anchors
at their ratings and finds the ratings of all other players that make the
games most likely under the logistic Elo model (expected score
1 / (1 + 10^(-(Ra - Rb) / 400)), a draw counting half a win), by Newton's
method. The error bars are 95 % (1.96 standard errors from the inverse of the
information matrix), so a level's error counts its own games and, through
the chain, the errors of the levels it was measured against.

Anchors: a player named stockfish-N is Stockfish 15.1 with UCI_LimitStrength
and UCI_Elo N, rated N; --anchor NAME=RATING adds others (for instance an
engine with a published list rating). Players named vardel-N are levels.

usage: strength_fit.py [--anchor NAME=RATING]... [--markdown] RESULTS...
"""
import argparse
import math
import re
import sys

SCALE = 400.0 / math.log(10.0)


def read_results(paths):
    pairs = {}
    for path in paths:
        with open(path, encoding="utf-8") as results:
            for number, line in enumerate(results, 1):
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                fields = line.split("\t")
                if len(fields) != 5 or not all(f.isdigit() for f in fields[2:]):
                    sys.exit(f"{path}:{number}: expected PLAYER OPPONENT WINS DRAWS LOSSES")
                a, b = fields[0], fields[1]
                wins, draws, losses = (int(f) for f in fields[2:])
                if a == b:
                    continue
                key = (a, b) if a < b else (b, a)
                score = wins + draws / 2 if a < b else losses + draws / 2
                games, points = pairs.get(key, (0, 0.0))
                pairs[key] = (games + wins + draws + losses, points + score)
    return pairs


def anchor_ratings(players, extra):
    anchors = dict(extra)
    for player in players:
        match = re.fullmatch(r"stockfish-(\d+)", player)
        if match and player not in anchors:
            anchors[player] = float(match.group(1))
    return anchors


def solve(matrix, vector):
    """Gaussian elimination with partial pivoting; returns None if singular."""
    n = len(vector)
    a = [row[:] + [vector[i]] for i, row in enumerate(matrix)]
    for column in range(n):
        pivot = max(range(column, n), key=lambda r: abs(a[r][column]))
        if abs(a[pivot][column]) < 1e-12:
            return None
        a[column], a[pivot] = a[pivot], a[column]
        for row in range(n):
            if row != column:
                factor = a[row][column] / a[column][column]
                for k in range(column, n + 1):
                    a[row][k] -= factor * a[column][k]
    return [a[i][n] / a[i][i] for i in range(n)]


def fit(pairs, anchors):
    """Maximum-likelihood ratings of the free players and their variances."""
    players = sorted({p for pair in pairs for p in pair})
    free = [p for p in players if p not in anchors]
    index = {p: i for i, p in enumerate(free)}
    rating = {p: anchors.get(p, 1500.0) for p in players}
    information = None
    for _ in range(100):
        gradient = [0.0] * len(free)
        information = [[0.0] * len(free) for _ in free]
        for (a, b), (games, points) in pairs.items():
            expected = 1.0 / (1.0 + math.exp(-(rating[a] - rating[b]) / SCALE))
            slope = games * expected * (1.0 - expected) / SCALE**2
            residual = (points - games * expected) / SCALE
            for player, sign in ((a, 1.0), (b, -1.0)):
                if player in index:
                    gradient[index[player]] += sign * residual
            for p, q in ((a, a), (b, b), (a, b), (b, a)):
                if p in index and q in index:
                    information[index[p]][index[q]] += slope if p == q else -slope
        step = solve(information, gradient)
        if step is None:
            break
        # Players who won or lost every game run off to infinity: keep the
        # steps bounded so that the others still converge.
        for player, i in index.items():
            rating[player] += max(-400.0, min(400.0, step[i]))
        if max((abs(s) for s in step), default=0.0) < 0.01:
            break
    variance = {}
    for player, i in index.items():
        unit = [1.0 if j == i else 0.0 for j in range(len(free))]
        column = solve(information, unit) if information else None
        variance[player] = column[i] if column else math.inf
    return rating, variance


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--anchor", action="append", default=[], metavar="NAME=RATING")
    parser.add_argument("--markdown", action="store_true", help="a table for the README")
    parser.add_argument("results", nargs="+")
    arguments = parser.parse_args()
    extra = {}
    for anchor in arguments.anchor:
        name, _, value = anchor.partition("=")
        try:
            extra[name] = float(value)
        except ValueError:
            sys.exit(f"bad --anchor {anchor}: NAME=RATING")
    pairs = read_results(arguments.results)
    players = {p for pair in pairs for p in pair}
    anchors = anchor_ratings(players, extra)
    if not anchors:
        sys.exit("no anchor among the players: nothing to measure against")
    rating, variance = fit(pairs, anchors)
    games = {p: 0 for p in players}
    for (a, b), (count, _) in pairs.items():
        games[a] += count
        games[b] += count

    def level_of(player):
        match = re.fullmatch(r"vardel-(\d+)", player)
        return int(match.group(1)) if match else None

    rows = sorted((p for p in players if p not in anchors),
                  key=lambda p: (level_of(p) is None, level_of(p) or 0, p))
    if arguments.markdown:
        print("| level | measured Elo | 95 % error | games |")
        print("|---|---|---|---|")
    for player in rows:
        error = 1.96 * math.sqrt(variance[player]) if math.isfinite(variance[player]) else math.inf
        error_text = f"{error:.0f}" if math.isfinite(error) and error < 2000 else "inf"
        level = level_of(player)
        name = str(level) if level is not None else player
        if arguments.markdown:
            print(f"| {name} | {rating[player]:.0f} | +/- {error_text} | {games[player]} |")
        else:
            print(f"{name:>12} {rating[player]:7.0f} +/- {error_text:>4} ({games[player]} games)")


if __name__ == "__main__":
    main()
