#!/usr/bin/python3
"""Prints the table of bench_formats' JSON output: each format's load through
ITK against its baseline and against the .dat load, from the minimum over
the repetitions (the "min" statistic), wall and CPU time; the medians' ratios
beside them as a check on the minima. A second table splits the load into
ITK's reader alone and the rest (wall time).

    bench/format_ratios.py formats.json [GOAL]

GOAL (default 1.5) is the ratio to the baseline a format should stay within.
"""
import json
import sys


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    goal = float(argv[2]) if len(argv) == 3 else 1.5
    with open(argv[1]) as f:
        run = json.load(f)
    stats = {}  # (benchmark, statistic) -> (wall ms, cpu ms)
    for b in run["benchmarks"]:
        if b.get("run_type") != "aggregate":
            continue
        name = b["run_name"].split("/process_time")[0]
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        stats[(name, b["aggregate_name"])] = (b["real_time"] * scale, b["cpu_time"] * scale)
    order = ["nrrd-raw", "nrrd-gzip", "nifti-gz", "metaimage", "dicom-series"]
    found = {n.split("/", 1)[1] for (n, s) in stats if n.startswith("ours/") and s == "min"}
    formats = [n for n in order if n in found] + sorted(found - set(order))
    dat = stats[("dat/plain", "min")]
    dat_median = stats[("dat/plain", "median")]

    print("| format | ours: wall, CPU (ms) | baseline: wall, CPU (ms) | ours / baseline: wall, CPU"
          " | ours / .dat: wall, CPU | medians: ours / baseline, ours / .dat (wall) |"
          " within %g × |" % goal)
    print("|---|---|---|---|---|---|---|")
    for name in formats:
        ours = stats[("ours/" + name, "min")]
        base = stats[("baseline/" + name, "min")]
        ours_m = stats[("ours/" + name, "median")]
        base_m = stats[("baseline/" + name, "median")]
        print("| %s | %.1f, %.1f | %.1f, %.1f | %.2f, %.2f | %.2f, %.2f | %.2f, %.2f | %s |" % (
            name, ours[0], ours[1], base[0], base[1], ours[0] / base[0], ours[1] / base[1],
            ours[0] / dat[0], ours[1] / dat[1], ours_m[0] / base_m[0], ours_m[0] / dat_median[0],
            "yes" if max(ours[0] / base[0], ours[1] / base[1]) <= goal else "no"))
    for name in ("dat/plain", "dat/bz2"):
        if (name, "min") in stats:
            t = stats[(name, "min")]
            m = stats[(name, "median")]
            print("| %s | %.1f, %.1f | | | %.2f, %.2f | –, %.2f | |" % (
                name, t[0], t[1], t[0] / dat[0], t[1] / dat[1], m[0] / dat_median[0]))

    # Where the load's time goes: ITK's reader alone, and the rest of the
    # importer (the mapping onto 12 bits, the checks, Volume::fromBlock).
    if ("dat/fromBlock", "min") in stats:
        block = stats[("dat/fromBlock", "min")]
        print()
        print("| format | ours (ms) | ITK's reader alone | the rest | of which fromBlock on a block"
              " in memory | ITK alone / baseline |")
        print("|---|---|---|---|---|---|")
        for name in formats:
            ours = stats[("ours/" + name, "min")][0]
            itk = stats[("itk-alone/" + name, "min")][0]
            base = stats[("baseline/" + name, "min")][0]
            print("| %s | %.1f | %.1f | %.1f | %.1f | %.2f |" % (
                name, ours, itk, ours - itk, block[0], itk / base))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
