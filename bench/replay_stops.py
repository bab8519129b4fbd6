#!/usr/bin/env python3
"""Stops a long replay in every way and goes on from its report.

    replay_stops.py NETWORK NETWORK_CHECK [--jobs N] [--count C] [--slow M] [--keep DIR]

Writes a tree of C jobs (default 20000; M of them, default 200, with long
searches, and a few whose stored output is changed) with bench/replay_tree.py, replays it once without a stop, then,
for each of SIGINT, SIGTERM and SIGKILL, replays it with --resume into a new
report, stopping it with that signal once the report holds a quarter, a half
and three quarters of the jobs (going on with --resume after each stop), and
runs it a last time with --resume to its end.  Each final report must equal
the uninterrupted run's byte for byte, and its last summary line that run's
summary line.  Prints one line per stop and exits with 1 if anything differs.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from replay_runs import last_line, make_tree, replay

POINTS = (0.25, 0.5, 0.75)
# as Popen tells them: a process killed by the signal ends with its negated number
STATUS = {signal.SIGINT: 130, signal.SIGTERM: 143, signal.SIGKILL: -signal.SIGKILL}
# stored outputs changed, so that some jobs differ and are printed
CHANGED = ("d0001/j0007", "d0009/j0500", "d0013/j0999", "d0017/j0123")


def lines_in(path):
    try:
        with open(path, "rb") as f:
            return f.read().count(b"\n")
    except FileNotFoundError:
        return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("network")
    parser.add_argument("network_check")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--count", type=int, default=20000)
    parser.add_argument("--slow", type=int, default=200)
    parser.add_argument("--keep", help="write the tree and reports here, and keep them")
    args = parser.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix="replay-stops.")
    tree = os.path.join(work, "tree")
    make_tree(args.network, tree, args.count, args.slow, 22, CHANGED)
    whole_report = os.path.join(work, "whole.jsonl")
    started = time.monotonic()
    whole = subprocess.run(replay(args.network_check, tree, whole_report, args.jobs, False),
                           stdout=subprocess.PIPE, check=False)
    took = time.monotonic() - started
    with open(whole_report, "rb") as f:
        want = f.read()
    jobs = want.count(b"\n") - 2
    print(f"uninterrupted: {jobs} jobs in {took:.1f} s, status {whole.returncode}: "
          f"{last_line(whole.stdout)}")
    failed = False
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGKILL):
        report = os.path.join(work, f"stopped-{sig.name}.jsonl")
        if os.path.exists(report):
            os.remove(report)
        for point in POINTS:
            run = subprocess.Popen(replay(args.network_check, tree, report, args.jobs),
                                   stdout=subprocess.PIPE)
            goal = 1 + int(point * jobs)
            while lines_in(report) < goal and run.poll() is None:
                time.sleep(0.002)
            run.send_signal(sig)
            out, _ = run.communicate()
            with open(report, "rb") as f:
                left = f.read()
            torn = bool(left) and not left.endswith(b"\n")
            ok = run.returncode == STATUS[sig] and want.startswith(left)
            failed |= not ok
            listed = left.count(b"\n") - 1
            print(f"{sig.name} at {point:.0%}: status {run.returncode}, "
                  f"{listed} jobs in the report{', a torn last line' if torn else ''}"
                  f"{'' if ok else '  FAIL'}"
                  + (f"; {last_line(out)}" if sig != signal.SIGKILL else ""))
        rest = subprocess.run(replay(args.network_check, tree, report, args.jobs),
                              stdout=subprocess.PIPE, check=False)
        with open(report, "rb") as f:
            got = f.read()
        same = got == want and last_line(rest.stdout) == last_line(whole.stdout) \
            and rest.returncode == whole.returncode
        failed |= not same
        taken = rest.stdout.split(b"\n", 1)[0].decode()
        print(f"{sig.name}: resumed to the end, status {rest.returncode}: "
              f"{taken}; report and summary "
              f"{'equal to' if same else 'DIFFERENT from'} the uninterrupted run's")
    if not args.keep:
        shutil.rmtree(work)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
