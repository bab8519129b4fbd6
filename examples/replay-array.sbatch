#!/bin/bash
# Replays an archive of network jobs as a Slurm array job, one shard per task:
#
#     sbatch --array=1-N replay-array.sbatch ARCHIVE N [PREFIX]
#
# Task K replays shard K/N of ARCHIVE and writes its report PREFIX-K.jsonl
# (default replay-K.jsonl) in the directory the job was submitted from.  A
# task that was stopped (scancel, a time limit, preemption, a lost node) goes
# on from its report when it runs again (sbatch --array=K ..., or a requeue):
# the jobs the report lists are not run again, and the report ends as that of
# one uninterrupted run.  The summary of the whole runs as a last step once
# every task has ended, whatever their statuses:
#
#     array=$(sbatch --parsable --array=1-N replay-array.sbatch ARCHIVE N)
#     sbatch --dependency=afterany:"$array" --job-name=network-replay-summary \
#         --wrap 'network-check --summary PREFIX-*.jsonl'
#
# afterany, not afterok: a task whose shard holds a job that differed ends
# with 1, and afterok would then never run the summary.  The tasks' statuses
# combine in the summary's own: 0 when every job of every shard matched, 1
# when one did not (differed, without network.out, unreadable, not decided),
# 2 when a shard's report is missing or stops before its end (a task that
# failed, or was cancelled for good): run that task again, then the summary.
#
# NETWORK_CHECK names the program when it is not network-check on the PATH.
#SBATCH --job-name=network-replay
#SBATCH --ntasks=1
#SBATCH --requeue
#SBATCH --output=%x-%A_%a.out
set -euo pipefail

archive=${1:?usage: sbatch --array=1-N replay-array.sbatch ARCHIVE N [PREFIX]}
parts=${2:?usage: sbatch --array=1-N replay-array.sbatch ARCHIVE N [PREFIX]}
prefix=${3:-replay}
part=${SLURM_ARRAY_TASK_ID:?run this as a task of an array job (sbatch --array=1-N)}

# as many runs at a time as the task was given CPUs
jobs=()
if [ -n "${SLURM_CPUS_PER_TASK:-}" ]; then jobs=(--jobs "$SLURM_CPUS_PER_TASK"); fi

# SIGTERM from the scheduler ends the replay with every finished job kept
exec "${NETWORK_CHECK:-network-check}" --replay "$archive" --shard "$part/$parts" \
    "${jobs[@]}" --resume "$prefix-$part.jsonl"
