#!/usr/bin/python3
"""Zarr stores for the OME-Zarr tests, written and checked by an independent
implementation (Debian's python3-zarr and python3-numcodecs).

    write_zarr_fixture.py array PATH DTYPE ORDER COMPRESSOR SEPARATOR SHAPE CHUNKS FILL [ABSENT]
    write_zarr_fixture.py multiscale PATH
    write_zarr_fixture.py check PATH EXPECTED X Y Z CHUNK

"array" writes a bare array of SHAPE ("9,13,17", z y x) in chunks of
CHUNKS; the voxel at (x, y, z) holds a pattern of the dtype in which every
axis has its own step (float types also hold a NaN). COMPRESSOR is "none",
"zlib", "gzip", "zstd", "lz4" or "blosc-CNAME" (bit shuffle). FILL is a
number, "NaN" or "null"; with ABSENT "absent" the first chunk's file is
removed, so that the fill value stands in for it. Beside PATH goes
PATH.expected: the 12-bit values the viewer's default mapping gives (the
finite minimum and maximum onto 0...4095, rounded half away from zero, NaN
to 0), as little-endian uint16, x fastest.

"multiscale" writes an OME-NGFF 0.4 group of three levels of axes t, z, y,
x (two time points), with scales, a translation and an omero window;
PATH.expected holds level 2's time point 1 through that window.

"check" reads a pyramid written by Quenfar: every level's shape (halved,
rounded up, until the largest side is at most 256), its chunks of CHUNK,
dtype <u2 and values (level 0 against EXPECTED, the raw voxels, each further
level the 2 x 2 x 2 mean of the one before, rounded half up, over the
voxels that exist), and the multiscales metadata against the 0.4 layout.
Prints what differs and exits 1.

Exits 3 naming the package when zarr or numcodecs is missing.
"""
import json
import os
import sys

try:
    import numpy as np
    import numcodecs
    import zarr
except ImportError as error:
    sys.stderr.write("python3-zarr and python3-numcodecs (%s)\n" % error)
    sys.exit(3)


def pattern(dtype, shape):
    z, y, x = np.indices(shape)
    base = x + 10 * y + 100 * z
    kind = np.dtype(dtype)
    if kind == np.uint8:
        values = (x + 3 * y + 7 * z) % 256
    elif kind == np.uint16:
        values = 1000 + base
    elif kind == np.int16:
        values = -500 + base
    elif kind == np.uint32:
        values = 100000 + 37 * base
    elif kind == np.int32:
        values = -70000 + 13 * base
    else:
        values = -100.5 + 0.25 * base
    values = values.astype(dtype)
    if kind.kind == "f":
        values[0, 1, 2] = np.nan
    return values


def mapped(values, low=None, high=None):
    data = values.astype(np.float64)
    if low is None:
        finite = data[np.isfinite(data)]
        low, high = (finite.min(), finite.max()) if finite.size else (0.0, 0.0)
    scale = 4095.0 / (high - low) if high > low else 0.0
    with np.errstate(invalid="ignore"):
        scaled = (data - low) * scale
        out = np.floor(scaled + 0.5)
        out = np.where(scaled >= 4095, 4095, out)
        out = np.where(scaled > 0, out, 0)
    return out.astype("<u2")


def compressor(name):
    if name == "none":
        return None
    if name.startswith("blosc-"):
        return numcodecs.Blosc(cname=name[6:], clevel=5, shuffle=numcodecs.Blosc.BITSHUFFLE)
    return {"zlib": numcodecs.Zlib(level=1), "gzip": numcodecs.GZip(level=1),
            "zstd": numcodecs.Zstd(level=1), "lz4": numcodecs.LZ4()}[name]


def write_array(path, dtype, order, codec, separator, shape, chunks, fill, absent=""):
    shape = tuple(int(v) for v in shape.split(","))
    chunks = tuple(int(v) for v in chunks.split(","))
    fill_value = None if fill == "null" else float(fill) if np.dtype(dtype).kind == "f" else int(fill)
    store = zarr.DirectoryStore(path, dimension_separator=separator)
    array = zarr.create(shape=shape, chunks=chunks, dtype=dtype, order=order,
                        compressor=compressor(codec), fill_value=fill_value, store=store,
                        overwrite=True)
    array[...] = pattern(dtype, shape)
    if absent == "absent":
        os.remove(os.path.join(path, separator.join("0" * len(shape))))
    with open(path + ".expected", "wb") as out:
        out.write(mapped(zarr.open(path, mode="r")[...]).tobytes())


def write_multiscale(path):
    root = zarr.open_group(zarr.DirectoryStore(path, dimension_separator="/"), mode="w")
    shapes = [(2, 20, 24, 30), (2, 10, 12, 15), (2, 5, 6, 8)]
    datasets = []
    for level, shape in enumerate(shapes):
        values = np.stack([pattern("<u2", shape[1:]), pattern("<u2", shape[1:])[::-1, ::-1, ::-1]])
        root.create_dataset(str(level), data=values, chunks=(2, 4, 5, 6),
                            compressor=numcodecs.Blosc(cname="zstd"))
        factor = 2 ** level
        datasets.append({"path": str(level), "coordinateTransformations": [
            {"type": "scale", "scale": [1.0, 0.5 * factor, 0.25 * factor, 0.125 * factor]},
            {"type": "translation", "translation": [0.0, 3.0, 2.0, 1.0]}]})
    root.attrs["multiscales"] = [{
        "version": "0.4", "name": "fixture",
        "axes": [{"name": "t", "type": "time", "unit": "second"},
                 {"name": "z", "type": "space", "unit": "micrometer"},
                 {"name": "y", "type": "space", "unit": "micrometer"},
                 {"name": "x", "type": "space", "unit": "micrometer"}],
        "datasets": datasets}]
    root.attrs["omero"] = {"channels": [{"label": "grey", "window": {"start": 1100, "end": 1400,
                                                                      "min": 0, "max": 65535}}]}
    with open(path + ".expected", "wb") as out:
        out.write(mapped(root["2"][1], 1100.0, 1400.0).tobytes())


def halved(values):
    depth, height, width = values.shape
    out_shape = ((depth + 1) // 2, (height + 1) // 2, (width + 1) // 2)
    padded = np.zeros((out_shape[0] * 2, out_shape[1] * 2, out_shape[2] * 2), np.uint64)
    counts = np.zeros(padded.shape, np.uint64)
    padded[:depth, :height, :width] = values
    counts[:depth, :height, :width] = 1

    def blocks(a):
        return a.reshape(out_shape[0], 2, out_shape[1], 2, out_shape[2], 2).sum(axis=(1, 3, 5))
    total, count = blocks(padded), blocks(counts)
    return ((total + count // 2) // count).astype("<u2")


def check(path, expected, x, y, z, chunk):
    problems = []
    attrs = json.load(open(os.path.join(path, ".zattrs")))
    group = json.load(open(os.path.join(path, ".zgroup")))
    if group != {"zarr_format": 2}:
        problems.append(".zgroup is %r" % group)
    image = attrs["multiscales"][0]
    if image.get("version") != "0.4":
        problems.append("version %r" % image.get("version"))
    if [(a["name"], a["type"]) for a in image["axes"]] != [("z", "space"), ("y", "space"),
                                                          ("x", "space")]:
        problems.append("axes %r" % image["axes"])
    values = np.fromfile(expected, "<u2").reshape(int(z), int(y), int(x))
    root = zarr.open_group(path, mode="r")
    level = 0
    while True:
        dataset = image["datasets"][level] if level < len(image["datasets"]) else None
        if dataset is None or dataset["path"] != str(level):
            problems.append("level %d missing from datasets" % level)
            break
        transforms = dataset["coordinateTransformations"]
        if transforms[0]["type"] != "scale" or len(transforms[0]["scale"]) != 3:
            problems.append("level %d: transformations %r" % (level, transforms))
        array = root[str(level)]
        if array.shape != values.shape:
            problems.append("level %d: shape %r, expected %r" % (level, array.shape, values.shape))
            break
        if array.chunks != (int(chunk),) * 3 or array.dtype != np.dtype("<u2"):
            problems.append("level %d: chunks %r dtype %s" % (level, array.chunks, array.dtype))
        differ = np.count_nonzero(array[...] != values)
        if differ:
            problems.append("level %d: %d voxels differ" % (level, differ))
        if max(values.shape) <= 256:
            break
        values = halved(values)
        level += 1
    if len(image["datasets"]) != level + 1:
        problems.append("%d levels, expected %d" % (len(image["datasets"]), level + 1))
    for line in problems:
        print(line)
    return 1 if problems else 0


def main(argv):
    if len(argv) >= 11 and argv[1] == "array":
        write_array(*argv[2:])
    elif len(argv) == 3 and argv[1] == "multiscale":
        write_multiscale(argv[2])
    elif len(argv) == 8 and argv[1] == "check":
        return check(*argv[2:])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
