#!/usr/bin/env python3
"""The whole load of a volume file against bzip2 itself.

    bench/load_vs_bzip2.py QUENFAR_CLI FILE.dat.bz2 [RUNS]

Runs `quenfar-cli info FILE` (read, inflate, validate, statistics and
histogram, as the application's loader does before the upload) and
`bzip2 -dc FILE > /dev/null` RUNS times each (default 15), interleaved, and
prints the minimum wall-clock time of each and their ratio.
"""
import subprocess
import sys
import time


def wall(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    cli, path = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    ours, theirs = [], []
    for _ in range(runs):
        ours.append(wall([cli, "info", path]))
        theirs.append(wall(["bzip2", "-dc", path]))
    print(f"{path}: quenfar-cli info {min(ours) * 1000:.1f} ms, bzip2 -dc {min(theirs) * 1000:.1f} ms,"
          f" ratio {min(ours) / min(theirs):.3f} (minimum of {runs})")


if __name__ == "__main__":
    main()
