#!/usr/bin/python3
"""Writes one 256³ volume of 16-bit voxels in each format that bench_formats
loads, each file by a writer that is not ITK:

    bench/make_format_volumes.py OUTDIR [N]

OUTDIR receives
    volume.dat, volume.dat.bz2  the viewer's own format (bzip2 -9 by the tool)
    volume.nrrd                 NRRD, raw data attached to a text header
    volume-gzip.nrrd            NRRD, "encoding: gzip" (Python's gzip module)
    volume.nii.gz               NIfTI-1 by nibabel (its own gzip level)
    volume.mha                  MetaImage, uncompressed data after the header
    dicom/slice%03d.dcm         a DICOM series by pydicom, one file a slice

The volume is a phantom with structure at every scale: a body of soft tissue
in air holding a shell of bone, a few blobs of other densities, smooth
variation and noise, all within 0…4095, so that every reader keeps the
voxels as stored and a gzip stream stays a sizeable part of the raw bytes.
N (default 256) changes the size for a quick trial.
"""
import gzip
import os
import subprocess
import sys

import numpy as np

SPACING = (0.5, 0.5, 0.8)  # x, y, z in millimetres


def phantom(n):
    """The voxels indexed (z, y, x): C order with x fastest, as on disk."""
    rng = np.random.default_rng(20261221)
    c = (np.arange(n, dtype=np.float32) + 0.5) / n * 2.0 - 1.0  # -1…1 across the volume
    z, y, x = c[:, None, None], c[None, :, None], c[None, None, :]
    # An elliptic cylinder of body along z, with a rounded top and bottom.
    body = (x / 0.85) ** 2 + (y / 0.7) ** 2 + (z / 1.05) ** 8
    v = np.where(body < 1.0, np.float32(1040.0), np.float32(0.0))
    # Slow variation inside the body (fat and muscle), a few hundred units.
    v += (body < 1.0) * (120.0 * np.sin(5.0 * x + 1.3) * np.cos(4.0 * y - 0.7)
                         + 80.0 * np.sin(3.0 * z + 2.0 * x)).astype(np.float32)
    # A shell of bone.
    shell = (x / 0.55) ** 2 + (y / 0.45) ** 2 + (z / 0.8) ** 2
    v = np.where(np.abs(shell - 1.0) < 0.06, np.float32(2600.0), v)
    # Blobs of other densities, with soft edges.
    for cx, cy, cz, r, level in [(0.2, -0.1, 0.1, 0.18, 1500.0), (-0.25, 0.15, -0.3, 0.12, 700.0),
                                 (0.0, 0.25, 0.45, 0.1, 3600.0), (-0.1, -0.2, -0.05, 0.22, 900.0)]:
        d2 = ((x - cx) ** 2 + (y - cy) ** 2 + (z - cz) ** 2) / (r * r)
        v += (level - 1040.0) * np.exp(-d2 * d2).astype(np.float32)
    # Noise inside the body, as a scanner gives; the air stays at 0.
    noise = rng.normal(0.0, 18.0, size=(n, n, n)).astype(np.float32)
    v = np.where(body < 1.0, v + noise, v)
    return np.clip(np.rint(v), 0, 4095).astype("<u2")


def write_dat(voxels, path):
    n = voxels.shape[0]
    with open(path, "wb") as out:
        out.write(np.array([n, n, n], dtype="<u2").tobytes())
        out.write(voxels.tobytes())
    subprocess.run(["bzip2", "-kf9", path], check=True)


def nrrd_header(n, encoding):
    return ("NRRD0004\n"
            "# bench/make_format_volumes.py\n"
            "type: uint16\n"
            "dimension: 3\n"
            "space: left-posterior-superior\n"
            "sizes: %d %d %d\n"
            "space directions: (%g,0,0) (0,%g,0) (0,0,%g)\n"
            "endian: little\n"
            "encoding: %s\n"
            "space origin: (0,0,0)\n"
            "\n" % ((n, n, n) + SPACING + (encoding,))).encode("ascii")


def write_nrrd(voxels, path, compress):
    n = voxels.shape[0]
    data = voxels.tobytes()
    with open(path, "wb") as out:
        out.write(nrrd_header(n, "gzip" if compress else "raw"))
        # zlib's default level, which most writers use.
        out.write(gzip.compress(data, compresslevel=6) if compress else data)


def write_metaimage(voxels, path):
    n = voxels.shape[0]
    header = ("ObjectType = Image\n"
              "NDims = 3\n"
              "BinaryData = True\n"
              "BinaryDataByteOrderMSB = False\n"
              "CompressedData = False\n"
              "TransformMatrix = 1 0 0 0 1 0 0 0 1\n"
              "Offset = 0 0 0\n"
              "ElementSpacing = %g %g %g\n"
              "DimSize = %d %d %d\n"
              "ElementType = MET_USHORT\n"
              "ElementDataFile = LOCAL\n" % (SPACING + (n, n, n)))
    with open(path, "wb") as out:
        out.write(header.encode("ascii"))
        out.write(voxels.tobytes())


def write_nifti(voxels, path):
    import nibabel as nib

    # nibabel takes arrays indexed (x, y, z).
    image = nib.Nifti1Image(np.ascontiguousarray(np.transpose(voxels)),
                            np.diag(list(SPACING) + [1.0]))
    image.header.set_zooms(SPACING)
    image.header.set_data_dtype(np.uint16)
    nib.save(image, path)


def write_dicom(voxels, folder):
    import pydicom
    from pydicom.dataset import FileDataset, FileMetaDataset
    from pydicom.uid import ExplicitVRLittleEndian, generate_uid

    os.makedirs(folder, exist_ok=True)
    series, study, frame = generate_uid(), generate_uid(), generate_uid()
    for k in range(voxels.shape[0]):
        meta = FileMetaDataset()
        meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"  # CT image storage
        meta.MediaStorageSOPInstanceUID = generate_uid()
        meta.TransferSyntaxUID = ExplicitVRLittleEndian
        name = os.path.join(folder, "slice%03d.dcm" % k)
        ds = FileDataset(name, {}, file_meta=meta, preamble=b"\0" * 128)
        ds.SOPClassUID = meta.MediaStorageSOPClassUID
        ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
        ds.Modality = "CT"
        ds.PatientName = "Phantom^Bench"
        ds.PatientID = "0"
        ds.StudyInstanceUID = study
        ds.SeriesInstanceUID = series
        ds.FrameOfReferenceUID = frame
        ds.SeriesNumber = 1
        ds.InstanceNumber = k + 1
        ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
        ds.ImagePositionPatient = [0.0, 0.0, float(k) * SPACING[2]]
        ds.SliceThickness = SPACING[2]
        ds.PixelSpacing = [SPACING[1], SPACING[0]]  # row spacing (y), then column (x)
        ds.Rows, ds.Columns = voxels.shape[1], voxels.shape[2]
        ds.SamplesPerPixel = 1
        ds.PhotometricInterpretation = "MONOCHROME2"
        ds.BitsAllocated = 16
        ds.BitsStored = 16
        ds.HighBit = 15
        ds.PixelRepresentation = 0
        ds.RescaleIntercept = 0
        ds.RescaleSlope = 1
        ds.RescaleType = "HU"
        ds.PixelData = np.ascontiguousarray(voxels[k]).tobytes()
        ds.is_little_endian = True
        ds.is_implicit_VR = False
        ds.save_as(name, write_like_original=False)
    print("pydicom %s" % pydicom.__version__)


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    out = argv[1]
    n = int(argv[2]) if len(argv) == 3 else 256
    os.makedirs(out, exist_ok=True)
    voxels = phantom(n)
    raw = voxels.nbytes
    write_dat(voxels, os.path.join(out, "volume.dat"))
    write_nrrd(voxels, os.path.join(out, "volume.nrrd"), False)
    write_nrrd(voxels, os.path.join(out, "volume-gzip.nrrd"), True)
    write_nifti(voxels, os.path.join(out, "volume.nii.gz"))
    write_metaimage(voxels, os.path.join(out, "volume.mha"))
    write_dicom(voxels, os.path.join(out, "dicom"))
    for name in ["volume.dat", "volume.dat.bz2", "volume.nrrd", "volume-gzip.nrrd",
                 "volume.nii.gz", "volume.mha"]:
        size = os.path.getsize(os.path.join(out, name))
        print("%-18s %11d bytes  %.3f of the voxels" % (name, size, size / raw))
    dicom = [os.path.join(out, "dicom", f) for f in os.listdir(os.path.join(out, "dicom"))]
    size = sum(os.path.getsize(f) for f in dicom)
    print("%-18s %11d bytes  %.3f of the voxels, %d files" % ("dicom/", size, size / raw,
                                                             len(dicom)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
