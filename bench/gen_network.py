#!/usr/bin/env python3
"""Write a large network.inp for timing runs (CR LF line ends).

Every file holds the first line "N M", M edge lines "tail head capacity
coefficient" and the last line "start end".

Families (SIZE is the family's size):
  uniform SIZE   N = 1000, SIZE edges: tail and head uniform in 1..1000,
                 capacity uniform in 0..65535, coefficient a six-decimal number
                 uniform in 0.000001..1.000000; last line "1 1000".
  dense [SIZE]   N = 1000, every ordered pair (i, j), i = j included, exactly
                 once, in random order: 1,000,000 edges, values as in uniform;
                 last line "1 1000".  SIZE, if given, must be 1000000.
  diamonds K     a chain of K diamonds built so that the search meets the
                 worse branch of every diamond first and therefore walks the
                 rest of the chain once more through the better branch:
                 2^(K+2) - 3 expansions in all (see diamond_lines).
  chain L        a straight route 1 -> 2 -> ... -> L, capacities 1000..65535,
                 coefficients six-decimal numbers in 0.990000..1.000000;
                 last line "1 L".

The output is the same for the same family, SIZE and seed.  Without --seed
the seed is derived from the family and SIZE as written (0 when SIZE is left
out), so that every file of the standard set has a seed of its own.
"""
import argparse
import math
import random
import sys

CRLF = "\r\n"
NODES = 1000
CAPACITIES = 65536
MICROS = 1000000                 # coefficients are u / 10^6, u in 1..MICROS
SEED_RANGE = 2 ** 31
DIAMOND_CAPACITY = 60000
DIAMOND_GOOD = "0.9999"          # coefficient of the better branch
DIAMOND_TOTAL_LOG = 20.0         # sum of -ln(a_i) over the worse branches
DIAMOND_DIGITS = 10              # significant digits of a worse coefficient
CHAIN_LOW_CAPACITY = 1000
CHAIN_LOW_MICROS = 990000


def coefficient_text(u):
    """u in 1..MICROS as u / 10^6 with six decimals."""
    return "1.000000" if u >= MICROS else "0.%06d" % u


def random_coefficient(r):
    return coefficient_text(int(r() * MICROS) + 1)


def uniform_lines(edges, rnd):
    r = rnd.random
    for _ in range(edges):
        tail = int(r() * NODES) + 1
        head = int(r() * NODES) + 1
        yield "%d %d %d %s" % (tail, head, int(r() * CAPACITIES), random_coefficient(r))


def dense_lines(rnd):
    pairs = list(range(NODES * NODES))
    rnd.shuffle(pairs)
    r = rnd.random
    for pair in pairs:
        tail, head = divmod(pair, NODES)
        yield "%d %d %d %s" % (tail + 1, head + 1, int(r() * CAPACITIES),
                               random_coefficient(r))


def chain_lines(length, rnd):
    r = rnd.random
    for i in range(1, length):
        cap = CHAIN_LOW_CAPACITY + int(r() * (CAPACITIES - CHAIN_LOW_CAPACITY))
        u = CHAIN_LOW_MICROS + int(r() * (MICROS - CHAIN_LOW_MICROS + 1))
        yield "%d %d %d %s" % (i, i + 1, cap, coefficient_text(u))


def significant_text(x, digits=DIAMOND_DIGITS):
    """x in (0, 1] as plain decimal text with `digits` significant digits."""
    if x >= 1.0:
        return "1"
    return "%.*f" % (digits - 1 - math.floor(math.log10(x)), x)


def diamond_lines(k):
    """The edge lines of a chain of k diamonds; returns (n, lines).

    Nodes s_i = 3i+1 (i = 0..k), x_i = 3i+2, y_i = 3i+3 (i = 0..k-1); the
    start is s_0 = 1, the end s_k = 3k+1.  Per diamond, in input order:
        s_i -> y_i    (cap, g)         the better branch
        s_i -> x_i    (cap, g * a_i)   the worse branch, read last, so first
                                       in the out-list of s_i
        x_i -> s_i+1  (cap, 1)
        y_i -> s_i+1  (cap, 1)
    Every capacity is the same, so a label's value is cap times its product.
    With w_i = -ln(a_i) = eps * 2^(k-1-i), eps = 20 / 2^k, every w_i exceeds
    the sum of all later ones by eps, so the routes that reach s_i+1, met in
    depth-first order (x before y at every diamond), have strictly increasing
    products: every arrival at s_i+1 is a strict improvement and expands it
    again.  s_i, x_i and y_i are each expanded 2^i times and the end node
    2^k times: 2^(k+2) - 3 expansions, nesting at most 2k + 1 deep.

    The smallest improvement is a factor of about exp(eps), for k = 24 about
    1 + 1.2e-6, far above the rounding of a 40-bit product of at most 2k
    factors, so a 40-bit and a 53-bit number format take the same decisions;
    the final label (all better branches) is cap * g^k, whose last printed
    digits may differ between them.  The check below recomputes the margins
    from the printed coefficients.
    """
    if not 1 <= k <= (NODES - 1) // 3:
        raise SystemExit("diamonds: K must lie in 1..%d (N = 3K + 1 <= %d)"
                         % ((NODES - 1) // 3, NODES))
    eps = DIAMOND_TOTAL_LOG / 2 ** k
    good = float(DIAMOND_GOOD)
    lines, weights = [], []
    for i in range(k):
        s, x, y, t = 3 * i + 1, 3 * i + 2, 3 * i + 3, 3 * i + 4
        worse = significant_text(good * math.exp(-eps * 2 ** (k - 1 - i)))
        weights.append(math.log(good) - math.log(float(worse)))
        lines.append("%d %d %d %s" % (s, y, DIAMOND_CAPACITY, DIAMOND_GOOD))
        lines.append("%d %d %d %s" % (s, x, DIAMOND_CAPACITY, worse))
        lines.append("%d %d %d 1" % (x, t, DIAMOND_CAPACITY))
        lines.append("%d %d %d 1" % (y, t, DIAMOND_CAPACITY))
    for i in range(k):
        if not weights[i] - sum(weights[i + 1:]) > 0.5 * eps:
            raise SystemExit("diamonds: the printed coefficients lost the margin at %d" % i)
    return 3 * k + 1, lines


def write_file(out, first, lines, last, chunk=20000):
    out.write(first + CRLF)
    buf = []
    for line in lines:
        buf.append(line)
        if len(buf) == chunk:
            out.write(CRLF.join(buf) + CRLF)
            buf = []
    if buf:
        out.write(CRLF.join(buf) + CRLF)
    out.write(last + CRLF)


def generate(family, size, seed, out):
    rnd = random.Random(seed)
    if family == "uniform":
        write_file(out, "%d %d" % (NODES, size), uniform_lines(size, rnd), "1 %d" % NODES)
    elif family == "dense":
        if size not in (None, NODES * NODES):
            raise SystemExit("dense: SIZE is fixed at %d edges" % (NODES * NODES))
        write_file(out, "%d %d" % (NODES, NODES * NODES), dense_lines(rnd), "1 %d" % NODES)
    elif family == "diamonds":
        n, lines = diamond_lines(size)
        write_file(out, "%d %d" % (n, len(lines)), lines, "1 %d" % n)
    elif family == "chain":
        if not 2 <= size <= NODES:
            raise SystemExit("chain: L must lie in 2..%d" % NODES)
        write_file(out, "%d %d" % (size, size - 1), chain_lines(size, rnd), "1 %d" % size)
    else:
        raise SystemExit("unknown family: %s (uniform, dense, diamonds, chain)" % family)


def name_hash(name):
    """A hash of the family's name that stays the same from run to run
    (Python's own hash() of a string changes with every interpreter)."""
    h = 0
    for byte in name.encode("ascii"):
        h = (h * 131 + byte) % SEED_RANGE
    return h


def default_seed(family, size):
    return (name_hash(family) * 1000003 + (size or 0)) % SEED_RANGE


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0],
                                 epilog=__doc__.split("\n", 2)[2],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("family", help="uniform, dense, diamonds or chain")
    ap.add_argument("size", nargs="?", type=int,
                    help="edges (uniform, dense), diamonds (diamonds) or nodes (chain)")
    ap.add_argument("--seed", type=int,
                    help="random seed (default: one derived from the family and SIZE)")
    ap.add_argument("-o", "--output", help="file to write (default: standard output)")
    a = ap.parse_args()
    if a.size is None and a.family != "dense":
        ap.error("SIZE is required for %s" % a.family)
    seed = default_seed(a.family, a.size) if a.seed is None else a.seed
    if a.output:
        with open(a.output, "w", newline="", encoding="ascii") as f:
            generate(a.family, a.size, seed, f)
    else:
        sys.stdout.reconfigure(newline="")
        generate(a.family, a.size, seed, sys.stdout)


if __name__ == "__main__":
    main()
