#!/usr/bin/env python3
"""The whole load of a volume file against bzip2 itself.

    bench/load_vs_bzip2.py QUENFAR_CLI FILE.dat.bz2 [RUNS]

Runs `quenfar-cli info FILE` (read, inflate, validate, statistics and
histogram, as the application's loader does before the upload) and
`bzip2 -dc FILE > /dev/null` RUNS times each (default 15), interleaved, and
prints the minimum wall-clock time of each and their ratio, then the same
for the CPU time (user and system) of the process, which other work on the
machine disturbs less.
"""
import resource
import subprocess
import sys
import time


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def wall(command):
    """Wall-clock and CPU seconds of one run of `command`."""
    cpu = children_cpu()
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start, children_cpu() - cpu


def main():
    cli, path = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    ours, theirs = [], []
    for _ in range(runs):
        ours.append(wall([cli, "info", path]))
        theirs.append(wall(["bzip2", "-dc", path]))
    for what, k in (("wall", 0), ("CPU", 1)):
        a = min(r[k] for r in ours)
        b = min(r[k] for r in theirs)
        print(f"{path}: {what}: quenfar-cli info {a * 1000:.1f} ms, bzip2 -dc {b * 1000:.1f} ms,"
              f" ratio {a / b:.3f} (minimum of {runs})")


if __name__ == "__main__":
    main()
