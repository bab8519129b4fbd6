#!/usr/bin/env python3
"""A replay whose report is on a file system that fills and empties.

    replay_full_disk.py NETWORK NETWORK_CHECK [--jobs N] [--count C] [--slow M]
                        [--size KIB] [--keep DIR]

Needs root: mounts a tmpfs of KIB KiB (default 1024) for the report.  Writes a
tree of C jobs (default 2000; M of them, default 20, with long searches, and
a few whose stored output is changed) with bench/replay_tree.py, replays it
once without a stop onto an ordinary file system, then replays it with its
report on the tmpfs while a filler file takes all of its room and gives it
back, again and again.  Each run that meets the full disk must end with
status 2 and "cannot write 'REPORT': No space left on device", leaving a
report that is the start of the uninterrupted run's report in whole lines;
the replay goes on with --resume, once the disk has room again, until it ends; at
least one run must have met the full disk after writing lines of its own.  The final report must equal
the uninterrupted run's byte for byte, and its summary line that run's.
Prints a line per run and exits with 1 if anything differs, with 77 when the
tmpfs cannot be mounted (not root, or refused), having done nothing.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from replay_runs import last_line, make_tree, replay

# stored outputs changed, so that some jobs differ
CHANGED = ("d0000/j0007", "d0001/j0500")
# the most runs before the replay must have come to its end
MAX_RUNS = 500
# how long the disk stays full, and then has room, in seconds
FULL_FOR = 0.02
ROOM_FOR = 0.03
SKIPPED = 77


def fill_and_empty(mount, stop):
    """Takes all the room of the tmpfs, gives it back, until told to stop."""
    filler = os.path.join(mount, "filler")
    while not stop.is_set():
        with open(filler, "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"\0" * 4096)
            except OSError:
                pass  # full
        time.sleep(FULL_FOR)
        os.remove(filler)
        time.sleep(ROOM_FOR)


def wait_for_room(mount):
    """Waits until the filler has given the room back, so that the next run
    starts with room and meets the full disk part of the way through."""
    deadline = time.monotonic() + 1
    while shutil.disk_usage(mount).free == 0 and time.monotonic() < deadline:
        time.sleep(0.005)


def mount_tmpfs(mount, kib):
    if os.geteuid() != 0:
        return "not root"
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={kib}k", "tmpfs", mount],
                          stderr=subprocess.PIPE, check=False)
    return None if done.returncode == 0 else done.stderr.decode().strip() or "mount refused"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("network")
    parser.add_argument("network_check")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--slow", type=int, default=20)
    parser.add_argument("--size", type=int, default=1024, help="the tmpfs's size in KiB")
    parser.add_argument("--keep", help="write the tree and reports here, and keep them")
    args = parser.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix="replay-full-disk.")
    mount = os.path.join(work, "small")
    os.makedirs(mount, exist_ok=True)
    refused = mount_tmpfs(mount, args.size)
    if refused:
        print(f"replay_full_disk: skipped: cannot mount a tmpfs ({refused})")
        if not args.keep:
            shutil.rmtree(work)
        return SKIPPED
    try:
        return run_all(args, work, mount)
    finally:
        subprocess.run(["umount", mount], check=False)
        if not args.keep:
            shutil.rmtree(work)


def run_all(args, work, mount):
    tree = os.path.join(work, "tree")
    make_tree(args.network, tree, args.count, args.slow, 20, CHANGED)
    whole_report = os.path.join(work, "whole.jsonl")
    whole = subprocess.run(replay(args.network_check, tree, whole_report, args.jobs, False),
                           stdout=subprocess.PIPE, check=False)
    with open(whole_report, "rb") as f:
        want = f.read()
    jobs = want.count(b"\n") - 2
    print(f"uninterrupted: {jobs} jobs, status {whole.returncode}: "
          f"{last_line(whole.stdout)}")
    report = os.path.join(mount, "report.jsonl")
    said = f"network-check: cannot write '{report}': No space left on device\n".encode()
    stop = threading.Event()
    filler = threading.Thread(target=fill_and_empty, args=(mount, stop))
    filler.start()
    failed = False
    full = 0
    prefixes = set()  # the whole lines each stopped run left
    try:
        for runs in range(1, MAX_RUNS + 1):
            run = subprocess.run(replay(args.network_check, tree, report, args.jobs),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
            with open(report, "rb") as f:
                left = f.read()
            if run.returncode != 2:
                break
            full += 1
            wait_for_room(mount)
            # the cause, then at most the command that goes on from the report
            told = run.stderr.startswith(said) and all(
                line.startswith(b"network-check: to go on: ")
                for line in run.stderr[len(said):].splitlines())
            ok = told and want.startswith(left) and (not left or left.endswith(b"\n"))
            failed |= not ok
            prefixes.add(left.count(b"\n"))
            if not ok:
                lines = left.count(b"\n")
                print(f"run {runs}: status 2, {run.stderr.decode().strip()}, {lines} lines  FAIL")
    finally:
        stop.set()
        filler.join()
    same = left == want and last_line(run.stdout) == last_line(whole.stdout) \
        and run.returncode == whole.returncode
    # a disk that is full only before a run writes anything tries nothing
    failed |= not same or full == 0 or max(prefixes, default=0) == 0
    print(f"{runs} runs, {full} of them stopped by the full disk with their report the start "
          f"of the whole in whole lines ({len(prefixes)} lengths, up to "
          f"{max(prefixes, default=0)} lines); the last: status {run.returncode}: "
          f"{last_line(run.stdout)}; report and summary "
          f"{'equal to' if same else 'DIFFERENT from'} the uninterrupted run's")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
