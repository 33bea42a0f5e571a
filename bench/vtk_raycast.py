#!/usr/bin/python3
"""VTK's GPU ray caster on the built-in beetle, set up like our default 3D view.

The counterpart of bench_render's BM_VersusVtk: the same volume, the same
colour table (the default 3D transfer function), one sample per voxel, a
camera that frames the box as the default view does, for compositing,
shaded compositing, maximum and average intensity.

  vtk_raycast.py VOLUME.dat.bz2 [--sizes 800x600,1920x1080] [--repetitions R]
  vtk_raycast.py VOLUME.dat.bz2 --first-frame [--method shaded] [--size WxH]
  vtk_raycast.py VOLUME.dat.bz2 --coverage --size WxH
  vtk_raycast.py --count-covered FRAME.png

Timing prints one JSON object per method and size: wall and process CPU
milliseconds per frame, each the median over R repetitions of the mean of
--frames frames (what bench_render's median aggregate is), and the
repetitions' values. A frame is Render() followed by WaitForCompletion()
(glFinish) and a one-pixel read. The first frame is read back whole, as
quenfar-cli's is.
Run with /usr/bin/python3 (Debian's python3-vtk9) on a display with OpenGL.
"""

import time

# Taken before anything else, so that the first frame counts the imports.
SCRIPT_START_BOOTTIME = time.clock_gettime(time.CLOCK_BOOTTIME)

import argparse
import bz2
import json
import os
import statistics
import struct
import sys

import numpy as np
import vtkmodules.vtkRenderingOpenGL2  # noqa: F401  (the OpenGL back end)
import vtkmodules.vtkRenderingVolumeOpenGL2  # noqa: F401
from vtkmodules.util import numpy_support
from vtkmodules.vtkCommonCore import vtkUnsignedCharArray
from vtkmodules.vtkCommonDataModel import vtkImageData, vtkPiecewiseFunction
from vtkmodules.vtkFiltersSources import vtkCubeSource
from vtkmodules.vtkRenderingCore import (vtkActor, vtkColorTransferFunction,
                                         vtkPolyDataMapper, vtkRenderer,
                                         vtkRenderWindow, vtkVolume,
                                         vtkVolumeProperty)
from vtkmodules.vtkRenderingVolume import vtkGPUVolumeRayCastMapper

METHODS = ("composite", "shaded", "maximum", "average")

# Quenfar's unit scale: a raw 12-bit value v is v·16/65535, so unit 1 is
# this raw value.
RAW_PER_UNIT = 65535.0 / 16.0

# The default 3D transfer function (TransferFunction::defaultPoints for the
# 360 × 120 editor): x, y in editor pixels and the colour.
EDITOR_WIDTH, EDITOR_HEIGHT = 360.0, 120.0
DEFAULT_POINTS = [(0, 0, (0.0, 0.0, 0.0)),
                  (120, 60, (0.3, 0.4, 0.2)),
                  (240, 60, (0.7, 0.5, 0.6)),
                  (360, 120, (1.0, 1.0, 1.0))]

# RayCastingPass's lighting and shading constants.
AMBIENT, DIFFUSE, SPECULAR, SHININESS = 0.2, 1.0, 0.5, 24.0


def ms_since_process_start():
    """As quenfar-cli computes it: now minus /proc/self/stat's start time."""
    with open("/proc/self/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    start = int(fields[19]) / os.sysconf("SC_CLK_TCK")
    return (time.clock_gettime(time.CLOCK_BOOTTIME) - start) * 1000.0


def read_volume(path):
    """The .dat.bz2 format: three little-endian uint16 extents, then the voxels."""
    with open(path, "rb") as f:
        data = bz2.decompress(f.read())
    x, y, z = struct.unpack_from("<3H", data)
    voxels = np.frombuffer(data, dtype="<u2", offset=6, count=x * y * z)
    image = vtkImageData()
    image.SetDimensions(x, y, z)
    # Centred on the origin, spacing one voxel: distances are in voxels.
    image.SetOrigin(-(x - 1) / 2.0, -(y - 1) / 2.0, -(z - 1) / 2.0)
    array = numpy_support.numpy_to_vtk(voxels, deep=False)
    image.GetPointData().SetScalars(array)
    image._keep = (data, voxels)  # the VTK array borrows this memory
    return image


def colour_table():
    """ColourTable::build of the default points: 256 RGBA bytes, entry i at i/255.

    Single precision as in TransferFunction::colorAtLocation; bytes truncated."""
    f32 = np.float32
    width, height = f32(EDITOR_WIDTH), f32(EDITOR_HEIGHT)
    locations = [f32(x) / width for x, _, _ in DEFAULT_POINTS]
    table = []
    for i in range(256):
        t = f32(i) / f32(255)
        for k in range(len(DEFAULT_POINTS) - 1):
            a, b = locations[k], locations[k + 1]
            if a <= t <= b:
                inv = f32(1) / (b - a)
                wl, wr = (b - t) * inv, (t - a) * inv
                (_, yl, cl), (_, yr, cr) = DEFAULT_POINTS[k], DEFAULT_POINTS[k + 1]
                rgb = [f32(l) * wl + f32(r) * wr for l, r in zip(cl, cr)]
                alpha = (f32(yl) * wl + f32(yr) * wr) / height
                break
        table.append([int(min(max(c, f32(0)), f32(1)) * f32(255)) for c in rgb + [alpha]])
    return table


def transfer_functions(opaque=False):
    """The table as VTK functions of the raw value: entry i at the raw value of
    unit i/255, linear in between (the table's filter)."""
    colours, opacities = vtkColorTransferFunction(), vtkPiecewiseFunction()
    for i, (r, g, b, a) in enumerate(colour_table()):
        raw = i / 255.0 * RAW_PER_UNIT
        colours.AddRGBPoint(raw, r / 255.0, g / 255.0, b / 255.0)
        opacities.AddPoint(raw, 1.0 if opaque else a / 255.0)
    return colours, opacities


class Scene:
    def __init__(self, image, width, height):
        self.mapper = vtkGPUVolumeRayCastMapper()
        self.mapper.SetInputData(image)
        self.mapper.SetAutoAdjustSampleDistances(0)
        self.mapper.SetSampleDistance(1.0)  # one sample per voxel
        self.mapper.SetUseJittering(1)      # ours jitters the first sample too
        self.property = vtkVolumeProperty()
        self.property.SetInterpolationTypeToLinear()
        self.property.SetScalarOpacityUnitDistance(1.0)  # opacity per voxel of path
        self.property.SetAmbient(AMBIENT)
        self.property.SetDiffuse(DIFFUSE)
        self.property.SetSpecular(SPECULAR)
        self.property.SetSpecularPower(SHININESS)
        self.volume = vtkVolume()
        self.volume.SetMapper(self.mapper)
        self.volume.SetProperty(self.property)

        self.renderer = vtkRenderer()
        self.renderer.SetBackground(0, 0, 0)
        self.renderer.AddVolume(self.volume)
        self.window = vtkRenderWindow()
        self.window.SetOffScreenRendering(1)
        self.window.SetMultiSamples(0)
        self.window.AddRenderer(self.renderer)
        self.resize(width, height)

        # The default view: gluPerspective(45°, aspect, 0.1, 100) with the box
        # (longest side 2 units) at z = −3 unrotated. Our box spans N voxels
        # edge to edge, VTK's N − 1 from centre to centre; one unit is half of
        # VTK's longest side, so the box covers the same part of the view.
        unit = (max(image.GetDimensions()) - 1) / 2.0
        camera = self.renderer.GetActiveCamera()
        camera.SetFocalPoint(0, 0, 0)
        camera.SetPosition(0, 0, 3.0 * unit)
        camera.SetViewUp(0, 1, 0)
        camera.SetViewAngle(45.0)
        camera.SetClippingRange(0.1 * unit, 100.0 * unit)

    def resize(self, width, height):
        self.window.SetSize(width, height)

    def set_method(self, method):
        blend = {"composite": self.mapper.SetBlendModeToComposite,
                 "shaded": self.mapper.SetBlendModeToComposite,
                 "maximum": self.mapper.SetBlendModeToMaximumIntensity,
                 "average": self.mapper.SetBlendModeToAverageIntensity}
        blend[method]()
        # VTK's average is grey: the mean of opacity × scalar (normalised to
        # the data's range), no colour. Opacity 1 makes it the plain mean.
        colours, opacities = transfer_functions(opaque=method == "average")
        self.property.SetColor(colours)
        self.property.SetScalarOpacity(opacities)
        self.property.SetShade(1 if method == "shaded" else 0)

    def show_box(self, bounds):
        """The volume's box drawn opaque white instead of the volume."""
        cube = vtkCubeSource()
        cube.SetBounds(bounds)
        mapper = vtkPolyDataMapper()
        mapper.SetInputConnection(cube.GetOutputPort())
        actor = vtkActor()
        actor.SetMapper(mapper)
        actor.GetProperty().LightingOff()
        actor.GetProperty().SetColor(1, 1, 1)
        self.renderer.RemoveVolume(self.volume)
        self.renderer.AddActor(actor)

    def frame(self):
        self.window.Render()
        self.window.WaitForCompletion()
        pixel = vtkUnsignedCharArray()
        self.window.GetPixelData(0, 0, 0, 0, 0, pixel, 0)

    def image(self):
        width, height = self.window.GetSize()
        pixels = vtkUnsignedCharArray()
        self.window.GetPixelData(0, 0, width - 1, height - 1, 0, pixels, 0)
        return numpy_support.vtk_to_numpy(pixels).reshape(height, width, 3)


def parse_size(text):
    w, h = text.lower().split("x")
    return int(w), int(h)


def time_method(scene, method, frames, repetitions):
    scene.set_method(method)
    scene.frame()  # warm-up: shader build, texture upload
    scene.frame()
    walls, cpus = [], []
    for _ in range(repetitions):
        wall = cpu = 0.0
        for _ in range(frames):
            w0, c0 = time.perf_counter(), time.process_time()
            scene.frame()
            wall += time.perf_counter() - w0
            cpu += time.process_time() - c0
        walls.append(wall * 1000.0 / frames)
        cpus.append(cpu * 1000.0 / frames)
    return walls, cpus


def covered_fraction(rgb):
    """The fraction of pixels that are not black."""
    return np.count_nonzero(rgb.max(axis=-1)) / (rgb.shape[0] * rgb.shape[1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("volume", nargs="?")
    parser.add_argument("--sizes", default="800x600,1920x1080")
    parser.add_argument("--methods", default=",".join(METHODS))
    parser.add_argument("--frames", type=int, default=5)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--first-frame", action="store_true")
    parser.add_argument("--method", default="shaded", choices=METHODS)
    parser.add_argument("--size", default="800x600")
    parser.add_argument("--coverage", action="store_true")
    parser.add_argument("--count-covered", metavar="PNG")
    parser.add_argument("--out", metavar="PNG", help="also write the last frame")
    args = parser.parse_args()

    if args.count_covered:
        from PIL import Image
        rgb = np.asarray(Image.open(args.count_covered).convert("RGB"))
        print(json.dumps({"file": args.count_covered, "coverage": covered_fraction(rgb)}))
        return 0
    if not args.volume:
        parser.error("VOLUME is required")

    if args.first_frame:
        width, height = parse_size(args.size)
        scene = Scene(read_volume(args.volume), width, height)
        scene.set_method(args.method)
        scene.window.Render()
        scene.window.WaitForCompletion()
        scene.image()
        first = ms_since_process_start()
        before_script = first - (time.clock_gettime(time.CLOCK_BOOTTIME)
                                 - SCRIPT_START_BOOTTIME) * 1000.0
        print(json.dumps({"method": args.method, "size": args.size, "first_frame_ms": round(first),
                          "before_script_ms": round(before_script)}))
        return 0

    image = read_volume(args.volume)
    if args.coverage:
        # The pixels the box covers: every ray the mapper casts starts there.
        width, height = parse_size(args.size)
        scene = Scene(image, width, height)
        scene.show_box(image.GetBounds())
        scene.frame()
        print(json.dumps({"size": args.size, "coverage": covered_fraction(scene.image())}))
        return 0

    sizes = [parse_size(s) for s in args.sizes.split(",")]
    scene = Scene(image, *sizes[0])
    for width, height in sizes:
        scene.resize(width, height)
        for method in args.methods.split(","):
            walls, cpus = time_method(scene, method, args.frames, args.repetitions)
            print(json.dumps({"method": method, "size": f"{width}x{height}",
                              "wall_ms": round(statistics.median(walls), 2),
                              "cpu_ms": round(statistics.median(cpus), 2),
                              "wall_ms_repetitions": [round(w, 2) for w in walls],
                              "cpu_ms_repetitions": [round(c, 2) for c in cpus]}), flush=True)
    if args.out:
        from PIL import Image
        Image.fromarray(scene.image()[::-1]).save(args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
