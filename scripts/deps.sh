#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages Quenfar needs to build, run and test,
# only those that are missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6opengl6-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  # quenfar-cli render without a display: EGL and Mesa's EGL with its
  # surfaceless platform, and Qt's platform-plugin headers (private API) for
  # the EGL platform src/gl/headless adds, since none of Qt's serves there.
  libegl-dev libegl-mesa0 qt6-base-private-dev
  libbz2-dev
  libbenchmark-dev clang-format
  # zlib: the importer checks compressed data whole (src/import,
  # InflationCheck); the format benchmark's baseline inflates with it too.
  zlib1g-dev
  xvfb xauth openbox libxcb1-dev libxcb-xtest0-dev
  python3
  # update-mime-database: the desktop files' test registers the MIME
  # package as an installation does.
  shared-mime-info
  # ITK reads the other volume formats (src/import). GDCM's CMake package,
  # which ITK's loads, names GDCM's command-line tools; without
  # libgdcm-tools every configure warns about each missing one.
  libinsighttoolkit5-dev libgdcm-tools
  # Debian's libtiff: TIFF stacks' pages are checked and the grey stacks
  # ITK's own 2012 copy of libtiff gets wrong are read with it (src/import).
  libtiff-dev
  # The reader process's system-call filter (src/reader).
  libseccomp-dev
  # OME-Zarr stores' chunk codecs (src/import/zarr): Blosc 1.21 (blosclz,
  # lz4, lz4hc, snappy, zlib, zstd inside), zstd and LZ4 as numcodecs writes
  # them; zlib (above) serves zlib and gzip. Debian has no C++ Zarr library.
  libblosc-dev libzstd-dev liblz4-dev
  # An independent Zarr writer and reader for the OME-Zarr tests
  # (tests/import/write_zarr_fixture.py).
  python3-zarr python3-numcodecs
  # Writers of the importer's test fixtures that are not ITK: NIfTI, DICOM,
  # TIFF and MRC through Debian's Python, MINC through rawtominc.
  python3-nibabel python3-pydicom python3-tifffile python3-mrcfile minc-tools
)
# The benchmarks' comparison with VTK and their volume scripts:
# scripts/deps.sh --bench.
if [ "${1:-}" = "--bench" ]; then
  packages+=(python3-vtk9 python3-numpy python3-pil)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
