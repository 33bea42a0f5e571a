"""Seed cases of the reader campaign (reader_campaign.py), one list per layout.

A case is the files of one reading: a header and its data file, a DICOM
folder, or a single file, with the path that is read. Seeds come from the
project's fixture writers (tests/import/write_fixture.py; the NRRD, MetaImage
and VTK text the C++ fixtures write, written here the same way; minc-tools'
rawtominc) and from files nobody on this project wrote: pydicom's and
nibabel's test data, read from where Debian installs them.
"""
import copy
import dataclasses
import gzip
import os
import struct
import subprocess
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WRITE_FIXTURE = os.path.join(ROOT, "tests", "import", "write_fixture.py")
PYDICOM_FILES = "/usr/lib/python3/dist-packages/pydicom/data/test_files"
NIBABEL_FILES = "/usr/lib/python3/dist-packages/nibabel/tests/data"
# Larger real files make each run slow and add little: the readers' headers
# are what the mutations aim at.
MAX_REAL_FILE = 256 * 1024

LAYOUTS = ["nrrd", "nhdr", "nii", "nii.gz", "hdr", "img", "mha", "mhd", "dcm",
           "dicom-series", "dicom-folder", "tiff", "mrc", "vtk", "mnc1", "mnc2"]


@dataclasses.dataclass
class Case:
    layout: str
    origin: str
    entry: str                     # the path read, relative to the case's folder
    files: dict                    # relative path -> bytes
    specials: dict = dataclasses.field(default_factory=dict)  # path -> "fifo", "dir", "link:TARGET"
    ops: list = dataclasses.field(default_factory=list)

    def clone(self):
        return copy.deepcopy(self)

    def size(self):
        return sum(len(b) for b in self.files.values())

    def materialize(self, folder):
        for rel, content in self.files.items():
            path = os.path.join(folder, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)
        for rel, kind in self.specials.items():
            path = os.path.join(folder, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if os.path.lexists(path):
                continue
            if kind == "fifo":
                os.mkfifo(path, 0o600)
            elif kind == "dir":
                os.makedirs(path, exist_ok=True)
            elif kind.startswith("link:"):
                os.symlink(kind[5:], path)
        entry = os.path.join(folder, self.entry)
        if self.layout == "dicom-folder":
            os.makedirs(entry, exist_ok=True)
        return entry


# --- the patterned voxels of the C++ fixtures (tests/import/ImportFixtures.h)

NUMPY_TO_STRUCT = {"uint8": "B", "int8": "b", "uint16": "H", "int16": "h", "uint32": "I",
                   "int32": "i", "uint64": "Q", "int64": "q", "float32": "f", "float64": "d"}
NRRD_TYPES = {"uint8": "uchar", "int8": "signed char", "uint16": "ushort", "int16": "short",
              "uint32": "uint", "int32": "int", "uint64": "ulonglong", "int64": "longlong",
              "float32": "float", "float64": "double"}
META_TYPES = {"uint8": "MET_UCHAR", "int8": "MET_CHAR", "uint16": "MET_USHORT",
              "int16": "MET_SHORT", "uint32": "MET_UINT", "int32": "MET_INT",
              "uint64": "MET_ULONG_LONG", "int64": "MET_LONG_LONG", "float32": "MET_FLOAT",
              "float64": "MET_DOUBLE"}
VTK_TYPES = {"uint8": "unsigned_char", "int8": "char", "uint16": "unsigned_short",
             "int16": "short", "uint32": "unsigned_int", "int32": "int", "float32": "float",
             "float64": "double"}


def voxels(dtype, x=5, y=4, z=3, t=1, big=False, offset=0, scale=1):
    code = NUMPY_TO_STRUCT[dtype]
    out = bytearray()
    for time in range(t):
        for k in range(z):
            for j in range(y):
                for i in range(x):
                    s = i + 10 * j + 100 * k if time == 0 else \
                        (x - 1 - i) + 10 * (y - 1 - j) + 100 * (z - 1 - k)
                    v = offset + scale * s
                    if code not in "fd":
                        # Wrapped to the type, as the C++ fixtures' casts do.
                        bits = 8 * struct.calcsize(code)
                        v = int(v) & ((1 << bits) - 1)
                        if code.islower() and v >= 1 << (bits - 1):
                            v -= 1 << bits
                    out += struct.pack((">" if big else "<") + code, v)
    return bytes(out)


def nrrd_header(dtype, sizes, encoding="raw", endian="little", extra=""):
    dims = len(sizes)
    return ("NRRD0004\ntype: %s\ndimension: %d\nsizes: %s\nspacings: %s\nencoding: %s\n"
            "endian: %s\n%s" % (NRRD_TYPES[dtype], dims, " ".join(map(str, sizes)),
                                " ".join(["0.5"] * 3 + ["NaN"] * (dims - 3)), encoding,
                                endian, extra)).encode()


def meta_header(dtype, sizes, data="LOCAL", extra=""):
    return ("ObjectType = Image\nNDims = %d\nDimSize = %s\nElementSpacing = %s\n"
            "ElementByteOrderMSB = False\n%sElementType = %s\nElementDataFile = %s\n"
            % (len(sizes), " ".join(map(str, sizes)), " ".join(["0.5"] * len(sizes)), extra,
               META_TYPES[dtype], data)).encode()


def vtk_file(dtype, x=5, y=4, z=3, ascii_data=False):
    header = ("# vtk DataFile Version 3.0\npattern\n%s\nDATASET STRUCTURED_POINTS\n"
              "DIMENSIONS %d %d %d\nSPACING 0.5 0.25 2\nORIGIN 0 0 0\nPOINT_DATA %d\n"
              "SCALARS values %s 1\nLOOKUP_TABLE default\n"
              % ("ASCII" if ascii_data else "BINARY", x, y, z, x * y * z, VTK_TYPES[dtype]))
    if ascii_data:
        code = NUMPY_TO_STRUCT[dtype]
        raw = voxels(dtype, x, y, z)
        values = struct.unpack("<%d%s" % (x * y * z, code), raw)
        return header.encode() + " ".join(str(v) for v in values).encode() + b"\n"
    return header.encode() + voxels(dtype, x, y, z, big=True)


# --- writers outside this file

def run_writer(kind, dtype, path, x=5, y=4, z=3, t=1):
    args = ["/usr/bin/python3", WRITE_FIXTURE, kind, dtype, str(x), str(y), str(z),
            "0.5", "0.25", "2", "-10", "3", path]
    if t > 1:
        args.append(str(t))
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


def read_tree(folder):
    files = {}
    for base, _, names in os.walk(folder):
        for n in names:
            p = os.path.join(base, n)
            with open(p, "rb") as f:
                files[os.path.relpath(p, folder)] = f.read()
    return files


def written(kind, dtype, name, **size):
    with tempfile.TemporaryDirectory() as d:
        run_writer(kind, dtype, os.path.join(d, name), **size)
        return read_tree(d)


def minc(version, dtype):
    with tempfile.TemporaryDirectory() as d:
        raw = os.path.join(d, "v.raw")
        with open(raw, "wb") as f:
            f.write(voxels(dtype, 5, 4, 3))
        out = os.path.join(d, "v.mnc")
        kind = {"float32": ["-float"], "float64": ["-double"], "int16": ["-short", "-signed"],
                "uint8": ["-byte", "-unsigned"]}[dtype]
        args = ["rawtominc", "-clobber"] + (["-2"] if version == 2 else []) + kind + \
            ["-xstep", "0.5", "-ystep", "0.25", "-zstep", "2", "-input", raw, out, "3", "4", "5"]
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out, "rb") as f:
            return f.read()


def real(folder, name):
    path = os.path.join(folder, name)
    if not os.path.isfile(path) or os.path.getsize(path) > MAX_REAL_FILE:
        return None
    with open(path, "rb") as f:
        return f.read()


def tiff_seeds():
    import numpy as np
    import tifffile

    def write(data, **options):
        with tempfile.TemporaryDirectory() as d:
            p = os.path.join(d, "v.tif")
            tifffile.imwrite(p, data, **options)
            with open(p, "rb") as f:
                return f.read()

    def pages(shapes, dtype):
        with tempfile.TemporaryDirectory() as d:
            p = os.path.join(d, "v.tif")
            with tifffile.TiffWriter(p) as w:
                for s in shapes:
                    w.write(np.arange(np.prod(s), dtype=dtype).reshape(s),
                            photometric="minisblack", contiguous=False)
            with open(p, "rb") as f:
                return f.read()

    stack = np.arange(5 * 6 * 3, dtype=np.uint16).reshape(3, 6, 5)
    seeds = {}
    for dtype in ["uint8", "int8", "uint16", "int16", "uint32", "int32", "float32", "float64"]:
        seeds["tiff-" + dtype] = write(stack.astype(dtype), photometric="minisblack",
                                       metadata=None)
    seeds["tiff-big-endian"] = write(stack, byteorder=">", photometric="minisblack",
                                     metadata=None)
    seeds["tiff-bigtiff"] = write(stack, bigtiff=True, photometric="minisblack", metadata=None)
    seeds["tiff-tiled"] = write(np.zeros((3, 32, 32), np.uint16), tile=(16, 16),
                                photometric="minisblack", metadata=None)
    seeds["tiff-rgb"] = write(np.zeros((3, 6, 5, 3), np.uint8), photometric="rgb",
                              metadata=None)
    seeds["tiff-planar-rgb"] = write(np.zeros((3, 6, 5), np.uint8), photometric="rgb",
                                     planarconfig="separate", metadata=None)
    seeds["tiff-imagej"] = write(stack.astype(np.uint16), imagej=True)
    seeds["tiff-pages-differ"] = pages([(6, 5), (7, 5), (6, 4)], np.uint16)
    seeds["tiff-rows-per-strip"] = write(stack, rowsperstrip=2, photometric="minisblack",
                                         metadata=None)
    for compression in ["zlib", "packbits", "lzw"]:
        try:
            seeds["tiff-" + compression] = write(stack, compression=compression,
                                                 photometric="minisblack", metadata=None)
        except Exception:  # a codec tifffile has only through imagecodecs
            pass
    return seeds


def dicom_series_seed(name):
    with tempfile.TemporaryDirectory() as d:
        run_writer("dicom", "uint16", os.path.join(d, "series"))
        return {name + "/" + k.split("/", 1)[1]: v
                for k, v in read_tree(d).items()}


def small_mr_series(count=3):
    """A series made of pydicom's MR_small (a file nobody here wrote), one
    slice per file, moved along z."""
    import io
    import pydicom
    from pydicom.uid import generate_uid
    source = os.path.join(PYDICOM_FILES, "MR_small.dcm")
    if not os.path.isfile(source):
        return None
    series = generate_uid()
    files = {}
    for n in range(count):
        ds = pydicom.dcmread(source)
        ds.SeriesInstanceUID = series
        ds.SOPInstanceUID = generate_uid()
        ds.ImagePositionPatient = [0, 0, 2.5 * n]
        ds.InstanceNumber = n + 1
        buf = io.BytesIO()
        ds.save_as(buf)
        files["mr/slice%d.dcm" % n] = buf.getvalue()
    return files


def all_seeds():
    """Every seed, as {layout: [Case]}."""
    seeds = {layout: [] for layout in LAYOUTS}

    def add(layout, origin, entry, files, specials=None):
        seeds[layout].append(Case(layout, origin, entry, files, specials or {}))

    # NRRD, attached and detached, raw, gzip, ascii, 4D, big-endian.
    for dtype in ["int16", "uint8", "float32", "float64", "uint16"]:
        add("nrrd", "nrrd-" + dtype, "v.nrrd",
            {"v.nrrd": nrrd_header(dtype, [5, 4, 3]) + b"\n" + voxels(dtype)})
    add("nrrd", "nrrd-gzip", "v.nrrd",
        {"v.nrrd": nrrd_header("int16", [5, 4, 3], "gzip") + b"\n" + gzip.compress(voxels("int16"))})
    add("nrrd", "nrrd-ascii", "v.nrrd",
        {"v.nrrd": nrrd_header("int16", [5, 4, 3], "ascii") + b"\n" +
         " ".join(str(v) for v in struct.unpack("<60h", voxels("int16"))).encode() + b"\n"})
    add("nrrd", "nrrd-4d", "v.nrrd",
        {"v.nrrd": nrrd_header("int16", [5, 4, 3, 2]) + b"\n" + voxels("int16", t=2)})
    add("nrrd", "nrrd-big", "v.nrrd",
        {"v.nrrd": nrrd_header("int16", [5, 4, 3], endian="big") + b"\n" +
         voxels("int16", big=True)})
    for dtype in ["int16", "float32"]:
        add("nhdr", "nhdr-" + dtype, "v.nhdr",
            {"v.nhdr": nrrd_header(dtype, [5, 4, 3], extra="data file: v.raw\n"),
             "v.raw": voxels(dtype)})
    add("nhdr", "nhdr-gzip", "v.nhdr",
        {"v.nhdr": nrrd_header("int16", [5, 4, 3], "gzip", extra="data file: v.raw.gz\n"),
         "v.raw.gz": gzip.compress(voxels("int16"))})
    add("nhdr", "nhdr-pattern", "v.nhdr",
        {"v.nhdr": nrrd_header("int16", [5, 4, 3], extra="data file: s%d.raw 0 2 1 2\n"),
         **{"s%d.raw" % k: voxels("int16", z=1, offset=100 * k) for k in range(3)}})
    add("nhdr", "nhdr-list", "v.nhdr",
        {"v.nhdr": nrrd_header("int16", [5, 4, 3], extra="data file: LIST 2\ns0.raw\ns1.raw\ns2.raw\n"),
         **{"s%d.raw" % k: voxels("int16", z=1, offset=100 * k) for k in range(3)}})
    add("nhdr", "nhdr-skip", "v.nhdr",
        {"v.nhdr": nrrd_header("int16", [5, 4, 3], extra="byte skip: -1\ndata file: v.raw\n"),
         "v.raw": b"junk" + voxels("int16")})

    # MetaImage, attached and detached, raw and zlib.
    for dtype in ["int16", "uint8", "float32", "int8"]:
        add("mha", "mha-" + dtype, "v.mha", {"v.mha": meta_header(dtype, [5, 4, 3]) + voxels(dtype)})
    packed = zlib.compress(voxels("int16"))
    add("mha", "mha-zlib", "v.mha",
        {"v.mha": meta_header("int16", [5, 4, 3], extra="CompressedData = True\n"
                              "CompressedDataSize = %d\n" % len(packed)) + packed})
    add("mha", "mha-4d", "v.mha",
        {"v.mha": meta_header("float32", [5, 4, 3, 2]) + voxels("float32", t=2)})
    add("mha", "mha-transform", "v.mha",
        {"v.mha": meta_header("int16", [5, 4, 3], extra="TransformMatrix = 1 0 0 0 1 0 0 0 1\n"
                              "Offset = 0 0 0\nCenterOfRotation = 0 0 0\n") + voxels("int16")})
    add("mhd", "mhd-int16", "v.mhd",
        {"v.mhd": meta_header("int16", [5, 4, 3], "v.raw"), "v.raw": voxels("int16")})
    add("mhd", "mhd-zlib", "v.mhd",
        {"v.mhd": meta_header("int16", [5, 4, 3], "v.zraw", "CompressedData = True\n"
                              "CompressedDataSize = %d\n" % len(packed)), "v.zraw": packed})
    add("mhd", "mhd-headersize", "v.mhd",
        {"v.mhd": meta_header("uint16", [5, 4, 3], "v.raw", "HeaderSize = -1\n"),
         "v.raw": b"junkjunk" + voxels("uint16")})

    # VTK legacy.
    for dtype in ["int16", "uint8", "float32", "float64"]:
        add("vtk", "vtk-" + dtype, "v.vtk", {"v.vtk": vtk_file(dtype)})
    add("vtk", "vtk-ascii", "v.vtk", {"v.vtk": vtk_file("int16", ascii_data=True)})

    # The fuzzer's own seeds (the first byte chose the name there).
    here = os.path.join(ROOT, "fuzz", "seeds-import")
    for name in sorted(os.listdir(here)) if os.path.isdir(here) else []:
        with open(os.path.join(here, name), "rb") as f:
            data = f.read()
        # The first byte chose the name; only the single-file layouts whose
        # seeds are not written here anyway are taken.
        layout = {0: "nrrd", 1: "nii", 2: "mha"}.get(data[0]) if data else None
        data = data[1:]
        if layout:
            add(layout, "seed-" + name, "v." + layout, {"v." + layout: data})

    # NIfTI and Analyze through nibabel.
    for dtype, t in [("int16", 1), ("float32", 1), ("uint8", 1), ("float32", 2), ("int32", 1)]:
        origin = "nibabel-%s-%dt" % (dtype, t)
        add("nii", origin, "v.nii", written("nifti", dtype, "v.nii", t=t))
        add("nii.gz", origin, "v.nii.gz", written("nifti", dtype, "v.nii.gz", t=t))
    for dtype in ["int16", "float32"]:
        pair = written("nifti-pair", dtype, "v.hdr")
        add("hdr", "nibabel-pair-" + dtype, "v.hdr", pair)
        add("img", "nibabel-pair-" + dtype, "v.img", pair)
        gz = {"v.hdr": pair["v.hdr"], "v.img.gz": gzip.compress(pair["v.img"])}
        add("hdr", "nibabel-pair-gz-" + dtype, "v.hdr", gz)
    add("nii", "nibabel-nifti2", "v.nii", written("nifti2", "int16", "v.nii"))
    for name in ["anatomical.nii", "functional.nii", "reoriented_anat_moved.nii",
                 "resampled_anat_moved.nii", "row_major.dconn.nii"]:
        data = real(NIBABEL_FILES, name)
        if data:
            add("nii", "nibabel-data-" + name, "v.nii", {"v.nii": data})
    for name in ["example_nifti2.nii.gz", "standard.nii.gz"]:
        data = real(NIBABEL_FILES, name)
        if data:
            add("nii.gz", "nibabel-data-" + name, "v.nii.gz", {"v.nii.gz": data})
    for name in ["analyze.hdr", "nifti1.hdr"]:
        data = real(NIBABEL_FILES, name)
        if data:
            # The header alone has no image; beside one of the size it
            # announces it is a volume.
            add("hdr", "nibabel-data-" + name, "v.hdr", {"v.hdr": data, "v.img": bytes(4096)})

    # MRC through mrcfile.
    for dtype in ["int8", "int16", "float32", "uint16", "uint8"]:
        files = written("mrc", dtype, "v.mrc")
        add("mrc", "mrcfile-" + dtype, "v.mrc", files)
        add("mrc", "mrcfile-map-" + dtype, "v.map", {"v.map": files["v.mrc"]})

    # MINC 1 (netCDF) and 2 (HDF5) through rawtominc, and nibabel's.
    for dtype in ["float32", "int16", "uint8", "float64"]:
        for version in (1, 2):
            try:
                add("mnc%d" % version, "rawtominc-%s" % dtype, "v.mnc",
                    {"v.mnc": minc(version, dtype)})
            except (OSError, subprocess.CalledProcessError):
                pass
    for name in sorted(os.listdir(NIBABEL_FILES)) if os.path.isdir(NIBABEL_FILES) else []:
        if name.endswith(".mnc"):
            data = real(NIBABEL_FILES, name)
            if data:
                layout = "mnc1" if data[:3] == b"CDF" else "mnc2"
                add(layout, "nibabel-data-" + name, "v.mnc", {"v.mnc": data})

    # TIFF through tifffile.
    for origin, data in tiff_seeds().items():
        add("tiff", origin, "v.tif", {"v.tif": data})
        add("tiff", origin + "-tiff", "v.tiff", {"v.tiff": data})

    # DICOM: pydicom's and nibabel's files alone, the fixture writer's series,
    # and a series made of pydicom's MR_small.
    for name in sorted(os.listdir(PYDICOM_FILES)) if os.path.isdir(PYDICOM_FILES) else []:
        if name.endswith(".dcm"):
            data = real(PYDICOM_FILES, name)
            if data:
                add("dcm", "pydicom-" + name, "f/v.dcm", {"f/v.dcm": data})
    for name in ["0.dcm"]:
        data = real(NIBABEL_FILES, name)
        if data:
            add("dcm", "nibabel-" + name, "f/v.dcm", {"f/v.dcm": data})
    series = dicom_series_seed("series")
    add("dcm", "fixture-slice", "f/IM0001", {"f/IM0001": next(iter(series.values()))})
    add("dicom-series", "fixture-series", sorted(series)[0], series)
    add("dicom-folder", "fixture-series", "series", series)
    mr = small_mr_series()
    if mr:
        add("dicom-series", "pydicom-mr-series", sorted(mr)[0], mr)
        add("dicom-folder", "pydicom-mr-series", "mr", mr)
    return seeds


# --- seeds of the in-process fuzzer (fuzz_volume_importer.cpp)

# The first byte of its input picks the layout by this number; the parts
# after the first are split at its separator.
FUZZER_LAYOUTS = {"nrrd": 0, "nii": 1, "mha": 2, "nhdr": 3, "nii.gz": 4, "hdr": 5, "img": 6,
                  "mhd": 7, "dcm": 8, "dicom-folder": 9, "tiff": 10, "mrc": 11, "vtk": 12,
                  "mnc1": 13, "mnc2": 13}
FUZZER_NEXT_FILE = b"\n--quenfar-next-file--\n"


def fuzzer_input(case):
    """The case as one input of the in-process fuzzer, or None where its
    files do not fit that fuzzer's layouts (a list of data files)."""
    number = FUZZER_LAYOUTS.get(case.layout)
    if number is None or case.specials:
        return None
    files = case.files
    if case.layout in ("nhdr", "mhd"):
        header = files[case.entry]
        data = [n for n in files if n != case.entry]
        if len(data) != 1:
            return None
        header = header.replace(data[0].encode(), b"input.raw")
        return bytes([number]) + header + FUZZER_NEXT_FILE + files[data[0]]
    if case.layout in ("hdr", "img"):
        other = [n for n in files if n != case.entry]
        if len(other) != 1:
            return None
        if other[0].endswith(".gz"):
            number = 14
        return bytes([number]) + files[case.entry] + FUZZER_NEXT_FILE + files[other[0]]
    if case.layout == "dicom-folder":
        slices = [files[n] for n in sorted(files)][:4]
        return bytes([number]) + FUZZER_NEXT_FILE.join(slices)
    if case.entry.endswith(".tiff"):
        number = 15
    if case.entry.endswith(".map") or case.origin.startswith("seed-"):
        return None  # the same bytes as a seed already there
    return bytes([number]) + files[case.entry]
