#!/usr/bin/env python3
"""Writes a cube of N³ voxels whose n-th voxel (x fastest) holds (7·n) mod 4096,
as a ".dat" file and, bzip2-compressed by the bzip2 tool, as ".dat.bz2":

    bench/make_pattern_volume.py N OUT.dat

Every voxel is written, so the load inflates and sweeps the whole volume.
"""
import subprocess
import sys

import numpy as np


def main():
    n, path = int(sys.argv[1]), sys.argv[2]
    voxels = (np.arange(n ** 3, dtype=np.uint64) * 7 % 4096).astype("<u2")
    with open(path, "wb") as out:
        out.write(np.array([n, n, n], dtype="<u2").tobytes())
        out.write(voxels.tobytes())
    subprocess.run(["bzip2", "-kf9", path], check=True)


if __name__ == "__main__":
    main()
