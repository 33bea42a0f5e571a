#!/bin/sh
# Our 3D ray caster against VTK's GPU ray caster on the built-in beetle: the
# same four methods at one sample per voxel, 800x600 and 1920x1080, the
# default view and 3D transfer function (bench_render's BM_VersusVtk and
# bench/vtk_raycast.py), then the time from process start to the first frame.
# Builds nothing.
#
#   bench/compare_vtk.sh BUILD_DIR DISPLAY [SESSIONS [REPETITIONS [FIRST_FRAMES]]]
#
# Timing sessions of the two programs alternate (ours first in odd rounds,
# VTK first in even ones), so that drifting load meets both (SESSIONS 0 runs
# the first frames alone, without the coverage); each reports
# REPETITIONS means of five frames per method and size, and the table gives
# the medians over all sessions' repetitions. Mesa's llvmpipe renders
# (LIBGL_ALWAYS_SOFTWARE=1). The raw results stay in $OUT. TERMINATION=vtk
# in the environment stops our rays at VTK's opacity (1 − 1/255) instead of
# our 0.99, so that both casters stop at the same place.
set -eu

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR DISPLAY [SESSIONS [REPETITIONS [FIRST_FRAMES]]]" >&2
  exit 2
fi
build=$1
export DISPLAY="$2"
sessions=${3:-4}
repetitions=${4:-5}
first_frames=${5:-7}

here=$(dirname "$0")
"$here/../scripts/deps.sh" --bench
python=/usr/bin/python3
vtk() { "$python" "$here/vtk_raycast.py" "$@"; }
volume="$build/share/quenfar/stagbeetle277x277x164.dat.bz2"
bench="$build/bin/bench_render"
cli="$build/bin/quenfar-cli"
for f in "$volume" "$bench" "$cli"; do
  [ -e "$f" ] || { echo "compare_vtk.sh: $f is missing (build $build first)" >&2; exit 1; }
done
export LIBGL_ALWAYS_SOFTWARE=1
unset MESA_SHADER_CACHE_DISABLE
OUT=${OUT:-$(mktemp -d /tmp/compare_vtk.XXXXXX)}
mkdir -p "$OUT"

# One sample per voxel in ours: steps of a fixed length (the switch off),
# one voxel long.
per_voxel="--set stepsize3DButton=0 --set stepsize3DSlider=1"

# Coverage: the box drawn opaque white. Ours: average intensity with an
# opaque white table, so every ray that crosses the box ends white.
"$cli" show --plist --new | "$python" -c '
import plistlib, sys
doc = plistlib.loads(sys.stdin.buffer.read())
white = {"y": 120, "r": 1.0, "g": 1.0, "b": 1.0}
doc["transferFunction3DView"] = [dict(x=0, **white), dict(x=360, **white)]
doc["method3DPopUp"] = 3
sys.stdout.buffer.write(plistlib.dumps(doc))' > "$OUT/white.plist"
for size in 800x600 1920x1080; do
  [ "$sessions" -gt 0 ] || break
  "$cli" render "$OUT/white.plist" --dataset 0 --size $size --out "$OUT/box-ours-$size.png"
  vtk --count-covered "$OUT/box-ours-$size.png" | sed "s/^/ours $size /" >> "$OUT/coverage.txt"
  vtk "$volume" --coverage --size $size | sed "s/^/vtk $size /" >> "$OUT/coverage.txt"
done

run_ours() {
  QUENFAR_BENCH_TERMINATION=${TERMINATION:-} "$bench" --benchmark_filter=BM_VersusVtk --benchmark_repetitions="$repetitions" \
    --benchmark_format=json > "$OUT/ours-$1.json" 2> "$OUT/ours-$1.err"
}
run_vtk() {
  vtk "$volume" --repetitions "$repetitions" > "$OUT/vtk-$1.jsonl"
}
i=1
while [ $i -le "$sessions" ]; do
  echo "timing session $i of $sessions" >&2
  if [ $((i % 2)) -eq 1 ]; then run_ours $i; run_vtk $i; else run_vtk $i; run_ours $i; fi
  i=$((i + 1))
done

# First frames: shaded compositing (a new document's method) at one sample
# per voxel, 800x600. One unrecorded run of each first, so that both find
# their programs in Mesa's shader cache.
ff_ours() {
  "$cli" render --dataset 0 --size 800x600 --out "$OUT/first-ours.png" --frames 1 \
    --set method3DPopUp=1 $per_voxel | sed -n 's/^first frame: \([0-9]*\) ms.*/\1/p'
}
ff_vtk() {
  vtk "$volume" --first-frame --method shaded --size 800x600 |
    "$python" -c 'import json, sys; print(json.load(sys.stdin)["first_frame_ms"])'
}
ff_ours > /dev/null
ff_vtk > /dev/null
i=1
while [ $i -le "$first_frames" ]; do
  echo "ours $(ff_ours)" >> "$OUT/first-frame.txt"
  echo "vtk $(ff_vtk)" >> "$OUT/first-frame.txt"
  i=$((i + 1))
done

"$python" - "$OUT" "$sessions" <<'EOF'
import glob, json, os, statistics, sys

out, sessions = sys.argv[1], int(sys.argv[2])
methods = ["composite", "shaded", "maximum", "average"]
sizes = ["800x600", "1920x1080"]
ours, vtk = {}, {}  # (method, size, session) -> ([wall], [cpu])

for s in range(1, sessions + 1):
    for b in json.load(open(f"{out}/ours-{s}.json"))["benchmarks"]:
        if b.get("run_type") != "iteration" or "error_occurred" in b:
            continue
        name = b["run_name"].split("/")
        key = (methods[int(name[1].split(":")[1])], sizes[int(name[2].split(":")[1])], s)
        walls, cpus = ours.setdefault(key, ([], []))
        walls.append(b["real_time"])
        cpus.append(b["cpu_ms"])
    for line in open(f"{out}/vtk-{s}.jsonl"):
        r = json.loads(line)
        vtk[(r["method"], r["size"], s)] = (r["wall_ms_repetitions"], r["cpu_ms_repetitions"])

def pooled(table, m, z, i):
    return statistics.median(v for s in range(1, sessions + 1) for v in table[(m, z, s)][i])

if sessions:
    print(f"Quenfar / VTK, {sessions} alternating sessions of each; ms per frame, medians over "
          "all repetitions (each the mean of 5 frames); CPU = the process's CPU time, all threads")
    print(f"{'method':<10} {'size':<10} {'wall ours':>9} {'wall VTK':>9} {'ratio':>6}  "
          f"{'CPU ours':>9} {'CPU VTK':>9} {'ratio':>6}  CPU ratio per session")
for z in sizes if sessions else []:
    for m in methods:
        w = [pooled(t, m, z, 0) for t in (ours, vtk)]
        c = [pooled(t, m, z, 1) for t in (ours, vtk)]
        per_session = [statistics.median(ours[(m, z, s)][1]) / statistics.median(vtk[(m, z, s)][1])
                       for s in range(1, sessions + 1)]
        print(f"{m:<10} {z:<10} {w[0]:9.1f} {w[1]:9.1f} {w[0] / w[1]:6.2f}  "
              f"{c[0]:9.1f} {c[1]:9.1f} {c[0] / c[1]:6.2f}  "
              f"{min(per_session):.2f}-{max(per_session):.2f}")

if sessions:
    print("\nBox coverage (fraction of the view's pixels the volume's box covers):")
for line in open(f"{out}/coverage.txt") if sessions else []:
    who, size, rest = line.split(" ", 2)
    print(f"  {who:<5} {size:<10} {json.loads(rest)['coverage']:.4f}")

first = {"ours": [], "vtk": []}
if not os.path.exists(f"{out}/first-frame.txt"):  # FIRST_FRAMES 0
    print(f"\nraw results: {out}")
    sys.exit(0)
for line in open(f"{out}/first-frame.txt"):
    who, ms = line.split()
    first[who].append(float(ms))
fo, fv = statistics.median(first["ours"]), statistics.median(first["vtk"])
print(f"\nFirst frame after process start, shaded compositing, one sample per voxel, 800x600,"
      f" Mesa's shader cache warm for both ({len(first['ours'])} alternating runs each):")
print(f"  ours {fo:.0f} ms (runs {', '.join(f'{v:.0f}' for v in first['ours'])})")
print(f"  VTK  {fv:.0f} ms (runs {', '.join(f'{v:.0f}' for v in first['vtk'])})")
print(f"  ratio ours/VTK {fo / fv:.2f}")
print(f"\nraw results: {out}")
EOF
