#!/usr/bin/env bash
# A replay as a Slurm array job, on a one-node cluster started here from
# Debian's packages (slurmctld, slurmd, slurm-client, munge), as root: every
# daemon, its configuration, state and spool live in a scratch directory and
# are gone when the script ends.  Four tasks of examples/replay-array.sbatch
# replay a generated tree of 2,000 jobs (some with long searches); one task
# is cancelled while it runs (scancel) and submitted again, going on from
# its report.  Then the four reports together must equal one unsharded
# run's, line for line in path order, and their one summary the unsharded
# run's summary line and exit status.
#
#     .ci/slurm.sh [NETWORK_BUILD_DIR]    (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

if [ "$(id -u)" -ne 0 ]; then
    echo "slurm.sh: starts and stops daemons of its own: run it as root" >&2
    exit 1
fi

build=${1:-build/release}
[ -x "$build/network-check" ] || cmake --workflow --preset release
export NETWORK_CHECK=$PWD/$build/network-check

# no service of the packages starts at their installation: this script starts
# its own daemons, and stops them
made_policy=0
if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
    chmod +x /usr/sbin/policy-rc.d
    made_policy=1
fi
install_missing slurmctld slurmd slurm-client munge python3
if [ "$made_policy" = 1 ]; then rm -f /usr/sbin/policy-rc.d; fi

repo=$PWD
scratch=$(mktemp -d -t network-slurm.XXXXXX)
pids=()
stop_all() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    done
    cd /
    rm -rf "$scratch"
}
trap stop_all EXIT
say() { echo "slurm.sh: $*"; }

# munge, with a key of its own and a socket in the scratch directory
mkdir -p "$scratch/munge" "$scratch/state" "$scratch/spool" "$scratch/log" "$scratch/work"
chmod 700 "$scratch/munge"
dd if=/dev/urandom of="$scratch/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$scratch/munge/munge.key"
munged --force --key-file="$scratch/munge/munge.key" --socket="$scratch/munge/socket" \
    --pid-file="$scratch/munge/munged.pid" --log-file="$scratch/log/munged.log" \
    --seed-file="$scratch/munge/seed"
for _ in $(seq 50); do [ -s "$scratch/munge/munged.pid" ] && break; sleep 0.1; done
pids+=("$(cat "$scratch/munge/munged.pid")")

# the node: no more CPUs than slurmd finds here
cpus=$(slurmd -C | sed -n 's/.*CPUs=\([0-9]*\).*/\1/p' | head -1)
cat >"$scratch/slurm.conf" <<EOF
ClusterName=network-ci
SlurmctldHost=localhost
SlurmctldPort=16817
SlurmdPort=16818
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$scratch/munge/socket
CredType=cred/munge
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool/%n
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/log/slurmctld.log
SlurmdLogFile=$scratch/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
ReturnToService=2
KillWait=10
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=ci Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$scratch/slurm.conf
slurmctld -f "$SLURM_CONF"
slurmd -f "$SLURM_CONF" -N localhost
for _ in $(seq 100); do
    [ -s "$scratch/slurmctld.pid" ] && [ -s "$scratch/slurmd.pid" ] && break
    sleep 0.1
done
pids+=("$(cat "$scratch/slurmctld.pid")" "$(cat "$scratch/slurmd.pid")")
for _ in $(seq 100); do
    sinfo -h -o %T 2>/dev/null | grep -qx idle && break
    sleep 0.2
done
say "a cluster of one node, $cpus CPUs: $(sinfo -h -o '%P %T %c')"

# the tree: 2,000 small jobs, 60 of them with searches of 2^25 expansions
work=$scratch/work
python3 bench/replay_tree.py "$build/network" "$work/archive" 2000 --per-dir 100 \
    --slow 60 --slow-steps 24
# three stored outputs changed, so that some jobs differ
for job in d0002/j0013 d0011/j0050 d0017/j0099; do printf 'x' >>"$work/archive/$job/network.out"; done
"$NETWORK_CHECK" --replay "$work/archive" --report "$work/whole.jsonl" >"$work/whole.out" \
    && whole_status=0 || whole_status=$?
say "unsharded: $(tail -1 "$work/whole.out") (status $whole_status)"

# the array job; task 2 is cancelled once its report holds a few jobs
cd "$work"
script=$repo/examples/replay-array.sbatch
job=$(sbatch --parsable --array=1-4 --cpus-per-task=1 "$script" archive 4)
say "submitted array job $job"
for _ in $(seq 600); do
    [ "$(grep -c . replay-2.jsonl 2>/dev/null || echo 0)" -ge 20 ] && break
    sleep 0.05
done
scancel "${job}_2"
say "cancelled task 2 after $(($(grep -c . replay-2.jsonl) - 1)) of its jobs"
for _ in $(seq 1200); do
    [ -z "$(squeue -h -j "$job" 2>/dev/null)" ] && break
    sleep 0.1
done
if grep -q '"end":' replay-2.jsonl; then
    say "FAIL: task 2 ran to its end before it was cancelled"
    exit 1
fi
say "task 2 stopped: $(grep -h 'interrupted after' network-replay-"${job}"_2.out || echo 'no summary')"

# task 2 again, going on from its report
again=$(sbatch --parsable --array=2 --cpus-per-task=1 "$script" archive 4)
for _ in $(seq 1200); do
    [ -z "$(squeue -h -j "$again" 2>/dev/null)" ] && break
    sleep 0.1
done
say "task 2 again: $(head -1 network-replay-"${again}"_2.out)"

# the four reports together: the unsharded run's job lines, in path order
python3 - whole.jsonl replay-1.jsonl replay-2.jsonl replay-3.jsonl replay-4.jsonl <<'EOF'
import json
import sys


def jobs(name):
    with open(name, "rb") as f:
        lines = f.read().split(b"\n")
    assert lines[-1] == b"", f"{name}: a torn last line"
    body = [line for line in lines[1:-1] if b'"end":' not in line]
    assert b'"end":' in lines[-2], f"{name}: no end line"
    return body


def walk_key(line):
    path = json.loads(line)["path"]
    return [] if path == "." else path.encode("utf-8", "surrogateescape").split(b"/")


whole = jobs(sys.argv[1])
parts = sorted((line for name in sys.argv[2:] for line in jobs(name)), key=walk_key)
assert len(whole) >= 2000, len(whole)
if parts != whole:
    sys.exit(f"slurm.sh: FAIL: the shards' {len(parts)} job lines are not the unsharded run's {len(whole)}")
print(f"slurm.sh: the four reports hold the unsharded run's {len(whole)} job lines, line for line")
EOF
summary_status=0
"$NETWORK_CHECK" --summary replay-1.jsonl replay-2.jsonl replay-3.jsonl replay-4.jsonl \
    >summary.out || summary_status=$?
if [ "$(cat summary.out)" != "$(tail -1 whole.out)" ] || [ "$summary_status" != "$whole_status" ]; then
    say "FAIL: the summary '$(cat summary.out)' (status $summary_status) is not the unsharded run's"
    exit 1
fi
say "one summary from the four reports: $(cat summary.out) (status $summary_status)"
cd "$repo"
say "passed; the daemons are stopped and the scratch directory removed"
