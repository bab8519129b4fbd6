"""What the scripts that stop and resume replays share: the tree of jobs
they replay, the command line of a replay, and the summary line of its
output."""
import os
import subprocess
import sys


def make_tree(network, tree, count, slow, slow_steps, changed):
    """Writes the tree with bench/replay_tree.py unless it is there, and
    changes the stored output of the jobs `changed` so that they differ."""
    if os.path.isdir(tree):
        return
    here = os.path.dirname(os.path.abspath(__file__))
    subprocess.run([sys.executable, os.path.join(here, "replay_tree.py"), network, tree,
                    str(count), "--slow", str(slow), "--slow-steps", str(slow_steps)],
                   check=True)
    for job in changed:
        if os.path.isdir(os.path.join(tree, job)):
            with open(os.path.join(tree, job, "network.out"), "ab") as f:
                f.write(b"x")


def replay(check, tree, report, jobs, resume=True):
    return [check, "--replay", tree, "--jobs", str(jobs), "--resume" if resume else "--report",
            report]


def last_line(text):
    return text.rstrip(b"\n").rsplit(b"\n", 1)[-1].decode()
