#!/usr/bin/env python3
"""Where the time to the first frame goes, for one build or several
interleaved: runs `quenfar-cli render --dataset 0 --size 800x600 --frames 1`
(or, with --window, `bench_window first`, the application's document
window) with QUENFAR_TIMELINE=1 and prints, per build, the median time
after process start of each step of the start-up and of the first frame,
and the median CPU time of the whole process (all threads).

  bench/first_frame.py [--runs N] [--window] [--cold] [--set NAME=VALUE]... BUILD_DIR...

The builds take turns, the order reversed every round, so that drifting
load meets all of them. --cold turns Mesa's shader cache off, as on a first
start. Needs DISPLAY (Xvfb serves); llvmpipe renders."""

import argparse, os, re, resource, statistics, subprocess, sys, tempfile

parser = argparse.ArgumentParser()
parser.add_argument("builds", nargs="+")
parser.add_argument("--runs", type=int, default=9)
parser.add_argument("--window", action="store_true")
parser.add_argument("--cold", action="store_true")
parser.add_argument("--set", action="append", default=[])
args = parser.parse_args()

env = dict(os.environ, QUENFAR_TIMELINE="1", LIBGL_ALWAYS_SOFTWARE="1")
env.pop("MESA_SHADER_CACHE_DISABLE", None)
if args.cold:
    env["MESA_SHADER_CACHE_DISABLE"] = "true"
out = os.path.join(tempfile.mkdtemp(prefix="first_frame."), "f.png")


def command(build):
    if args.window:
        return [f"{build}/bin/bench_window", "first"]
    sets = [a for s in args.set for a in ("--set", s)]
    return [f"{build}/bin/quenfar-cli", "render", "--dataset", "0", "--size", "800x600",
            "--frames", "1", "--out", out] + sets


def run(build):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    p = subprocess.run(command(build), env=env, capture_output=True, text=True, timeout=120)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if p.returncode != 0:
        sys.exit(f"{build}: exit {p.returncode}\n{p.stderr}")
    steps = {m[2]: float(m[1]) for m in re.finditer(r"^timeline: +([\d.]+) ms (.*)$",
                                                      p.stderr, re.M)}
    first = re.search(r"^first frame: (\d+) ms", p.stdout, re.M)
    steps["FIRST FRAME (printed)"] = float(first[1])
    cpu = (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1000
    return steps, cpu


results = {b: [] for b in args.builds}
run(args.builds[0])  # one unrecorded run: the page cache and Mesa's shader cache
for i in range(args.runs):
    order = args.builds if i % 2 == 0 else list(reversed(args.builds))
    for b in order:
        results[b].append(run(b))

for b in args.builds:
    runs = results[b]
    labels = sorted({l for steps, _ in runs for l in steps},
                    key=lambda l: statistics.median(s[l] for s, _ in runs if l in s))
    print(f"{b}: {len(runs)} runs, medians (ms after process start)")
    for l in labels:
        values = [s[l] for s, _ in runs if l in s]
        print(f"  {statistics.median(values):7.1f}  {l}")
    firsts = [s["FIRST FRAME (printed)"] for s, _ in runs]
    print(f"  first frame: median {statistics.median(firsts):.0f} ms, range {min(firsts):.0f}-"
          f"{max(firsts):.0f}; CPU of the process median {statistics.median(c for _, c in runs):.0f} ms")
