#!/usr/bin/env python3
"""Run two builds of the yardstick on random small networks and compare them.

    python3 bench/compare_yardsticks.py OLD NEW [--count 500] [--seed 1]

OLD and NEW are yardstick binaries (for example the one of the last commit
and the one of the working tree).  On every file both must leave the same
network.out (or none), the same standard output and standard error and the
same exit status; the first file on which they differ is kept (its path is
printed) and the exit status is 1.  The files mix what the yardstick reads:
small random networks with cycles (routes, "0 0", stops with 202), chains
near the depth limit, node numbers and capacities out of range (201), edge
lines missing or in excess, a missing last line, LF and CR LF line ends, no
line end at the end, files that fill their last page exactly, and
coefficients in every form the parser meets (signs, exponents, "5.", ".5",
long digit strings, no number at all).
"""
import argparse
import collections
import os
import random
import shutil
import subprocess
import sys
import tempfile

PAGE = 4096
COEFFICIENT_TEXTS = ["1", "0", "+0.25", "-0.5", "1e-2", "2.5E-1", ".5", "5.", "1.5", "2",
                     "abc", "", "0.9999999999999999", "123456789012345678901234", "1e300",
                     "-0", "0.1000000000000000055511151231257827", "3.0e", "+-1", "nan",
                     "inf", "0x10", "7.25e+0", "1.00000000000000000001"]
CAPACITY_TEXTS = ["0", "65535", "1", "+7", "-0", "00012"]
BAD_CAPACITY_TEXTS = ["65536", "-1", "70000"]
BAD_NODE_TEXTS = ["0", "1001", "-3", "1000", "+2"]
CHAIN_LENGTHS = [5, 50, 700, 709, 710, 711, 800]
NODE_COUNTS = [1, 2, 3, 5, 8, 12, 30, 1000]
MAX_EDGES = 45
BAD_SHARE = 0.1      # files with numbers out of range
BAD_FIELD = 0.03     # in those, the share of such numbers
TIMEOUT_S = 60


class Maker:
    def __init__(self, seed):
        self.r = random.Random(seed)
        self.bad = False

    def coefficient(self):
        r = self.r
        if r.random() < 0.55:
            return "%.6f" % r.uniform(0.000001, 1.0)
        return r.choice(COEFFICIENT_TEXTS)

    def capacity(self):
        r = self.r
        if r.random() < 0.7:
            return str(r.randint(0, 65535))
        if self.bad and r.random() < 0.5:
            return r.choice(BAD_CAPACITY_TEXTS)
        return r.choice(CAPACITY_TEXTS)

    def node(self, n):
        r = self.r
        if self.bad and r.random() < BAD_FIELD:
            return r.choice(BAD_NODE_TEXTS)
        return str(r.randint(1, n))

    def chain(self):
        r = self.r
        length = r.choice(CHAIN_LENGTHS)
        lines = ["%d %d %d %.6f" % (i, i + 1, r.randint(1, 65535), r.uniform(0.99, 1.0))
                 for i in range(1, length)]
        if r.random() < 0.5:  # one more edge, maybe back into the chain
            lines.append("%d %d 100 0.5" % (r.randint(1, length), r.randint(1, length)))
        if r.random() < 0.3:
            r.shuffle(lines)
        return length, lines, "1 %d" % length

    def random_network(self):
        r = self.r
        n = r.choice(NODE_COUNTS)
        lines = []
        for _ in range(r.randint(0, MAX_EDGES)):
            used = min(n, r.choice([3, 6, 12, 1000]))
            fields = [self.node(used), self.node(used), self.capacity(), self.coefficient()]
            if r.random() < 0.03:
                fields = fields[:r.randint(0, 3)]
            line = ("  " if r.random() < 0.05 else " ").join(fields)
            lines.append(line + (" " if r.random() < 0.05 else ""))
        used = min(n, 12)
        start = self.node(used)
        end = start if r.random() < 0.1 else self.node(used)
        return n, lines, "%s %s" % (start, end)

    def edge_count(self, m):
        r, c = self.r, self.r.random()
        if c < 0.05:
            return str(m + r.randint(1, 3))  # edge lines missing
        if c < 0.08:
            return str(max(0, m - r.randint(1, 3)))  # lines left over
        if c < 0.09:
            return "-2"
        return str(m)

    def text(self):
        r = self.r
        self.bad = r.random() < BAD_SHARE
        n, lines, last = self.chain() if r.random() < 0.15 else self.random_network()
        eol = "\r\n" if r.random() < 0.7 else "\n"
        body = ["%d %s" % (n, self.edge_count(len(lines)))] + lines
        if r.random() >= 0.03:
            body.append(last)
        text = eol.join(body)
        c = r.random()
        if c < 0.85:
            text += eol
        elif c < 0.9:
            text += eol + eol + "left over" + eol
        if r.random() < 0.12 and len(text) + len(eol) <= PAGE:  # fill the last page exactly
            text += " " * (PAGE - len(text) - len(eol)) + eol
        if r.random() < 0.01:
            text = ""
        return text


def run(program, work):
    out = os.path.join(work, "network.out")
    if os.path.exists(out):
        os.remove(out)
    done = subprocess.run([program], cwd=work, capture_output=True, timeout=TIMEOUT_S)
    result = open(out, "rb").read() if os.path.exists(out) else None
    return done.returncode, done.stdout, done.stderr, result


def kind(status, result):
    if status != 0:
        return "status %d" % status
    return "no route" if result == b"0 0\r\n" else "route"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--count", type=int, default=500)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    programs = [os.path.abspath(p) for p in (a.old, a.new)]
    maker = Maker(a.seed)
    kinds = collections.Counter()
    work = tempfile.mkdtemp(prefix="yardsticks-")
    for case in range(a.count):
        text = maker.text()
        inp = os.path.join(work, "network.inp")
        with open(inp, "w", newline="", encoding="ascii") as f:
            f.write(text)
        old, new = (run(p, work) for p in programs)
        if old != new:
            print("case %d differs: old %r, new %r; the file is %s" % (case, old, new, inp))
            sys.exit(1)
        kinds[kind(old[0], old[3])] += 1
        if text and len(text) % PAGE == 0:
            kinds["whole pages"] += 1
    shutil.rmtree(work)
    print("%d files, the same on all: %s" % (a.count, ", ".join(
        "%s %d" % item for item in sorted(kinds.items()))))


if __name__ == "__main__":
    main()
