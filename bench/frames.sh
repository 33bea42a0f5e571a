#!/usr/bin/env bash
# Renders a fixed set of frames with one build's quenfar-cli, one PNG each, so
# that two builds can be compared byte for byte:
#   bench/frames.sh BUILD_DIR OUT_DIR      (needs no DISPLAY: EGL, else X)
#   cmp -s, or: (cd OUT_A && md5sum *.png) | (cd OUT_B && md5sum -c --quiet)
# Both datasets; every 3D method in three views, by step count
# (stepsize3DButton 1: a fixed number of steps) and by step length (0); every
# 2D method along three axes.
set -euo pipefail
cli="$1/bin/quenfar-cli"
out="$2"
mkdir -p "$out"
render() { "$cli" render --size 640x480 --out "$out/$1.png" "${@:2}" >/dev/null; }
views=("latitudeSlider=0" "latitudeSlider=35 longitudeSlider=-50" "latitudeSlider=-80 orientationSlider=120 zoom3DSlider=20")
for dataset in 0 1; do
  for method in 0 1 2 3 4; do
    for v in 0 1 2; do
      sets=()
      for s in ${views[$v]}; do sets+=(--set "$s"); done
      render "d${dataset}-3d-m${method}-v${v}-steps" --dataset "$dataset" --set modusPopUp=1 \
        --set method3DPopUp="$method" --set stepsize3DButton=1 --set steps3DSlider=300 "${sets[@]}"
      render "d${dataset}-3d-m${method}-v${v}-size" --dataset "$dataset" --set modusPopUp=1 \
        --set method3DPopUp="$method" --set stepsize3DButton=0 --set stepsize3DSlider=0.7 "${sets[@]}"
    done
  done
  for method in 0 1 2 3; do
    for axis in 0 2 5; do
      render "d${dataset}-2d-m${method}-a${axis}" --dataset "$dataset" --set modusPopUp=0 \
        --set method2DPopUp="$method" --set directionPopUp="$axis"
    done
  done
done
