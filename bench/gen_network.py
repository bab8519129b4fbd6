#!/usr/bin/env python3
"""Write a large network.inp for timing runs (CR LF line ends).

Families:
  uniform [E]    N = 1000, E random edges (default 1,000,000): tail and head
                 uniform in 1..1000, capacity uniform in 0..65535, coefficient
                 a six-decimal number uniform in 0.000001..1.000000; last line
                 "1 1000".
  diamonds [K]   a chain of K diamonds (default 20) built so that the search
                 meets the worse branch of every diamond first and therefore
                 walks the rest of the chain once more through the better
                 branch: 2^(K+2) - 3 expansions in all (see diamond_lines).
  chain [L]      a straight route 1 -> 2 -> ... -> L (default 709), capacities
                 1000..65535, coefficient 1 except on a few edges with 0.5;
                 last line "1 L".

The output is the same for the same arguments and --seed.
"""
import argparse
import math
import random
import sys

CRLF = "\r\n"
DIAMOND_CAPACITY = 60000


def coefficient_text(u):
    """u in 1..1000000 as u / 10^6 with six decimals."""
    return "1.000000" if u == 1000000 else "0.%06d" % u


def uniform_lines(edges, rnd):
    """The edge lines of the uniform family (N = 1000)."""
    r = rnd.randrange
    for _ in range(edges):
        yield "%d %d %d %s" % (r(1, 1001), r(1, 1001), r(65536),
                               coefficient_text(r(1, 1000001)))


def twelve_digits(x):
    """x in (0, 1) as plain decimal text with twelve significant digits."""
    decimals = 11 - math.floor(math.log10(x))
    return "%.*f" % (decimals, x)


def diamond_lines(k, total_log=16.0):
    """The edge lines of a chain of k diamonds; returns (n, lines).

    Nodes s_i = 3i+1 (i = 0..k), x_i = 3i+2, y_i = 3i+3 (i = 0..k-1); the
    start is s_0 = 1, the end s_k = 3k+1.  Per diamond, in input order:
        s_i -> y_i    (cap, 1)     the better branch
        s_i -> x_i    (cap, a_i)   the worse branch, read last, so first in
                                   the out-list of s_i
        x_i -> s_i+1  (cap, 1)
        y_i -> s_i+1  (cap, 1)
    Every capacity is the same, so a label's value is cap times its product,
    and the product of a route is the product of the a_i of the diamonds it
    crosses through x_i.  With w_i = -ln(a_i) = eps * 2^(k-1-i) every w_i
    exceeds the sum of all later ones by eps, so the routes that reach s_i+1,
    met in depth-first order (x before y at every diamond), have strictly
    increasing products: every arrival at s_i+1 is a strict improvement and
    expands it again.  s_i and x_i, y_i are each expanded 2^i times and the
    end node 2^k times: 2^(k+2) - 3 expansions, nesting at most 2k + 1 deep.

    The better branches have coefficient 1, so the final label of the end
    node (the all-better route) is exactly cap times 1.0 in any number
    format.  The smallest improvement is a factor of about exp(eps), for
    k = 22 about 1 + 3.8e-6, far above the rounding of a 40-bit product of
    at most 2k + 1 factors (about 1e-10), so a 40-bit and a 53-bit format
    take the same decisions.  The check below recomputes the margins from
    the printed coefficients.
    """
    if not 1 <= k <= 333:
        raise SystemExit("diamonds: K must lie in 1..333 (N = 3K + 1 <= 1000)")
    eps = total_log / 2 ** k
    lines, weights = [], []
    for i in range(k):
        s, x, y, t = 3 * i + 1, 3 * i + 2, 3 * i + 3, 3 * i + 4
        a = twelve_digits(math.exp(-eps * 2 ** (k - 1 - i)))
        weights.append(-math.log(float(a)))
        lines.append("%d %d %d 1" % (s, y, DIAMOND_CAPACITY))
        lines.append("%d %d %d %s" % (s, x, DIAMOND_CAPACITY, a))
        lines.append("%d %d %d 1" % (x, t, DIAMOND_CAPACITY))
        lines.append("%d %d %d 1" % (y, t, DIAMOND_CAPACITY))
    tail = 0.0
    for i in reversed(range(k)):
        if not weights[i] - tail > 0.5 * eps:
            raise SystemExit("diamonds: the printed coefficients lost the margin at %d" % i)
        tail += weights[i]
    return 3 * k + 1, lines


def chain_lines(length, rnd, halves=6):
    """The edge lines of a straight route of `length` nodes.

    At most `halves` edges carry 0.5, so every product is 2^-j with j <= 6
    and every value has at most six decimals: exact in any binary format.
    """
    half = set(rnd.sample(range(1, length), min(halves, length - 1)))
    for i in range(1, length):
        yield "%d %d %d %s" % (i, i + 1, rnd.randrange(1000, 65536),
                               "0.5" if i in half else "1")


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
        edges = 1000000 if size is None else size
        write_file(out, "1000 %d" % edges, uniform_lines(edges, rnd), "1 1000")
    elif family == "diamonds":
        n, lines = diamond_lines(20 if size is None else size)
        write_file(out, "%d %d" % (n, len(lines)), lines, "1 %d" % n)
    elif family == "chain":
        length = 709 if size is None else size
        if not 2 <= length <= 1000:
            raise SystemExit("chain: L must lie in 2..1000")
        write_file(out, "%d %d" % (length, length - 1), chain_lines(length, rnd),
                   "1 %d" % length)
    else:
        raise SystemExit("unknown family: %s (uniform, diamonds, chain)" % family)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0],
                                 epilog=__doc__.split("\n", 2)[2],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("family", help="uniform, diamonds or chain")
    ap.add_argument("size", nargs="?", type=int,
                    help="edges (uniform), diamonds (diamonds) or nodes (chain)")
    ap.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    ap.add_argument("-o", "--output", help="file to write (default: standard output)")
    a = ap.parse_args()
    if a.output:
        with open(a.output, "w", newline="", encoding="ascii") as f:
            generate(a.family, a.size, a.seed, f)
    else:
        sys.stdout.reconfigure(newline="")
        generate(a.family, a.size, a.seed, sys.stdout)


if __name__ == "__main__":
    main()
