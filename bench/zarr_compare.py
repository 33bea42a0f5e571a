#!/usr/bin/python3
"""The OME-Zarr read benchmark's store and its baseline (README.md, "OME-Zarr").

    zarr_compare.py make STORE [SIDE]   write a SIDE^3 (default 1024) uint16 array in
                                        64^3 chunks, Blosc-zstd with bit shuffle, "/"
    zarr_compare.py read STORE          time python3-zarr reading it whole into numpy

The voxels are a smooth pattern with noise, so that chunks compress as CT
does (neither all alike nor incompressible). "read" prints wall and CPU
milliseconds (all threads: numcodecs' Blosc decompresses on every core).
"""
import resource
import sys
import time

import numcodecs
import numpy as np
import zarr


def make(path, side):
    store = zarr.DirectoryStore(path, dimension_separator="/")
    array = zarr.create(shape=(side, side, side), chunks=(64, 64, 64), dtype="<u2",
                        compressor=numcodecs.Blosc(cname="zstd", clevel=5,
                                                   shuffle=numcodecs.Blosc.BITSHUFFLE),
                        store=store, overwrite=True)
    rng = np.random.default_rng(1)
    y, x = np.indices((side, side))
    for z0 in range(0, side, 64):
        z = np.arange(z0, min(side, z0 + 64))[:, None, None]
        slab = (2000 + 1000 * np.sin(x / 37.0) * np.cos(y / 53.0) + 3 * (z % 200)
                + rng.integers(0, 16, (len(z), side, side)))
        array[z0:z0 + 64] = slab.astype("<u2")


def cpu_ms():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return (usage.ru_utime + usage.ru_stime) * 1e3


def read(path):
    cpu, wall = cpu_ms(), time.perf_counter()
    values = zarr.open(path, mode="r")[...]
    print("python3-zarr read: wall_ms %.0f cpu_ms %.0f (%d bytes)"
          % ((time.perf_counter() - wall) * 1e3, cpu_ms() - cpu, values.nbytes))


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1024)
    elif len(sys.argv) == 3 and sys.argv[1] == "read":
        read(sys.argv[2])
    else:
        sys.stderr.write(__doc__)
        sys.exit(2)
