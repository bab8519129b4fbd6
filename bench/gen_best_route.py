#!/usr/bin/env python3
"""Writes the inputs of the best-route benchmark (best_route.sh).

  layered SEED    24 layers of 40 nodes between start node 1 and end node 962:
                  the start node to every node of the first layer, every node
                  of the last layer to the end node, each pair of nodes in
                  consecutive layers with probability 0.7 and one layer
                  further with 0.1; coefficients uniform in 0.4..2.5 (four
                  decimals); capacities drawn from 3 to 15 distinct values.
  cyclic SEED     60 to 400 nodes, each with 3 to 12 edge lines to heads
                  uniform over the other nodes, start and end two distinct
                  nodes, a chain of edge lines from the start to the end so
                  that the end is reachable; coefficients uniform in (0.3, 1]
                  (four decimals); capacities as for layered.
  layered-distinct SEED, cyclic-distinct SEED
                  the same with every capacity distinct.
  cyclic-gain SEED
                  cyclic with coefficients uniform in (0.5, 2): cycles that gain.
  layered-signed SEED, cyclic-signed SEED
                  layered or cyclic with each coefficient's sign drawn, a
                  quarter of them negative.
  wide SEED, wide-gain SEED, wide-signed SEED
                  24 layers of 41 nodes between start node 1 and end node 986
                  and 200,000 edge lines: the start node to every node of the
                  first layer, every node of the last to the end node, the rest
                  each from a node of a layer to one of the next (one in five
                  to the layer after it), parallel lines included; capacities
                  uniform in 1..65535, coefficients as for the variant.
  loops K         a chain of 22 diamonds from node 1 into a node X (their two
                  branches alike, so that no bound tells them apart), a 2-cycle of
                  gains on X (so that only the search can decide), K self-loops
                  on X and a last line from X to the end node: each time the
                  search enters X it looks at every self-loop.

The file goes to standard output; the same SEED gives the same file.
"""
import random
import sys

LAYERS = 24
WIDTH = 40
NEXT_LAYER = 0.7
SKIP_LAYER = 0.1
NEGATIVE = 0.25
DIAMONDS = 22
WIDE_LAYERS = 24
WIDE_WIDTH = 41
WIDE_LINES = 200000
VARIANTS = ("", "distinct", "gain", "signed")


def capacities(rnd, count, distinct, uniform=False):
    """A function giving the capacity of each new edge line."""
    if uniform:
        return lambda: rnd.randint(1, 65535)
    if distinct:
        pool = rnd.sample(range(1, 65536), count)
        return iter(pool).__next__
    values = rnd.sample(range(1, 65536), rnd.randint(3, 15))
    return lambda: rnd.choice(values)


def layered_edges(rnd):
    start, end = 1, LAYERS * WIDTH + 2
    layer = [[2 + i * WIDTH + j for j in range(WIDTH)] for i in range(LAYERS)]
    pairs = [(start, v) for v in layer[0]] + [(v, end) for v in layer[-1]]
    for i in range(LAYERS):
        for a in layer[i]:
            if i + 1 < LAYERS:
                pairs += [(a, b) for b in layer[i + 1] if rnd.random() < NEXT_LAYER]
            if i + 2 < LAYERS:
                pairs += [(a, b) for b in layer[i + 2] if rnd.random() < SKIP_LAYER]
    rnd.shuffle(pairs)
    return end, pairs, start, end, lambda: rnd.randint(4000, 25000) / 10000


def cyclic_edges(rnd):
    n = rnd.randint(60, 400)
    start, end = rnd.sample(range(1, n + 1), 2)
    pairs = []
    for a in range(1, n + 1):
        for _ in range(rnd.randint(3, 12)):
            b = rnd.randint(1, n - 1)
            pairs.append((a, b if b < a else b + 1))
    chain = [start] + rnd.sample([v for v in range(1, n + 1) if v not in (start, end)],
                                 rnd.randint(0, 5)) + [end]
    pairs += list(zip(chain, chain[1:]))
    rnd.shuffle(pairs)
    return n, pairs, start, end, lambda: rnd.randint(3001, 10000) / 10000


def wide_edges(rnd):
    start, end = 1, WIDE_LAYERS * WIDE_WIDTH + 2
    node = lambda layer: 2 + layer * WIDE_WIDTH + rnd.randrange(WIDE_WIDTH)
    pairs = [(start, 2 + j) for j in range(WIDE_WIDTH)]
    pairs += [(2 + (WIDE_LAYERS - 1) * WIDE_WIDTH + j, end) for j in range(WIDE_WIDTH)]
    while len(pairs) < WIDE_LINES:
        layer = rnd.randrange(WIDE_LAYERS - 1)
        skip = layer + 2 < WIDE_LAYERS and rnd.random() < SKIP_LAYER * 2
        pairs.append((node(layer), node(layer + 1 + skip)))
    return end, pairs, start, end, lambda: rnd.randint(3001, 10000) / 10000


def loops(k):
    """The lines of the self-loop file of K self-loops."""
    pairs = []
    for d in range(DIAMONDS):
        a = 1 + 3 * d
        pairs += [(a, a + 1, 100, 1), (a, a + 2, 100, 1), (a + 1, a + 3, 100, 1),
                  (a + 2, a + 3, 100, 1)]
    x = 1 + 3 * DIAMONDS
    pairs += [(x, x, 100, 1)] * k
    pairs += [(x, x + 1, 100, 2), (x + 1, x, 100, 2), (x, x + 2, 50, 1)]
    return x + 2, pairs


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    if sys.argv[1] == "loops":
        n, lines = loops(int(sys.argv[2]))
        out = ["%d %d" % (n, len(lines))] + ["%d %d %d %g" % line for line in lines]
        out.append("1 %d" % n)
        sys.stdout.write("\r\n".join(out) + "\r\n")
        return
    kind, seed = sys.argv[1], int(sys.argv[2])
    rnd = random.Random("%s-%d" % (kind, seed))
    family, _, variant = kind.partition("-")
    families = {"layered": layered_edges, "cyclic": cyclic_edges, "wide": wide_edges}
    if family not in families or variant not in VARIANTS:
        raise SystemExit("unknown kind: %s" % kind)
    n, pairs, start, end, coefficient = families[family](rnd)
    if variant == "gain":
        coefficient = lambda: rnd.randint(5001, 19999) / 10000
    elif variant == "signed":
        magnitude = coefficient
        coefficient = lambda: -magnitude() if rnd.random() < NEGATIVE else magnitude()
    capacity = capacities(rnd, len(pairs), variant == "distinct", family == "wide")
    out = ["%d %d" % (n, len(pairs))]
    out += ["%d %d %d %.4f" % (a, b, capacity(), coefficient()) for a, b in pairs]
    out.append("%d %d" % (start, end))
    sys.stdout.write("\r\n".join(out) + "\r\n")


if __name__ == "__main__":
    main()
