#!/usr/bin/python3
"""Writes one small volume for the importer's tests with an independent
writer (nibabel, pydicom, tifffile, mrcfile).

    write_fixture.py FORMAT DTYPE X Y Z SX SY SZ OFFSET SCALE PATH [TIME]

The voxel at (x, y, z) holds OFFSET + SCALE * (x + 10 y + 100 z), so every
axis has its own step and a swap of two shows. With TIME > 1 the file is 4D
and the later time points hold the pattern backwards. For DICOM, PATH is a
folder that receives one file per slice, in shuffled order, storing
x + 10 y + 100 z with OFFSET and SCALE as the rescale intercept and slope.
FORMAT "tiff-rgb" writes an RGB stack, "tiff-page" and "nifti-2d" a single
2D image of X x Y, "nifti-sheared" a NIfTI-1 file whose sform shears x
along y. "tiff-tiled" writes the stack in tiles of 16 x 16 (as
microscopes' large files are), "tiff-ragged" makes the last page four rows
shorter than the others, "tiff-loop" points the last page's directory back
at the first, "tiff-reduced" puts a reduced-resolution image of the first
page after it, as pyramids do.

DICOM series with a fault (the slices of the pattern, in a folder, as
"dicom" writes them but for the fault):
  dicom-gap             the third of Z + 1 positions has no file
  dicom-irregular       the step after the second slice is 1.5 SZ
  dicom-duplicate       the third slice at the second's position
  dicom-mixed-orientation  the last slice lies in the x-z plane
  dicom-no-positions    no ImagePositionPatient; SliceThickness SZ
  dicom-short-pixeldata the second slice's PixelData holds half its bytes
  dicom-7-bits-rescaled 7 bits stored in 16, rescaled by slope 1, intercept 1
  dicom-with-unreadable a text file and a DICOM file cut in its header
                        beside the series
Multi-frame files (PATH is a folder that receives "frames.dcm"):
  dicom-enhanced        Enhanced CT, a position per frame, SZ apart
  dicom-enhanced-gap    as dicom-enhanced, the third frame 2 SZ after
                        the second
  dicom-enhanced-no-orientation  as dicom-enhanced, without the plane
                        orientation
  dicom-cine            X-ray angiography frames 83.333 ms apart
                        (FrameIncrementPointer to FrameTime), no positions
  dicom-multiframe-spacing  nuclear medicine frames with
                        SpacingBetweenSlices SZ and no positions
  dicom-frames-beyond-data  as dicom-multiframe-spacing, announcing
                        1000000 frames
  dicom-rle             as dicom-multiframe-spacing, compressed by RLE
  dicom-rle-bad-header  as dicom-rle, the second frame's header announcing
                        9 segments
  dicom-rle-missing-fragment  as dicom-rle, without the last frame's
                        fragment

Exits 3 with the module's name when a writer is missing, 2 on bad arguments.
"""
import importlib
import sys

WRITERS = {"nifti": "nibabel", "nifti2": "nibabel", "nifti-pair": "nibabel",
           "nifti-2d": "nibabel", "nifti-sheared": "nibabel", "dicom": "pydicom", "tiff": "tifffile",
           "tiff-rgb": "tifffile", "tiff-page": "tifffile", "tiff-tiled": "tifffile",
           "tiff-ragged": "tifffile", "tiff-loop": "tifffile", "tiff-reduced": "tifffile",
           "mrc": "mrcfile"}
DICOM_SERIES_FAULTS = ("dicom-gap", "dicom-irregular", "dicom-duplicate",
                       "dicom-mixed-orientation", "dicom-no-positions",
                       "dicom-short-pixeldata", "dicom-with-unreadable",
                       "dicom-7-bits-rescaled")
DICOM_MULTIFRAME = ("dicom-enhanced", "dicom-enhanced-gap", "dicom-enhanced-no-orientation",
                    "dicom-cine",
                    "dicom-multiframe-spacing", "dicom-frames-beyond-data", "dicom-rle",
                    "dicom-rle-bad-header", "dicom-rle-missing-fragment")
for _kind in DICOM_SERIES_FAULTS + DICOM_MULTIFRAME:
    WRITERS[_kind] = "pydicom"


def need(module):
    try:
        return importlib.import_module(module)
    except ImportError:
        print("missing Python module " + module, file=sys.stderr)
        sys.exit(3)


def pattern(np, dtype, x, y, z, offset, scale, time):
    # Index order (z, y, x): numpy's C order with x fastest, as on disk.
    zz, yy, xx = np.meshgrid(np.arange(z), np.arange(y), np.arange(x), indexing="ij")
    steps = xx + 10 * yy + 100 * zz
    volumes = [steps if t == 0 else steps[::-1, ::-1, ::-1] for t in range(time)]
    values = [offset + scale * v.astype(np.float64) for v in volumes]
    return np.stack(values).astype(dtype) if time > 1 else values[0].astype(dtype)


def write_nifti(nib, np, kind, data, spacing, path):
    # nibabel takes arrays indexed (x, y, z[, t]).
    array = np.ascontiguousarray(np.transpose(data)) if data.ndim > 2 else data.T
    # Axes toward the patient's left, posterior and superior (LPS), the
    # order Quenfar shows, so that the pattern is read back as written.
    affine = np.diag([-spacing[0], -spacing[1], spacing[2], 1.0])
    image_class = {"nifti": nib.Nifti1Image, "nifti-2d": nib.Nifti1Image,
                   "nifti-sheared": nib.Nifti1Image, "nifti2": nib.Nifti2Image,
                   "nifti-pair": nib.Nifti1Pair}[kind]
    if kind == "nifti-sheared":
        affine[0, 1] = 0.5 * spacing[1]
    image = image_class(array, affine)
    if kind == "nifti-sheared":
        # The shear in the sform alone: the qform cannot hold one.
        image.set_qform(None, code=0)
        image.set_sform(affine, code=1)
    zooms = list(spacing)[: array.ndim] + [1.0] * max(0, array.ndim - 3)
    image.header.set_zooms(zooms[: array.ndim])
    image.header.set_data_dtype(data.dtype)
    nib.save(image, path)


def dicom_dataset(pydicom, name, sop_class, uids):
    from pydicom.dataset import FileDataset, FileMetaDataset
    from pydicom.uid import ExplicitVRLittleEndian, generate_uid

    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = sop_class
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = FileDataset(name, {}, file_meta=meta, preamble=b"\0" * 128)
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.PatientName = "Pattern^Test"
    ds.PatientID = "0"
    ds.StudyInstanceUID, ds.SeriesInstanceUID, ds.FrameOfReferenceUID = uids
    ds.SeriesNumber = 1
    return ds


def set_pixels(ds, rows, columns, offset, scale):
    ds.Rows, ds.Columns = rows, columns
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.BitsAllocated = 16
    ds.BitsStored = 16
    ds.HighBit = 15
    ds.PixelRepresentation = 0
    ds.RescaleIntercept = offset
    ds.RescaleSlope = scale
    ds.RescaleType = "HU"


def save(ds, name):
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.save_as(name, write_like_original=False)


def write_dicom(pydicom, np, steps, spacing, offset, scale, folder, fault="dicom"):
    import os
    import random
    from pydicom.uid import generate_uid

    os.makedirs(folder, exist_ok=True)
    uids = (generate_uid(), generate_uid(), generate_uid())
    z = steps.shape[0]
    # Each slice's place along z, in steps of SZ, and its orientation.
    places = [float(k) for k in range(z)]
    if fault == "dicom-gap":
        places = [k if k < 2 else k + 1.0 for k in places]
    elif fault == "dicom-irregular":
        places = [k if k < 2 else k + 0.5 for k in places]
    elif fault == "dicom-duplicate":
        places[2] = places[1]
    orientations = [[1, 0, 0, 0, 1, 0]] * z
    if fault == "dicom-mixed-orientation":
        orientations = orientations[:-1] + [[1, 0, 0, 0, 0, -1]]
    order = list(range(z))
    random.Random(7).shuffle(order)
    for n, k in enumerate(order):
        name = os.path.join(folder, "slice%03d.dcm" % n)
        ds = dicom_dataset(pydicom, name, "1.2.840.10008.5.1.4.1.1.2", uids)  # CT image storage
        ds.Modality = "CT"
        ds.InstanceNumber = n + 1  # shuffled: only the position orders the slices
        if fault == "dicom-no-positions":
            ds.InstanceNumber = k + 1
        else:
            ds.ImageOrientationPatient = orientations[k]
            ds.ImagePositionPatient = [0.0, 0.0, places[k] * spacing[2]]
        ds.SliceThickness = spacing[2]
        ds.PixelSpacing = [spacing[1], spacing[0]]  # row spacing (y), then column (x)
        set_pixels(ds, steps.shape[1], steps.shape[2], offset, scale)
        if fault == "dicom-7-bits-rescaled":
            # A whole rescale of 7 stored bits fits a byte: GDCM asserts.
            ds.BitsStored, ds.HighBit = 7, 6
            ds.RescaleSlope, ds.RescaleIntercept = 1, 1
        pixels = np.ascontiguousarray(steps[k].astype("<u2")).tobytes()
        if fault == "dicom-short-pixeldata" and k == 1:
            pixels = pixels[: len(pixels) // 2]
        ds.PixelData = pixels
        save(ds, name)
    if fault == "dicom-with-unreadable":
        with open(os.path.join(folder, "README.txt"), "w") as text:
            text.write("slices of a test pattern\n")
        with open(os.path.join(folder, "slice000.dcm"), "rb") as whole:
            head = whole.read(300)
        with open(os.path.join(folder, "broken.dcm"), "wb") as broken:
            broken.write(head)


def write_multiframe(pydicom, np, steps, spacing, offset, scale, folder, kind):
    import os
    from pydicom.dataset import Dataset
    from pydicom.sequence import Sequence
    from pydicom.uid import generate_uid

    os.makedirs(folder, exist_ok=True)
    name = os.path.join(folder, "frames.dcm")
    uids = (generate_uid(), generate_uid(), generate_uid())
    z = steps.shape[0]
    sop = {"dicom-enhanced": "1.2.840.10008.5.1.4.1.1.2.1",  # Enhanced CT
           "dicom-enhanced-gap": "1.2.840.10008.5.1.4.1.1.2.1",
           "dicom-enhanced-no-orientation": "1.2.840.10008.5.1.4.1.1.2.1",
           "dicom-cine": "1.2.840.10008.5.1.4.1.1.12.1"  # X-ray angiography
           }.get(kind, "1.2.840.10008.5.1.4.1.1.20")  # nuclear medicine
    ds = dicom_dataset(pydicom, name, sop, uids)
    ds.InstanceNumber = 1
    ds.NumberOfFrames = z
    set_pixels(ds, steps.shape[1], steps.shape[2], offset, scale)
    if kind.startswith("dicom-enhanced"):
        ds.Modality = "CT"
        measures = Dataset()
        measures.PixelSpacing = [spacing[1], spacing[0]]
        measures.SliceThickness = spacing[2]
        orientation = Dataset()
        orientation.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
        shared = Dataset()
        shared.PixelMeasuresSequence = Sequence([measures])
        if kind != "dicom-enhanced-no-orientation":
            shared.PlaneOrientationSequence = Sequence([orientation])
        ds.SharedFunctionalGroupsSequence = Sequence([shared])
        frames = []
        for k in range(z):
            place = k if kind != "dicom-enhanced-gap" or k < 2 else k + 1
            position = Dataset()
            position.ImagePositionPatient = [0.0, 0.0, place * spacing[2]]
            frame = Dataset()
            frame.PlanePositionSequence = Sequence([position])
            frames.append(frame)
        ds.PerFrameFunctionalGroupsSequence = Sequence(frames)
    elif kind == "dicom-cine":
        ds.Modality = "XA"
        ds.FrameTime = 83.333
        ds.FrameIncrementPointer = 0x00181063
        ds.PixelSpacing = [spacing[1], spacing[0]]
    else:
        ds.Modality = "NM"
        ds.SpacingBetweenSlices = spacing[2]
        ds.PixelSpacing = [spacing[1], spacing[0]]
        ds.FrameIncrementPointer = 0x00540080  # SliceVector
        ds.SliceVector = list(range(1, z + 1))
        ds.NumberOfSlices = z
    pixels = np.ascontiguousarray(steps.astype("<u2")).tobytes()
    if kind == "dicom-frames-beyond-data":
        ds.NumberOfFrames = 1000000
    if kind.startswith("dicom-rle"):
        from pydicom.encaps import encapsulate
        from pydicom.pixel_data_handlers.rle_handler import rle_encode_frame
        from pydicom.uid import RLELossless
        frames = [bytearray(rle_encode_frame(steps[k].astype("<u2"))) for k in range(z)]
        if kind == "dicom-rle-bad-header":
            frames[1][0:4] = (9).to_bytes(4, "little")
        if kind == "dicom-rle-missing-fragment":
            frames = frames[:-1]
        ds.file_meta.TransferSyntaxUID = RLELossless
        pixels = encapsulate([bytes(f) for f in frames], has_bot=True)
    ds.PixelData = pixels
    if kind.startswith("dicom-rle"):
        ds["PixelData"].is_undefined_length = True
        ds["PixelData"].VR = "OB"
    save(ds, name)


def loop_back(path):
    """Points the next-directory offset of the last page of a little-endian
    classic TIFF file back at its first page's directory."""
    import struct
    with open(path, "r+b") as f:
        data = f.read()
        assert data[:4] == b"II*\0"
        first = offset = struct.unpack_from("<I", data, 4)[0]
        while True:
            count = struct.unpack_from("<H", data, offset)[0]
            at = offset + 2 + 12 * count
            following = struct.unpack_from("<I", data, at)[0]
            if following == 0:
                break
            offset = following
        f.seek(at)
        f.write(struct.pack("<I", first))


def main(argv):
    if len(argv) not in (12, 13):
        print(__doc__, file=sys.stderr)
        return 2
    kind, dtype = argv[1], argv[2]
    x, y, z = (int(a) for a in argv[3:6])
    spacing = tuple(float(a) for a in argv[6:9])
    offset, scale = float(argv[9]), float(argv[10])
    path = argv[11]
    time = int(argv[12]) if len(argv) == 13 else 1
    if kind not in WRITERS:
        print("unknown format " + kind, file=sys.stderr)
        return 2
    module = need(WRITERS[kind])
    np = need("numpy")

    if kind == "dicom" or kind in DICOM_SERIES_FAULTS:
        write_dicom(module, np, pattern(np, "u2", x, y, z, 0, 1, 1), spacing, offset, scale, path,
                    kind)
    elif kind in DICOM_MULTIFRAME:
        write_multiframe(module, np, pattern(np, "u2", x, y, z, 0, 1, 1), spacing, offset, scale,
                         path, kind)
    elif kind.startswith("nifti"):
        data = pattern(np, dtype, x, y, z, offset, scale, time)
        if kind == "nifti-2d":
            data = data[0]
        write_nifti(module, np, kind, data, spacing, path)
    elif kind == "tiff-rgb":
        data = pattern(np, dtype, x, y, z, offset, scale, 1)
        module.imwrite(path, np.stack([data, data, data], axis=-1), photometric="rgb")
    elif kind in ("tiff-ragged", "tiff-reduced"):
        data = pattern(np, dtype, x, y, z, offset, scale, 1)
        with module.TiffWriter(path) as tiff:
            for k in range(z):
                ragged = kind == "tiff-ragged" and k + 1 == z
                page = data[k, : y - 4] if ragged else data[k]
                tiff.write(page, photometric="minisblack", metadata=None)
                if kind == "tiff-reduced" and k == 0:
                    tiff.write(data[k, ::2, ::2], photometric="minisblack", metadata=None,
                               subfiletype=1)
    elif kind.startswith("tiff"):
        data = pattern(np, dtype, x, y, z, offset, scale, 1)
        if kind == "tiff-page":
            data = data[0]
        # One page per slice, with the pixel size as the resolution in
        # pixels per centimetre; TIFF has no slice distance.
        module.imwrite(path, data, photometric="minisblack", metadata=None,
                       resolution=(10.0 / spacing[0], 10.0 / spacing[1]),
                       resolutionunit="CENTIMETER",
                       tile=(16, 16) if kind == "tiff-tiled" else None)
        if kind == "tiff-loop":
            loop_back(path)
    elif kind == "mrc":
        with module.new(path, overwrite=True) as mrc:
            mrc.set_data(pattern(np, dtype, x, y, z, offset, scale, 1))
            mrc.voxel_size = spacing
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
