#!/usr/bin/python3
"""The cost of the reader process for a good file, from bench_reader:

    bench/reader_cost.py BENCH_READER DATADIR WARMDIR TIMES.json [RUNS]

TIMES.json is bench_reader's JSON output: repeated loads in one process,
interleaved, in process, through a reader started for the read, and through
the reader that waits (the application's way). Those loads find the memory
of the previous one warm in the allocator. A user's first read of a session
does not: RUNS (default 9) fresh processes a format and way, interleaved,
each one load after a small one of the format from WARMDIR (the code warm,
the memory not), give the first read's time and the peak resident memory
(this process's, and the reader's).

Prints the medians (and the minima of the repeated loads) with the ratios
to the load in process.
"""
import json
import statistics
import subprocess
import sys

FORMATS = ["nrrd-raw", "nrrd-gzip", "nifti-gz", "dicom-series"]
WAYS = ["inprocess", "process", "spare"]


def repeated(path):
    with open(path) as f:
        run = json.load(f)
    stats = {}
    for b in run["benchmarks"]:
        if b.get("run_type") != "aggregate":
            continue
        name = b["run_name"].split("/process_time")[0]
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        stats[(name, b["aggregate_name"])] = b["real_time"] * scale
    return stats


def first_reads(program, data, warm, runs):
    found = {}  # (format, way) -> [(ms, self KiB, children KiB)]
    for _ in range(runs):
        for fmt in FORMATS:
            for way in WAYS:
                out = subprocess.run([program, data, "--once", fmt, way, warm], check=True,
                                     capture_output=True, text=True).stdout.split()
                found.setdefault((fmt, way), []).append(
                    (float(out[3]), int(out[5]), int(out[7])))
    return found


def main(argv):
    if len(argv) not in (5, 6):
        print(__doc__, file=sys.stderr)
        return 2
    program, data, warm, times = argv[1:5]
    runs = int(argv[5]) if len(argv) == 6 else 9
    t = repeated(times)
    print("Repeated loads in one process (medians, ms; ratio to in process):")
    print()
    print("| format | in process | reader started for the read | waiting reader |")
    print("|---|---|---|---|")
    for fmt in FORMATS:
        a = t[("inprocess/" + fmt, "median")]
        b = t[("process/" + fmt, "median")]
        c = t[("spare/" + fmt, "median")]
        print(f"| {fmt} | {a:.1f} | {b:.1f} ({b / a:.2f}) | {c:.1f} ({c / a:.2f}) |")
    found = first_reads(program, data, warm, runs)
    print()
    print(f"A session's first read ({runs} fresh processes each, interleaved; medians):")
    print()
    print("| format | in process: ms, peak MiB | reader started for the read: ms, "
          "application + reader MiB | waiting reader: ms, application + reader MiB |")
    print("|---|---|---|---|")
    for fmt in FORMATS:
        cells = []
        base_ms = statistics.median(r[0] for r in found[(fmt, "inprocess")])
        base_mem = statistics.median(r[1] for r in found[(fmt, "inprocess")]) / 1024
        cells.append(f"{base_ms:.1f}, {base_mem:.0f}")
        for way in WAYS[1:]:
            ms = statistics.median(r[0] for r in found[(fmt, way)])
            own = statistics.median(r[1] for r in found[(fmt, way)]) / 1024
            reader = statistics.median(r[2] for r in found[(fmt, way)]) / 1024
            cells.append(f"{ms:.1f} ({ms / base_ms:.2f}), {own:.0f} + {reader:.0f}")
        print(f"| {fmt} | " + " | ".join(cells) + " |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
