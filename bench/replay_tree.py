#!/usr/bin/env python3
"""Writes an archive of small jobs for timing network-check --replay.

    replay_tree.py NETWORK DIR COUNT [--per-dir N] [--distinct K] [--seed S] [--link]
                   [--slow M --slow-steps S]

DIR gets COUNT job directories, DIR/dNNNN/jNNNN, at most N (default 1000) to
a directory, each holding a network.inp and the network.out the program
NETWORK wrote for it.  The inputs are K (default 64) different small random
networks, each run once by NETWORK in a scratch directory, so a tree of a
million jobs is written without a million runs.  With --link every job's two
files are hard links to one copy of them in DIR/.files, so such a tree takes
the disk space of its directories only.  With --slow, M of the jobs, spread
evenly, hold instead a network whose search makes 2^(S+1) - 1 expansions
(two parallel edges a step, the better one first, S steps; default 24), so
that a replay of the tree takes long enough to be stopped in the middle.
"""
import argparse
import math
import os
import random
import subprocess
import tempfile


def random_network(rng):
    nodes = rng.randint(5, 40)
    edges = rng.randint(nodes, 3 * nodes)
    lines = [f"{nodes} {edges}"]
    for _ in range(edges):
        tail, head = rng.randint(1, nodes), rng.randint(1, nodes)
        coefficient = rng.choice(["0.5", "0.75", "1", "1.25", "2", "0.9"])
        lines.append(f"{tail} {head} {rng.randint(1, 1000)} {coefficient}")
    lines.append(f"1 {nodes}")
    return ("\r\n".join(lines) + "\r\n").encode()


def slow_network(steps):
    # node i+1 is relabelled twice for every label of node i: the worse
    # edge's coefficient is just below 1, by less the further on it is
    lines = [f"{steps + 1} {2 * steps}"]
    total_log = 2.0
    for i in range(1, steps + 1):
        worse = math.exp(-total_log / 2.0 ** steps * 2.0 ** (steps - i))
        lines.append(f"{i} {i + 1} 65535 1")
        lines.append(f"{i} {i + 1} 65535 {worse:.15f}")
    lines.append(f"1 {steps + 1}")
    return ("\r\n".join(lines) + "\r\n").encode()


def stored_output(network, data):
    with tempfile.TemporaryDirectory() as scratch:
        with open(os.path.join(scratch, "network.inp"), "wb") as f:
            f.write(data)
        subprocess.run([network], cwd=scratch, stdout=subprocess.DEVNULL, check=False)
        with open(os.path.join(scratch, "network.out"), "rb") as f:
            return f.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("network")
    parser.add_argument("dir")
    parser.add_argument("count", type=int)
    parser.add_argument("--per-dir", type=int, default=1000)
    parser.add_argument("--distinct", type=int, default=64)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--link", action="store_true")
    parser.add_argument("--slow", type=int, default=0)
    parser.add_argument("--slow-steps", type=int, default=24)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    network = os.path.abspath(args.network)
    jobs = []
    for _ in range(args.distinct):
        data = random_network(rng)
        jobs.append((data, stored_output(network, data)))
    slow = None
    if args.slow > 0:
        data = slow_network(args.slow_steps)
        slow = (data, stored_output(network, data))
    slow_every = args.count // args.slow if args.slow > 0 else 0
    copies = []
    if args.link:
        # one copy of each distinct job's files, outside the job directories
        files = os.path.join(args.dir, ".files")
        os.makedirs(files, exist_ok=True)
        for k, (data, out) in enumerate(jobs):
            paths = (os.path.join(files, f"{k}.inp"), os.path.join(files, f"{k}.out"))
            for path, content in zip(paths, (data, out)):
                with open(path, "wb") as f:
                    f.write(content)
            copies.append(paths)
    for i in range(args.count):
        job = os.path.join(args.dir, f"d{i // args.per_dir:04d}", f"j{i % args.per_dir:04d}")
        os.makedirs(job, exist_ok=True)
        k = i % len(jobs)
        files = jobs[k]
        if slow_every and i % slow_every == slow_every // 2 and i // slow_every < args.slow:
            files, k = slow, None
        for name, content, copy in zip(("network.inp", "network.out"), files,
                                       copies[k] if copies and k is not None else (None, None)):
            if copy:
                os.link(copy, os.path.join(job, name))
            else:
                with open(os.path.join(job, name), "wb") as f:
                    f.write(content)

if __name__ == "__main__":
    main()
