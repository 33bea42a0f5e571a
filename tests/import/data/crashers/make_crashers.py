#!/usr/bin/python3
"""Writes the stored fixtures of tst_refused_files beside this script.

Each is a small file (or folder) that a reader library once crashed on, hung
on, or read wrongly; the test reads every one through the reader process and
wants it refused in bounded time. They were made by this script, with
Debian's pydicom, tifffile and mrcfile, and are stored so that the test needs
none of them; run it again only to change a fixture.

    tests/import/data/crashers/make_crashers.py

Six are stored as the fuzzers found them, not made here: the MINC 2 file
(a byte of rawtominc's output changed by reader_campaign.py), the MINC 1
file whose header libnetcdf aborts on, and the TIFF files whose tags ITK
overruns or that hold tags of an undefined type or with values outside the
file (tifffile's output mutated by fuzz_volume_importer). Two more came
from fuzz_volume_importer on 2027-01-03: the MINC 2 file whose attribute
libhdf5 copies past its buffer, as found, and the DICOM series of 2 bits
stored with a rescale, written with pydicom from the file the fuzzer found
(three copies at positions 0, 1 and 2 mm); and one more later that day, as
found: the MetaImage whose compressed data's ElementDataFile names no file.
"""
import gzip
import io
import os
import struct
import tempfile
import zlib

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def save(name, data):
    path = os.path.join(HERE, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def voxels(count, dtype="<i2"):
    return (np.arange(count) % 100).astype(dtype).tobytes()


# --- text formats

def nrrd(header, data=b""):
    return b"NRRD0004\n" + header + b"\n" + data


def text_fixtures():
    save("vtk-long-scalars-type.vtk",
         b"# vtk DataFile Version 3.0\nlong type\nBINARY\nDATASET STRUCTURED_POINTS\n"
         b"DIMENSIONS 4 3 2\nSPACING 1 1 1\nORIGIN 0 0 0\nPOINT_DATA 24\n"
         b"SCALARS values " + b"A" * 400 + b" 1\nLOOKUP_TABLE default\n" + bytes(48))
    save("nrrd-encoding-raw-then-1000-a.nrrd",
         b"NRRD0004\ntype: short\ndimension: 3\nsizes: 4 3 2\nendian: little\n"
         b"encoding: raw" + b"A" * 1000 + b"\n\n" + voxels(24))
    # A folder: the first data file of the list is there.
    save("nrrd-data-file-list-long-name/v.nhdr",
         b"NRRD0004\ntype: short\ndimension: 3\nsizes: 4 3 2\nencoding: raw\nendian: little\n"
         b"data file: LIST 2\ns0.raw\n" + b"s" * 1000 + b".raw\n")
    save("nrrd-data-file-list-long-name/s0.raw", voxels(12))
    save("vtk-spacing-nan.vtk",
         b"# vtk DataFile Version 3.0\nnan\nBINARY\nDATASET STRUCTURED_POINTS\n"
         b"DIMENSIONS 4 3 2\nSPACING 1 NaN 1\nORIGIN 0 0 0\nPOINT_DATA 24\n"
         b"SCALARS values short 1\nLOOKUP_TABLE default\n" + bytes(48))
    # 1200³ shorts (3.2 GiB) announced in 1 KB: the rest of the file is zeros.
    head = b"NRRD0004\ntype: short\ndimension: 3\nsizes: 1200 1200 1200\nencoding: raw\n" \
           b"endian: little\n\n"
    save("nrrd-1kb-announcing-1200-cubed.nrrd", head + bytes(1024 - len(head)))
    # The FIFO is made by the test, under this name, beside the header.
    save("nrrd-data-file-pattern-fifo.nhdr",
         b"NRRD0004\ntype: short\ndimension: 3\nsizes: 4 3 2\nencoding: raw\nendian: little\n"
         b"data file: slice%d.raw 0 1 1 2\n")
    save("metaimage-transform-1e308.mha",
         b"ObjectType = Image\nNDims = 3\nTransformMatrix = 1 0 0 1e308 1 0 0 0 1\n"
         b"DimSize = 4 3 2\nElementType = MET_SHORT\nElementDataFile = LOCAL\n" + voxels(24))
    packed = bytearray(zlib.compress(voxels(24)))
    packed[6:14] = b"\xff" * 8  # inside the deflate blocks
    save("metaimage-corrupt-zlib.mha",
         b"ObjectType = Image\nNDims = 3\nDimSize = 4 3 2\nElementType = MET_SHORT\n"
         b"CompressedData = True\nCompressedDataSize = %d\nElementDataFile = LOCAL\n"
         % len(packed) + bytes(packed))


# --- NIfTI

def nifti_header(dims, datatype=4, bitpix=16, vox_offset=352.0):
    h = bytearray(348)
    struct.pack_into("<i", h, 0, 348)
    struct.pack_into("<8h", h, 40, len(dims), *dims, *([1] * (7 - len(dims))))
    struct.pack_into("<hh", h, 70, datatype, bitpix)
    struct.pack_into("<8f", h, 76, 1, 1, 1, 1, 1, 1, 1, 1)
    struct.pack_into("<f", h, 108, vox_offset)
    struct.pack_into("<f", h, 112, 1.0)
    h[344:348] = b"n+1\0"
    return bytes(h) + bytes(4)


def nifti_fixtures():
    # 1500³ shorts (6.3 GiB) announced in 3.4 KB.
    head = nifti_header([1500, 1500, 1500])
    save("nifti-3kb-announcing-1500-cubed.nii", head + bytes(3400 - len(head)))
    packed = bytearray(gzip.compress(nifti_header([4, 3, 2]) + voxels(24), mtime=0))
    for p in range(40, 60):  # the deflate blocks, past the gzip header
        packed[p] ^= 0x5a
    save("nifti-gz-damaged-deflate.nii.gz", bytes(packed))


# --- MRC

def mrc_fixtures():
    import mrcfile
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "v.mrc")
        with mrcfile.new(path) as m:
            m.set_data(np.arange(24, dtype=np.int16).reshape(2, 3, 4))
            m.voxel_size = 1.0
        with open(path, "rb") as f:
            data = bytearray(f.read())
    # mrcfile's label holds the time it wrote the file: a fixed one instead.
    data[224:1024] = b"made by make_crashers.py".ljust(800)
    struct.pack_into("<i", data, 92, -1)  # nsymbt: the extended header's length
    save("mrc-nsymbt-minus-one.mrc", bytes(data))
    struct.pack_into("<i", data, 92, 0)
    struct.pack_into("<f", data, 48, float("nan"))  # the cell's length along z
    save("mrc-cell-of-nan.mrc", bytes(data))


# --- TIFF

def tiff(pages):
    import tifffile
    buf = io.BytesIO()
    with tifffile.TiffWriter(buf) as w:
        for page in pages:
            w.write(page, photometric="minisblack", contiguous=False, metadata=None)
    return bytearray(buf.getvalue())


def tiff_directories(data):
    at = struct.unpack("<I", data[4:8])[0]
    out = []
    while at:
        n = struct.unpack("<H", data[at:at + 2])[0]
        out.append((at, n))
        at = struct.unpack("<I", data[at + 2 + 12 * n:at + 6 + 12 * n])[0]
    return out


def tiff_fixtures():
    pages = [np.full((3, 4), k, np.uint16) for k in range(3)]
    data = tiff(pages)
    dirs = tiff_directories(data)
    last, n = dirs[-1]
    # The last page's next directory is the second: 1, 2, 3, 2, 3, …
    struct.pack_into("<I", data, last + 2 + 12 * n, dirs[1][0])
    save("tiff-page-directories-loop.tif", bytes(data))
    save("tiff-stack-of-uint32.tif",
         bytes(tiff([np.full((3, 4), 70000 + k, np.uint32) for k in range(3)])))
    save("tiff-stack-of-int32.tif",
         bytes(tiff([np.full((3, 4), -70000 - k, np.int32) for k in range(3)])))
    # The first page 2³¹ rows long, the others 3.
    tall = tiff([np.zeros((3, 4), np.uint16) for _ in range(3)])
    at, n = tiff_directories(tall)[0]
    for e in range(n):
        entry = at + 2 + 12 * e
        if struct.unpack("<H", tall[entry:entry + 2])[0] == 257:  # ImageLength
            struct.pack_into("<HII", tall, entry + 2, 4, 1, 2**31)
    save("tiff-first-page-2-31-rows.tif", bytes(tall))
    save("tiff-pages-differ-in-size.tif",
         bytes(tiff([np.zeros((3, 4), np.uint16), np.zeros((5, 4), np.uint16),
                     np.zeros((3, 2), np.uint16)])))


# --- DICOM

def dicom(rows=4, columns=3, pixels=None, **more):
    import pydicom
    from pydicom.dataset import FileDataset, FileMetaDataset
    from pydicom.uid import ExplicitVRLittleEndian
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
    meta.MediaStorageSOPInstanceUID = "1.2.826.0.1.3680043.8.498.1"
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = FileDataset("x", {}, file_meta=meta, preamble=b"\0" * 128)
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = "CT"
    ds.StudyInstanceUID = "1.2.826.0.1.3680043.8.498.2"
    ds.SeriesInstanceUID = "1.2.826.0.1.3680043.8.498.3"
    ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
    ds.ImagePositionPatient = [0, 0, 0]
    ds.PixelSpacing = [1, 1]
    ds.Rows, ds.Columns = rows, columns
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.BitsAllocated, ds.BitsStored, ds.HighBit = 16, 16, 15
    ds.PixelRepresentation = 0
    for key, value in more.items():
        setattr(ds, key, value)
    ds.PixelData = pixels if pixels is not None else voxels(rows * columns, "<u2")
    ds.is_little_endian, ds.is_implicit_VR = True, False
    buf = io.BytesIO()
    ds.save_as(buf, write_like_original=False)
    return buf.getvalue()


def dicom_fixtures():
    from pydicom import config
    from pydicom.tag import Tag
    config.settings.writing_validation_mode = config.IGNORE
    # A lone slice is refused as a 2D image before its pixels are read: the
    # faults need a volume, of frames or of slices.
    frames = dict(NumberOfFrames=3, FrameIncrementPointer=Tag(0x00180050), SliceThickness=1)
    save("dicom-pixel-data-shorter-than-rows-by-columns.dcm",
         dicom(64, 64, pixels=voxels(50, "<u2"), **frames))
    whole = dicom(16, 16, pixels=voxels(3 * 16 * 16, "<u2"), **frames)
    save("dicom-cut-short.dcm", whole[:len(whole) - 700])
    # GDCM asserts that a dose grid's offsets are as many as its frames.
    crashing = dicom(SOPClassUID="1.2.840.10008.5.1.4.1.1.481.2", Modality="RTDOSE",
                     FrameIncrementPointer=Tag(0x3004000C),
                     GridFrameOffsetVector=[0, 5, 10, 15])
    save("dicom-dose-grid-offsets-beside-one-frame.dcm", crashing)
    # Values of the image's description that GDCM asserts on (found by the
    # campaign, fuzz/README.md), each in a file of its own.
    save("dicom-samples-per-pixel-255.dcm", dicom(SamplesPerPixel=255))
    save("dicom-palette-color-without-palette.dcm",
         dicom(PhotometricInterpretation="PALETTE COLOR"))
    save("dicom-planar-configuration-4.dcm",
         dicom(SamplesPerPixel=3, PhotometricInterpretation="RGB", PlanarConfiguration=4,
               BitsAllocated=8, BitsStored=8, HighBit=7, pixels=bytes(36)))
    # Cut inside its meta header, not in its pixels.
    save("dicom-cut-in-its-header.dcm", dicom()[:327])
    folder = "dicom-folder-crashing-file-beside-good/"
    save(folder + "1.dcm", dicom(ImagePositionPatient=[0, 0, 0], InstanceNumber=1))
    save(folder + "2.dcm", dicom(ImagePositionPatient=[0, 0, 1], InstanceNumber=2,
                                 SOPInstanceUID="1.2.826.0.1.3680043.8.498.4"))
    save(folder + "3.dcm", crashing)


if __name__ == "__main__":
    text_fixtures()
    nifti_fixtures()
    mrc_fixtures()
    tiff_fixtures()
    dicom_fixtures()
