#!/usr/bin/python3
"""The cost of the reader process for a good file, from bench_reader:

    bench/reader_cost.py BENCH_READER DATADIR TIMES.json [RUNS]

TIMES.json is bench_reader's JSON output (interleaved repetitions of the
load in process and through the reader). The memory is measured here: RUNS
(default 9) fresh processes a format and way, interleaved, each one load,
their peak resident memory (and the reader's, for the process way) read
from getrusage. Prints the wall times' minima and medians with their ratio,
and the memory medians: in process, the one process; through the reader,
the application's own, the reader's, and their sum.
"""
import json
import statistics
import subprocess
import sys

FORMATS = ["nrrd-raw", "nrrd-gzip", "nifti-gz", "dicom-series"]


def times(path):
    with open(path) as f:
        run = json.load(f)
    stats = {}
    for b in run["benchmarks"]:
        if b.get("run_type") != "aggregate":
            continue
        name = b["run_name"].split("/process_time")[0].split("/real_time")[0]
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        stats[(name, b["aggregate_name"])] = b["real_time"] * scale
    return stats


def memory(program, data, runs):
    peaks = {}  # (format, mode) -> [(self, children)]
    for _ in range(runs):
        for fmt in FORMATS:
            for mode in ("inprocess", "process"):
                out = subprocess.run([program, data, "--memory", fmt, mode], check=True,
                                     capture_output=True, text=True).stdout.split()
                peaks.setdefault((fmt, mode), []).append((int(out[3]), int(out[5])))
    return peaks


def main(argv):
    if len(argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        return 2
    runs = int(argv[4]) if len(argv) == 5 else 9
    t = times(argv[3])
    print("| format | in process: min, median ms | reader: min, median ms | ratio of minima, medians |")
    print("|---|---|---|---|")
    for fmt in FORMATS:
        a = (t[("inprocess/" + fmt, "min")], t[("inprocess/" + fmt, "median")])
        b = (t[("process/" + fmt, "min")], t[("process/" + fmt, "median")])
        print(f"| {fmt} | {a[0]:.1f}, {a[1]:.1f} | {b[0]:.1f}, {b[1]:.1f} | "
              f"{b[0] / a[0]:.3f}, {b[1] / a[1]:.3f} |")
    peaks = memory(argv[1], argv[2], runs)
    print()
    print("| format | in process: peak MiB | reader: application's, reader's, sum MiB | sum / in process |")
    print("|---|---|---|---|")
    for fmt in FORMATS:
        own = statistics.median(p[0] for p in peaks[(fmt, "inprocess")]) / 1024
        app = statistics.median(p[0] for p in peaks[(fmt, "process")]) / 1024
        reader = statistics.median(p[1] for p in peaks[(fmt, "process")]) / 1024
        print(f"| {fmt} | {own:.1f} | {app:.1f}, {reader:.1f}, {app + reader:.1f} | "
              f"{(app + reader) / own:.2f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
