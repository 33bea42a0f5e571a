"""Mutations of the reader campaign's cases (reader_campaign.py).

Structure-aware where that is cheap: the header lines of the text formats
(NRRD, MetaImage, VTK), the binary header fields of NIfTI/Analyze and MRC,
DICOM elements through pydicom, TIFF tags and page directories, the gzip and
zlib streams of compressed data; and byte mutations of any file, as a
coverage-blind fuzzer makes them. Every choice comes from the Random given,
so that a case is made again from its number.
"""
import gzip
import io
import math
import struct
import zlib

INTS = [0, 1, -1, 2, 3, 4, 7, 8, 12, 15, 16, 31, 32, 63, 64, 100, 127, 128, 255, 256, 348, 352,
        1000, 1023, 1024, 1200, 1500, 4095, 4096, 32767, -32768, 65535, 65536, 2**31 - 1, -2**31,
        2**32 - 1, 2**32, 2**40, 2**63 - 1, -2**63, 2**64 - 1, 10**12]
FLOATS = [0.0, -0.0, 1.0, -1.0, 0.5, 1e-38, 1e-45, 1e-300, 1e38, 3.4e38, 1e308, -1e308,
          math.nan, math.inf, -math.inf, 2.5, 1e15, 1e16]
WORDS = ["", "nan", "NaN", "inf", "-inf", "-1", "0", "1e308", "-1e308", "1e-320", "2147483648",
         "18446744073709551616", "99999999999999999999", "0x10", "1,2", "A" * 1000, "%d",
         "%s%s%s%n", "../../../../etc/hostname", "/dev/zero", "/dev/stdin", "/proc/self/mem",
         "\x00", "\xff\xfe", "?", "(0,0,0)", "3 3 3 3 3 3 3 3 3 3 3 3"]

# What each text format says, for keys and values that a reader acts on.
NRRD_KEYS = ["type", "dimension", "sizes", "spacings", "encoding", "endian", "kinds",
             "space", "space dimension", "space directions", "space origin", "data file",
             "datafile", "byte skip", "line skip", "centerings", "axis mins", "axis maxs",
             "thicknesses", "labels", "units", "measurement frame", "old min", "old max",
             "min", "max", "content", "number", "block size", "sample units", "space units"]
NRRD_VALUES = {
    "type": ["uchar", "signed char", "short", "ushort", "int", "uint", "longlong",
             "ulonglong", "float", "double", "block", "unsigned int", "int8", "uint64_t", "bool"],
    "encoding": ["raw", "gzip", "gz", "bzip2", "bz2", "ascii", "text", "txt", "hex", "zrl",
                 "jpeg"],
    "endian": ["little", "big", "middle"],
    "kinds": ["domain domain domain", "list domain domain", "RGB-color domain domain",
              "3-vector domain domain", "time domain domain", "space space space"],
    "space": ["left-posterior-superior", "RAS", "3D-right-handed", "scanner-xyz-time"],
    "data file": ["v.raw", "missing.raw", "LIST", "LIST 3", "s%d.raw 0 2 1", "s%d.raw 0 2 1 2",
                  "s%d.raw 2 0 -1", "s%d.raw 0 1000000 1", "s%d.raw 0 0 0", "%n%n 0 1 1",
                  "pipe.raw", "dir.raw", "zero.raw", "/dev/zero", "/dev/stdin", ".", "..",
                  "v.nhdr", "v.raw.gz"],
    "space directions": ["(1,0,0) (0,1,0) (0,0,1)", "(nan,0,0) (0,1,0) (0,0,1)",
                         "none (1,0,0) (0,1,0) (0,0,1)", "(0,0,0) (0,0,0) (0,0,0)",
                         "(1e308,0,0) (0,1e308,0) (0,0,1e308)", "(1,0) (0,1)"],
}
META_KEYS = ["ObjectType", "NDims", "DimSize", "ElementSpacing", "ElementSize", "ElementType",
             "ElementNumberOfChannels", "ElementByteOrderMSB", "BinaryDataByteOrderMSB",
             "BinaryData", "CompressedData", "CompressedDataSize", "HeaderSize",
             "ElementDataFile", "TransformMatrix", "Offset", "Origin", "Position",
             "CenterOfRotation", "AnatomicalOrientation", "ElementMin", "ElementMax",
             "Rotation", "Orientation", "Modality", "SequenceID", "Comment"]
META_VALUES = {
    "ObjectType": ["Image", "Tube", "Scene", "Mesh"],
    "ElementType": ["MET_UCHAR", "MET_CHAR", "MET_SHORT", "MET_USHORT", "MET_INT", "MET_UINT",
                    "MET_LONG", "MET_ULONG", "MET_LONG_LONG", "MET_ULONG_LONG", "MET_FLOAT",
                    "MET_DOUBLE", "MET_STRING", "MET_FLOAT_ARRAY", "MET_NONE", "MET_OTHER",
                    "MET_UCHAR_ARRAY", "MET_FLOAT_MATRIX"],
    "ElementDataFile": ["LOCAL", "v.raw", "missing.raw", "LIST", "LIST 2D", "s%d.raw 0 2 1",
                        "s%03d.raw 1 1000000 1", "pipe.raw", "dir.raw", "zero.raw",
                        "/dev/zero", "v.mhd", "v.zraw"],
    "CompressedData": ["True", "False", "true", "1"],
    "ElementByteOrderMSB": ["True", "False"],
    "BinaryDataByteOrderMSB": ["True", "False"],
    "BinaryData": ["True", "False"],
    "AnatomicalOrientation": ["RAI", "LPS", "???", "RRR"],
    "TransformMatrix": ["1 0 0 0 1 0 0 0 1", "0 0 0 0 0 0 0 0 0", "1e308 0 0 0 1 0 0 0 1",
                        "nan 0 0 0 1 0 0 0 1", "1 0 0 0 1 0"],
}
VTK_TOKENS = ["DATASET", "STRUCTURED_POINTS", "STRUCTURED_GRID", "RECTILINEAR_GRID",
              "POLYDATA", "UNSTRUCTURED_GRID", "DIMENSIONS", "SPACING", "ASPECT_RATIO",
              "ORIGIN", "POINT_DATA", "CELL_DATA", "SCALARS", "VECTORS", "NORMALS", "TENSORS",
              "COLOR_SCALARS", "LOOKUP_TABLE", "FIELD", "default", "BINARY", "ASCII",
              "unsigned_char", "char", "unsigned_short", "short", "unsigned_int", "int",
              "unsigned_long", "long", "float", "double", "vtkIdType", "bit", "string"]

NIFTI_FIELDS = [  # name, offset, struct code, count
    ("sizeof_hdr", 0, "i", 1), ("dim_info", 39, "B", 1), ("dim", 40, "h", 8),
    ("intent_p", 56, "f", 3), ("intent_code", 68, "h", 1), ("datatype", 70, "h", 1),
    ("bitpix", 72, "h", 1), ("slice_start", 74, "h", 1), ("pixdim", 76, "f", 8),
    ("vox_offset", 108, "f", 1), ("scl_slope", 112, "f", 1), ("scl_inter", 116, "f", 1),
    ("slice_end", 120, "h", 1), ("slice_code", 122, "B", 1), ("xyzt_units", 123, "B", 1),
    ("cal_max", 124, "f", 1), ("cal_min", 128, "f", 1), ("slice_duration", 132, "f", 1),
    ("toffset", 136, "f", 1), ("glmax", 140, "i", 1), ("glmin", 144, "i", 1),
    ("qform_code", 252, "h", 1), ("sform_code", 254, "h", 1), ("quatern", 256, "f", 3),
    ("qoffset", 268, "f", 3), ("srow_x", 280, "f", 4), ("srow_y", 296, "f", 4),
    ("srow_z", 312, "f", 4)]
NIFTI_DATATYPES = [0, 1, 2, 4, 8, 16, 32, 64, 128, 255, 256, 512, 768, 1024, 1280, 1536, 1792,
                   2048, 2304, 32767, -1]
MRC_FIELDS = [  # name, offset, struct code, count
    ("nxyz", 0, "i", 3), ("mode", 12, "i", 1), ("start", 16, "i", 3), ("mxyz", 28, "i", 3),
    ("cella", 40, "f", 3), ("cellb", 52, "f", 3), ("mapcrs", 64, "i", 3),
    ("dminmaxmean", 76, "f", 3), ("ispg", 88, "i", 1), ("nsymbt", 92, "i", 1),
    ("nversion", 108, "i", 1), ("origin", 196, "f", 3), ("rms", 216, "f", 1),
    ("nlabl", 220, "i", 1)]
MRC_MODES = [0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 16, 101, 255, -1]
TIFF_TAG_VALUES = {
    256: [0, 1, 65535, 2**31, 2**32 - 1], 257: [0, 1, 65535, 2**31, 2**32 - 1],
    258: [0, 1, 2, 4, 7, 8, 12, 16, 24, 32, 64, 128, 65535],
    259: [1, 2, 3, 4, 5, 6, 7, 8, 32773, 32946, 34676, 34712, 50000, 65535],
    262: [0, 1, 2, 3, 4, 5, 6, 8, 32844, 32845, 65535],
    273: [0, 8, 2**31, 2**32 - 1], 277: [0, 1, 2, 3, 4, 5, 65535],
    278: [0, 1, 2, 65535, 2**32 - 1], 279: [0, 1, 2**31, 2**32 - 1], 284: [0, 1, 2, 3],
    317: [1, 2, 3, 34892], 322: [0, 1, 16, 15, 2**31], 323: [0, 1, 16, 15, 2**31],
    324: [0, 8, 2**32 - 1], 325: [0, 1, 2**32 - 1], 338: [0, 1, 2, 65535],
    339: [0, 1, 2, 3, 4, 5, 6, 65535]}
TIFF_TYPE_SIZES = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 10: 8, 11: 4, 12: 8,
                   13: 4, 16: 8, 17: 8, 18: 8}
DICOM_SYNTAXES = ["1.2.840.10008.1.2", "1.2.840.10008.1.2.1", "1.2.840.10008.1.2.1.99",
                  "1.2.840.10008.1.2.2", "1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.4.51",
                  "1.2.840.10008.1.2.4.57", "1.2.840.10008.1.2.4.70", "1.2.840.10008.1.2.4.80",
                  "1.2.840.10008.1.2.4.81", "1.2.840.10008.1.2.4.90", "1.2.840.10008.1.2.4.91",
                  "1.2.840.10008.1.2.5", "1.2.840.10008.1.2.4.100", "1.2", ""]
MAX_FILE = 1 << 20


def interesting_int(rng):
    if rng.random() < 0.2:
        return rng.randrange(-70000, 70000)
    return rng.choice(INTS)


def number_text(rng):
    r = rng.random()
    if r < 0.4:
        return str(interesting_int(rng))
    if r < 0.75:
        return repr(rng.choice(FLOATS)).replace("nan", rng.choice(["nan", "NaN"]))
    return rng.choice(WORDS)


# --- bytes

def clamp_int(value, code):
    bits = 8 * struct.calcsize(code)
    value &= (1 << bits) - 1
    if code.islower() and value >= 1 << (bits - 1):
        value -= 1 << bits
    return value


def pack(code, value, big):
    if code in "fd":
        value = float(value)
        if code == "f" and math.isfinite(value) and abs(value) > 3.4e38:
            value = math.copysign(math.inf, value)  # what a float holds of it
        return struct.pack((">" if big else "<") + code, value)
    return struct.pack((">" if big else "<") + code, clamp_int(int(value), code))


def byte_mutation(rng, data, focus=None):
    """One havoc step. `focus` (start, end) biases the place towards a header."""
    data = bytearray(data)
    if not data:
        return bytes(rng.randrange(256) for _ in range(rng.randrange(1, 64))), "bytes:fill"

    def place(width=1):
        if focus and rng.random() < 0.7:
            lo, hi = focus
            hi = min(hi, len(data))
            if hi - width > lo:
                return rng.randrange(lo, hi - width + 1)
        return rng.randrange(0, max(1, len(data) - width + 1))
    op = rng.randrange(10)
    if op == 0:
        p = place()
        data[p] ^= 1 << rng.randrange(8)
        return bytes(data), "bytes:flip@%d" % p
    if op == 1:
        p = place()
        data[p] = rng.choice([0, 1, 0x7f, 0x80, 0xff, 0x20, 0x0a, 0x25, 0x30, 0x39])
        return bytes(data), "bytes:set8@%d" % p
    if op in (2, 3):
        code = rng.choice("hHiIqQ")
        width = struct.calcsize(code)
        if len(data) < width:
            return bytes(data), "bytes:none"
        p = place(width)
        data[p:p + width] = pack(code, interesting_int(rng), rng.random() < 0.5)
        return bytes(data), "bytes:set%d@%d" % (8 * width, p)
    if op == 4:
        p = place()
        data[p] = (data[p] + rng.choice([-2, -1, 1, 2, 16, -16])) & 0xff
        return bytes(data), "bytes:add@%d" % p
    if op == 5:
        p = place()
        n = min(len(data) - p, rng.choice([1, 2, 4, 16, 256, 4096]))
        del data[p:p + n]
        return bytes(data), "bytes:delete%d@%d" % (n, p)
    if op == 6:
        p = place()
        n = rng.choice([1, 4, 16, 256, 4096])
        chunk = bytes(rng.randrange(256) for _ in range(n)) if rng.random() < 0.5 else \
            bytes(data[p:p + n]) or b"\0"
        data[p:p] = chunk
        return bytes(data[:MAX_FILE]), "bytes:insert%d@%d" % (len(chunk), p)
    if op == 7:
        p = rng.randrange(0, len(data))
        return bytes(data[:p]), "bytes:truncate@%d" % p
    if op == 8:
        a, b = place(), place()
        n = min(rng.choice([2, 4, 8, 64]), len(data) - a, len(data) - b)
        data[b:b + n] = data[a:a + n]
        return bytes(data), "bytes:copy%d@%d->%d" % (n, a, b)
    extra = rng.choice([b"\0" * 4096, bytes(rng.randrange(256) for _ in range(64)), data[:512]])
    return bytes(data + extra)[:MAX_FILE], "bytes:append%d" % len(extra)


# --- compressed streams

def damage_stream(rng, stream, kind):
    """A gzip or zlib stream damaged, cut or replaced; the start of the
    stream (its header) is left more often than not."""
    head = 10 if kind == "gzip" else 2
    data = bytearray(stream)
    op = rng.randrange(8)
    if op == 0 and len(data) > head + 1:
        p = rng.randrange(head, len(data))
        data[p] ^= 1 << rng.randrange(8)
        return bytes(data), "%s:flip@%d" % (kind, p)
    if op == 1 and len(data) > 1:
        p = rng.randrange(1, len(data))
        return bytes(data[:p]), "%s:cut@%d" % (kind, p)
    if op == 2 and len(data) > head + 8:
        p = rng.randrange(head, len(data) - 4)
        data[p:p + 4] = bytes(rng.randrange(256) for _ in range(4))
        return bytes(data), "%s:garble@%d" % (kind, p)
    if op == 3:
        return bytes(data) + bytes(rng.randrange(256) for _ in range(rng.choice([1, 16, 999]))), \
            "%s:trailing" % kind
    if op == 4 and kind == "gzip" and len(data) > 8:
        data[-8:] = bytes(rng.randrange(256) for _ in range(8))  # CRC and length
        return bytes(data), "gzip:trailer"
    if op == 5 and kind == "gzip" and len(data) > 4:
        data[3] = rng.choice([0x04, 0x08, 0x10, 0x02, 0xff])  # FEXTRA, FNAME, FCOMMENT, FHCRC
        return bytes(data), "gzip:flags=%d" % data[3]
    if op == 6:
        # A small stream that inflates to much more than the header says.
        inner = b"\0" * rng.choice([1 << 16, 1 << 20, 8 << 20])
        packed = gzip.compress(inner, 9) if kind == "gzip" else zlib.compress(inner, 9)
        return packed, "%s:inflates-to-%d" % (kind, len(inner))
    if op == 7:
        p = rng.randrange(0, len(data) + 1)
        return bytes(data[:p]) + (gzip.compress(b"x" * 100) if kind == "gzip"
                                  else zlib.compress(b"x" * 100)), "%s:spliced@%d" % (kind, p)
    return byte_mutation(rng, stream)


def inflate(data):
    try:
        return gzip.decompress(data)
    except Exception:
        return None


# --- text headers

def split_text(layout, data):
    """(header, body) of a text format's file; the body may be empty."""
    if layout == "vtk":
        lines = data.split(b"\n")
        for n, line in enumerate(lines[:40]):
            if line.startswith(b"LOOKUP_TABLE"):
                cut = sum(len(x) + 1 for x in lines[:n + 1])
                return data[:cut], data[cut:]
        return data[:1024], data[1024:]
    if layout in ("mha", "mhd"):
        p = data.find(b"ElementDataFile")
        if p >= 0:
            e = data.find(b"\n", p)
            if e >= 0:
                return data[:e + 1], data[e + 1:]
        return data, b""
    p = data.find(b"\n\n")
    return (data[:p + 2], data[p + 2:]) if p >= 0 else (data, b"")


def text_value(rng, layout, key):
    table = META_VALUES if layout in ("mha", "mhd") else NRRD_VALUES
    if key in table and rng.random() < 0.6:
        return rng.choice(table[key])
    r = rng.random()
    if r < 0.5:
        count = rng.choice([1, 2, 3, 3, 3, 4, 9, 0])
        return " ".join(number_text(rng) for _ in range(count))
    if r < 0.7:
        return rng.choice(WORDS)
    return "A" * rng.choice([1000, 4000, 70000])


def mutate_text_header(rng, layout, header):
    lines = header.split(b"\n")
    # The first line is NRRD's magic, VTK's version; the last an empty one.
    first = 1 if layout in ("nrrd", "nhdr", "vtk") else 0
    body = [i for i in range(first, len(lines)) if lines[i].strip()]
    op = rng.randrange(8)
    if not body:
        op = 4
    if layout == "vtk":
        return mutate_vtk_lines(rng, lines, body)
    sep = b": " if layout in ("nrrd", "nhdr") else b" = "
    keys = NRRD_KEYS if layout in ("nrrd", "nhdr") else META_KEYS
    if op in (0, 1, 2):
        i = rng.choice(body)
        key = lines[i].split(sep.strip(), 1)[0].strip().decode("latin-1")
        value = text_value(rng, layout, key)
        lines[i] = key.encode() + sep + value.encode("latin-1", "replace")
        what = "value:%s" % key
    elif op == 3:
        i = rng.choice(body)
        del lines[i]
        what = "delete-line"
    elif op == 4:
        key = rng.choice(keys)
        i = rng.randrange(first, max(first + 1, len(lines) - 1))
        lines.insert(i, key.encode() + sep + text_value(rng, layout, key).encode("latin-1",
                                                                                 "replace"))
        what = "insert:%s" % key
    elif op == 5:
        i = rng.choice(body)
        lines.insert(i, lines[i])
        what = "duplicate-line"
    elif op == 6:
        i, j = rng.choice(body), rng.choice(body)
        lines[i], lines[j] = lines[j], lines[i]
        what = "swap-lines"
    else:
        i = rng.choice(body)
        line = bytearray(lines[i])
        if line:
            line[rng.randrange(len(line))] = rng.choice(b"\0\r\t\x7f\xff=:% ")
        lines[i] = bytes(line)
        what = "garble-line"
    if layout in ("mha", "mhd") and not lines[-1] == b"":
        lines.append(b"")
    return b"\n".join(lines), "header:" + what


def mutate_vtk_lines(rng, lines, body):
    i = rng.choice(body) if body else 0
    tokens = lines[i].split(b" ")
    op = rng.randrange(6)
    if op in (0, 1) and tokens:
        t = rng.randrange(len(tokens))
        tokens[t] = (number_text(rng) if rng.random() < 0.5 else
                     rng.choice(VTK_TOKENS + ["A" * 400, "A" * 5000, ""])).encode("latin-1",
                                                                                  "replace")
        what = "token"
    elif op == 2:
        tokens.append(number_text(rng).encode("latin-1", "replace"))
        what = "extra-token"
    elif op == 3 and len(tokens) > 1:
        del tokens[rng.randrange(len(tokens))]
        what = "drop-token"
    elif op == 4:
        lines.insert(i, rng.choice([b"FIELD FieldData 1", b"CELL_DATA 1", b"POINT_DATA 0",
                                    b"SCALARS s float 4", b"COLOR_SCALARS c 3",
                                    b"VECTORS v float", b"METADATA", b"LOOKUP_TABLE t 1"]))
        return b"\n".join(lines), "header:vtk-insert"
    else:
        del lines[i]
        return b"\n".join(lines), "header:vtk-delete-line"
    lines[i] = b" ".join(tokens)
    return b"\n".join(lines), "header:vtk-" + what


# --- binary headers

def mutate_fields(rng, data, fields, big, special=None):
    data = bytearray(data)
    name, offset, code, count = rng.choice(fields)
    k = rng.randrange(count)
    at = offset + k * struct.calcsize(code)
    if at + struct.calcsize(code) > len(data):
        return bytes(data), "field:none"
    if special and name in special and rng.random() < 0.6:
        value = rng.choice(special[name])
    elif code in "fd":
        value = rng.choice(FLOATS) if rng.random() < 0.8 else rng.uniform(-1e6, 1e6)
    else:
        value = interesting_int(rng)
    data[at:at + struct.calcsize(code)] = pack(code, value, big)
    return bytes(data), "field:%s[%d]=%r" % (name, k, value)


def nifti_mutation(rng, data):
    if len(data) < 348:
        return byte_mutation(rng, data)
    big = struct.unpack("<i", data[:4])[0] != 348 and struct.unpack(">i", data[:4])[0] == 348
    if rng.random() < 0.15:
        data = bytearray(data)
        data[344:348] = rng.choice([b"n+1\0", b"ni1\0", b"n+2\0", b"\0\0\0\0", b"n+1\n"])
        return bytes(data), "field:magic"
    special = {"datatype": NIFTI_DATATYPES, "bitpix": [0, 1, 8, 16, 24, 32, 64, 128, 256],
               "dim": [0, 1, 2, 3, 4, 5, 7, 8, -1, 1200, 1500, 32767],
               "vox_offset": [0.0, 348.0, 352.0, 353.0, 1e9, -1.0, math.nan, 3.4e38],
               "sizeof_hdr": [348, 540, 0, -1], "qform_code": [0, 1, 2, 3, 4, 5, -1],
               "sform_code": [0, 1, 2, 3, 4, 5, -1]}
    return mutate_fields(rng, data, NIFTI_FIELDS, big, special)


def mrc_mutation(rng, data):
    if len(data) < 1024:
        return byte_mutation(rng, data)
    big = data[212] == 0x11
    if rng.random() < 0.1:
        data = bytearray(data)
        data[208:216] = rng.choice([b"MAP \x44\x44\0\0", b"MAP \x11\x11\0\0", b"\0" * 8,
                                    b"MAP \x44\x41\0\0"])
        return bytes(data), "field:map-machst"
    special = {"mode": MRC_MODES, "nsymbt": [-1, 0, 1, 1023, 1024, 2**31 - 1, -2**31, 80],
               "mapcrs": [0, 1, 2, 3, 4, -1], "nxyz": [0, 1, -1, 1200, 65536, 2**31 - 1],
               "ispg": [0, 1, 401, -1, 2**31 - 1], "nlabl": [0, 10, 11, -1]}
    return mutate_fields(rng, data, MRC_FIELDS, big, special)


def nifti_gz_mutation(rng, data):
    inner = inflate(data)
    if inner is None or rng.random() < 0.35:
        return damage_stream(rng, data, "gzip")
    inner, what = nifti_mutation(rng, inner) if rng.random() < 0.8 else byte_mutation(
        rng, inner, (0, 352))
    return gzip.compress(inner), "gz(" + what + ")"


# --- TIFF

def tiff_directories(data):
    """[(offset of the entry count, count)] of a classic TIFF's page
    directories, as far as they are readable; None for another file."""
    if len(data) < 8 or data[:2] not in (b"II", b"MM"):
        return None
    e = "<" if data[:2] == b"II" else ">"
    if struct.unpack(e + "H", data[2:4])[0] != 42:
        return None
    out, seen = [], set()
    at = struct.unpack(e + "I", data[4:8])[0]
    while 0 < at < len(data) - 2 and at not in seen and len(out) < 64:
        seen.add(at)
        n = struct.unpack(e + "H", data[at:at + 2])[0]
        if at + 2 + 12 * n + 4 > len(data):
            break
        out.append((at, n))
        at = struct.unpack(e + "I", data[at + 2 + 12 * n:at + 6 + 12 * n])[0]
    return e, out


def tiff_mutation(rng, data):
    found = tiff_directories(data)
    if not found or not found[1]:
        return byte_mutation(rng, data, (0, 512))
    e, dirs = found
    data = bytearray(data)
    at, n = rng.choice(dirs)
    op = rng.randrange(6)
    if op == 0 or n == 0:
        # The next-directory offset: back to a page already read, to itself,
        # or nowhere sensible.
        k = rng.randrange(len(dirs))
        nxt = rng.choice([dirs[k][0], at, 1, len(data) - 1, 2**32 - 1, 8])
        data[at + 2 + 12 * n:at + 6 + 12 * n] = struct.pack(e + "I", nxt)
        return bytes(data), "tiff:next-ifd=%d" % nxt
    i = rng.randrange(n)
    entry = at + 2 + 12 * i
    tag, typ, count = struct.unpack(e + "HHI", data[entry:entry + 8])
    if op in (1, 2):
        values = TIFF_TAG_VALUES.get(tag, [interesting_int(rng)])
        v = rng.choice(values) if rng.random() < 0.8 else interesting_int(rng)
        size = TIFF_TYPE_SIZES.get(typ, 4)
        if size * count <= 4:
            code = {1: "B", 2: "B", 3: "H", 4: "I", 6: "b", 7: "B", 8: "h", 9: "i", 11: "f"}.get(
                typ, "I")
            data[entry + 8:entry + 8 + struct.calcsize(code)] = pack(code, v, e == ">")
        else:
            data[entry + 8:entry + 12] = pack("I", v, e == ">")  # an offset elsewhere
        return bytes(data), "tiff:tag%d=%d" % (tag, v)
    if op == 3:
        c = rng.choice([0, 1, 2, 3, 1000, 2**31, 2**32 - 1])
        data[entry + 4:entry + 8] = struct.pack(e + "I", c)
        return bytes(data), "tiff:tag%d-count=%d" % (tag, c)
    if op == 4:
        t = rng.choice([0, 1, 2, 3, 4, 5, 11, 12, 16, 255])
        data[entry + 2:entry + 4] = struct.pack(e + "H", t)
        return bytes(data), "tiff:tag%d-type=%d" % (tag, t)
    t = rng.choice(list(TIFF_TAG_VALUES) + [0, 65535, 330, 34665])
    data[entry:entry + 2] = struct.pack(e + "H", t)
    return bytes(data), "tiff:tag%d->%d" % (tag, t)


# --- DICOM

def dicom_mutation(rng, data):
    import pydicom
    from pydicom import config
    from pydicom.dataelem import DataElement
    config.settings.reading_validation_mode = config.IGNORE
    config.settings.writing_validation_mode = config.IGNORE
    try:
        ds = pydicom.dcmread(io.BytesIO(data), force=True)
        original = (ds.is_little_endian, ds.is_implicit_VR)
        op = rng.randrange(10)
        if op <= 3:
            tag, vr = rng.choice([(0x00280010, "US"), (0x00280011, "US"), (0x00280100, "US"),
                                  (0x00280101, "US"), (0x00280102, "US"), (0x00280103, "US"),
                                  (0x00280002, "US"), (0x00280006, "US"), (0x00280008, "IS"),
                                  (0x00280030, "DS"), (0x00200032, "DS"), (0x00200037, "DS"),
                                  (0x00180050, "DS"), (0x00281053, "DS"), (0x00281052, "DS"),
                                  (0x00280004, "CS"), (0x0020000E, "UI"), (0x00080016, "UI"),
                                  (0x00280009, "AT"), (0x00200013, "IS"), (0x00180088, "DS")])
            if vr == "US":
                value = rng.choice([0, 1, 2, 3, 4, 8, 12, 15, 16, 24, 32, 64, 255, 256, 1024,
                                    1500, 4096, 32768, 65535])
            elif vr == "AT":
                value = rng.choice([0x00200032, 0x00209157, 0x00181063, 0])
            elif vr == "CS":
                value = rng.choice(["MONOCHROME1", "MONOCHROME2", "RGB", "PALETTE COLOR",
                                    "YBR_FULL", "YBR_FULL_422", "YBR_RCT", "", "A" * 400])
            elif vr == "UI":
                value = rng.choice(["", "1.2.840.10008.5.1.4.1.1.481.2", "1.2.3", "A" * 200,
                                    "1.2.840.10008.5.1.4.1.1.4"])
            else:
                value = "\\".join(number_text(rng) for _ in range(rng.choice([1, 2, 3, 6, 0])))
            ds[tag] = DataElement(tag, vr, value)
            what = "dicom:(%08x)=%r" % (tag, str(value)[:40])
        elif op == 4 and "PixelData" in ds:
            pixels = ds.PixelData
            cut = rng.randrange(0, max(1, len(pixels)))
            ds.PixelData = pixels[:cut] if rng.random() < 0.7 else pixels + pixels[:cut]
            what = "dicom:pixeldata-length=%d" % len(ds.PixelData)
        elif op == 5 and hasattr(ds, "file_meta"):
            uid = rng.choice(DICOM_SYNTAXES)
            ds.file_meta.TransferSyntaxUID = uid
            what = "dicom:syntax=" + uid
        elif op == 6:
            tags = [e.tag for e in ds if e.tag != 0x7FE00010]
            if not tags:
                return byte_mutation(rng, data, (128, 1024))
            tag = rng.choice(tags)
            del ds[tag]
            what = "dicom:delete(%08x)" % tag
        elif op == 7:
            ds[0x00091010] = DataElement(0x00091010, rng.choice(["OB", "SQ", "UN", "LO"]),
                                         b"\xff" * rng.choice([0, 1, 7, 1000])
                                         if rng.random() < 0.5 else [])
            what = "dicom:private"
        elif op == 8 and "PixelData" in ds:
            ds[0x7FE00010].VR = rng.choice(["OB", "OW", "UN", "OF"])
            what = "dicom:pixeldata-vr=" + ds[0x7FE00010].VR
        else:
            frames = rng.choice(["0", "-1", "2", "3", "99999", "2147483648", "x"])
            ds[0x00280008] = DataElement(0x00280008, "IS", frames)
            what = "dicom:frames=" + frames
        ds.is_little_endian, ds.is_implicit_VR = original
        out = io.BytesIO()
        ds.save_as(out, write_like_original=True)
        return out.getvalue(), what
    except Exception:
        # pydicom did not take the file or the change; bytes instead.
        return byte_mutation(rng, data, (0, 2048))


# --- cases

def special_data_file(rng, case):
    """Something that is not a plain data file where the header's data file
    would be: a FIFO, a folder, a link to a device."""
    kind = rng.choice(["fifo", "dir", "link:/dev/zero", "link:/dev/urandom",
                       "link:/nonexistent", "link:."])
    name = rng.choice(["pipe.raw", "dir.raw", "zero.raw", "s1.raw", "v.raw", "v.img", "v.zraw"])
    # A FIFO makes a reader that opens it wait until its time is up: keep them
    # few, so that the campaign's time goes to other inputs.
    if kind == "fifo" and rng.random() < 0.8:
        kind = "dir"
    case.specials[name] = kind
    case.files.pop(name, None)
    return "special:%s=%s" % (name, kind)


def mutate_file(rng, layout, name, data):
    if layout in ("nrrd", "nhdr", "mha", "mhd", "vtk") and not name.endswith(
            (".raw", ".gz", ".zraw")):
        header, body = split_text(layout, data)
        r = rng.random()
        if r < 0.6:
            header, what = mutate_text_header(rng, layout, header)
            return header + body, what
        if r < 0.8 and body:
            packed = layout in ("nrrd", "nhdr") and b"gzip" in header or b"Compressed" in header
            if packed:
                body, what = damage_stream(rng, body, "gzip" if layout.startswith("n") else "zlib")
            else:
                body, what = byte_mutation(rng, body)
            return header + body, "body:" + what
        return byte_mutation(rng, data, (0, len(header)))
    if name.endswith(".gz"):
        if layout in ("nii.gz", "hdr") and name.endswith(".nii.gz"):
            return nifti_gz_mutation(rng, data)
        return damage_stream(rng, data, "gzip")
    if name.endswith(".zraw"):
        return damage_stream(rng, data, "zlib")
    if layout == "nii.gz":
        return nifti_gz_mutation(rng, data)
    if name.endswith((".nii", ".hdr")):
        return nifti_mutation(rng, data) if rng.random() < 0.7 else byte_mutation(
            rng, data, (0, 352))
    if name.endswith((".mrc", ".map")):
        return mrc_mutation(rng, data) if rng.random() < 0.7 else byte_mutation(
            rng, data, (0, 1024))
    if name.endswith((".tif", ".tiff")):
        return tiff_mutation(rng, data) if rng.random() < 0.7 else byte_mutation(rng, data)
    if layout in ("dcm", "dicom-series", "dicom-folder"):
        return dicom_mutation(rng, data) if rng.random() < 0.6 else byte_mutation(
            rng, data, (0, min(len(data), 2048)))
    if layout in ("mnc1", "mnc2"):
        return byte_mutation(rng, data, (0, min(len(data), 4096)))
    return byte_mutation(rng, data)


def series_mutation(rng, case):
    """Changes to the files of a DICOM folder as a whole."""
    folder = case.entry if case.layout == "dicom-folder" else case.entry.rsplit("/", 1)[0]
    names = sorted(n for n in case.files if n.startswith(folder + "/"))
    op = rng.randrange(5)
    if op == 0 and len(names) > 1:
        victim = rng.choice([n for n in names if n != case.entry] or names)
        del case.files[victim]
        return "series:remove"
    if op == 1 and names:
        source = case.files[rng.choice(names)]
        case.files["%s/copy%d.dcm" % (folder, rng.randrange(1000))] = source
        return "series:duplicate"
    if op == 2 and names:
        data, what = dicom_mutation(rng, case.files[rng.choice(names)])
        case.files["%s/other%d.dcm" % (folder, rng.randrange(1000))] = data
        return "series:add-mutated(" + what + ")"
    if op == 3:
        case.files["%s/notes.txt" % folder] = b"not an image\n"
        return "series:add-text"
    case.specials["%s/%s" % (folder, rng.choice(["sub", "zz.dcm"]))] = rng.choice(
        ["dir", "link:/dev/zero", "fifo" if rng.random() < 0.2 else "dir"])
    return "series:add-special"


def mutate(rng, seed):
    case = seed.clone()
    for _ in range(1 + min(5, int(rng.expovariate(0.9)))):
        r = rng.random()
        if case.layout in ("dicom-series", "dicom-folder") and r < 0.25:
            case.ops.append(series_mutation(rng, case))
            continue
        if case.layout in ("nhdr", "mhd", "hdr", "img", "nrrd", "mha") and r < 0.05:
            case.ops.append(special_data_file(rng, case))
            continue
        names = sorted(case.files)
        if not names:
            break
        # The file read is mutated more often than its companions.
        entry = case.entry if case.entry in case.files else None
        name = entry if entry and rng.random() < 0.7 else rng.choice(names)
        data, what = mutate_file(rng, case.layout, name, case.files[name])
        case.files[name] = data[:MAX_FILE]
        case.ops.append("%s:%s" % (name, what))
    return case
