#!/usr/bin/python3
"""A fuzzing campaign through the reader process, as the application meets
files: every mutated input is read by `quenfar-cli info`, which reads it
through ReaderProcess::read in the real quenfar-reader, and each run is
classified by what the parent saw:

  volume         the reader gave a volume
  uninitialised  a volume whose range is AddressSanitizer's fill of memory
                 never written: voxels the reader did not read
  refused        a refusal with its reason (unreadable, unsupported)
  memory         refused as too large for memory
  stopped        the reader stopped: a signal, a sanitizer's report, its time
                 limit (why, as the parent says it)
  killed         the reader went over this driver's memory cap and was killed
  PARENT-CRASH   the parent died, or its sanitizers reported
  PARENT-HANG    the parent was still there well after the reader's limit
  PARENT-MEMORY  the parent's own peak memory went over --parent-memory

The last three must never happen. A stopped input is read once more by the
reader alone, with aborts and time-outs turned into the sanitizer's stack
trace, so that its cause is told by the top frames.

    fuzz/reader_campaign.py --build build --runs 30000 --jobs 5
    fuzz/reader_campaign.py --summary OUT     # the tables again, from OUT/results.jsonl

Inputs that stopped the reader or failed the parent are kept in OUT/keep/,
the first input of every distinct refusal in OUT/examples/; each with a
case.json (the file read, the seed, the mutations).
"""
import argparse
import collections
import json
import math
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

# No __pycache__ beside the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import campaign_mutators  # noqa: E402
import campaign_seeds  # noqa: E402

# The reader's limits, as ReaderProcess::limitsFor sets them.
BASE_SECONDS = 30
BYTES_PER_SECOND = 16 << 20
MAX_SECONDS = 3600
# How long after the reader's limit a parent may still take to answer.
PARENT_GRACE = 15
POLL = 0.05


def available_memory():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return 8 << 30


def peak_kib(pid, field="VmHWM"):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def children(pid):
    out = []
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                out += [int(c) for c in f.read().split()]
    except OSError:
        pass
    return out


def input_bytes(path):
    if os.path.isdir(path):
        return sum(os.path.getsize(os.path.join(path, n)) for n in os.listdir(path)
                   if os.path.isfile(os.path.join(path, n)))
    return os.path.getsize(path) if os.path.isfile(path) else 0


def base_environment(root):
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=0:allocator_may_return_null=1"
    env["LSAN_OPTIONS"] = "suppressions=%s/tests/lsan.supp:print_suppressions=0" % root
    env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
    env["QT_QPA_PLATFORM"] = "offscreen"
    return env


def classify(rc, out, err):
    """The parent's verdict from its exit, output and errors."""
    text = err.decode("utf-8", "replace")
    if re.search(r"ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|runtime error:", text):
        return "PARENT-CRASH", "sanitizer: " + first_sanitizer_line(text)
    if rc < 0:
        return "PARENT-CRASH", "signal %d" % -rc
    if rc == 0 and out.startswith(b"{"):
        try:
            v = json.loads(out)
        except ValueError:
            return "PARENT-CRASH", "exit 0 without a volume's description"
        detail = "%d x %d x %d %s" % (v["x"], v["y"], v["z"], v.get("sourceType"))
        if uninitialised(v.get("sourceType"), v.get("mapping", {}).get("from", [])):
            return "uninitialised", detail
        return "volume", detail
    lines = [l for l in text.splitlines() if l.strip()]
    if rc == 1 and lines:
        detail = lines[1] if len(lines) > 1 else ""
        m = re.match(r"the reader stopped \((.*?)\) —", detail)
        if m:
            return "stopped", m.group(1)
        if lines[0].startswith("not enough memory"):
            return "memory", lines[0]
        return "refused", lines[0] + " | " + detail
    return "PARENT-CRASH", "exit %d: %s" % (rc, " / ".join(lines[:2]))


# AddressSanitizer fills what malloc gives with 0xbe: a range that ends on
# that pattern, in the source type, is a volume read from memory the reader
# never filled (a build without the sanitizer would show whatever was there).
FILLED = {"uint8": 0xbe, "int8": -66, "uint16": 0xbebe, "int16": -16706, "uint32": 0xbebebebe,
          "int32": -1094795586, "uint64": 0xbebebebebebebebe, "int64": -4702111234474983746,
          "float32": struct.unpack("<f", b"\xbe" * 4)[0],
          "float64": struct.unpack("<d", b"\xbe" * 8)[0]}


def uninitialised(source_type, extremes):
    fill = FILLED.get(source_type)
    return fill is not None and any(math.isclose(e, fill, rel_tol=1e-6) for e in extremes)


def first_sanitizer_line(text):
    for line in text.splitlines():
        if "ERROR:" in line or "runtime error" in line:
            return line.strip()[:200]
    return "?"


def normalized(reason):
    """A reason with its numbers and names left out, to count kinds."""
    reason = re.sub(r"“[^”]*”", "“…”", reason)
    reason = re.sub(r"0x[0-9a-fA-F]+", "N", reason)
    reason = re.sub(r"-?\d+(\.\d+)?(e[-+]?\d+)?", "N", reason)
    reason = re.sub(r"/[^ ,;:)]+", "/…", reason)
    return reason[:160]


FRAME = re.compile(r"^\s*#(\d+) 0x[0-9a-f]+ (?:in (.*) )?(\S+)$")
BORING = re.compile(r"^(__interceptor_|__asan_|__sanitizer|__ubsan|__GI_|__pthread_kill|raise|"
                    r"abort|__libc_|__assert|std::terminate|__cxxabiv1|__gnu_cxx::__verbose|"
                    r"__cxa_|_Unwind|operator new|operator delete|malloc|calloc|realloc|free|"
                    r"memcpy|memmove|memset|strlen|__memcpy|__strlen|__memmove|__memset|"
                    r"pthread_kill|gsignal|__interceptor|void std::|std::)")


def without_arguments(function):
    """A C++ name without its template and call arguments, which make the
    same frame look different from one report to the next."""
    out, depth = [], 0
    for c in function:
        if c in "<(":
            depth += 1
        elif c in ">)" and depth:
            depth -= 1
        elif depth == 0:
            out.append(c)
    return "".join(out).replace(" const", "").strip()


def stop_cause(report):
    """The kind of a sanitizer report and its top frames of the readers'
    code, or the last words the reader said before it ended."""
    kind = None
    frames = []
    for line in report.splitlines():
        if kind is None:
            m = re.search(r"ERROR: AddressSanitizer: ([\w-]+)", line)
            if m:
                kind = "asan:" + m.group(1)
            m = re.search(r"runtime error: (.*)", line)
            if m:
                kind = "ubsan:" + re.sub(r"-?\d+", "N", m.group(1))[:80]
            if re.search(r"ERROR: LeakSanitizer", line):
                kind = "lsan:leak"
            continue
        m = FRAME.match(line)
        if m:
            function = without_arguments(m.group(2) or "")
            if (function and BORING.match(function)) or "libsanitizer" in m.group(3):
                continue
            where = m.group(3).rsplit("/", 1)[-1].strip("()")
            if function:
                where = re.sub(r"\+0x[0-9a-f]+$", "", where)
            frames.append("%s %s" % (function, where) if function else where)
            if len(frames) == 3:
                break
        elif frames and not line.strip():
            break
    if kind:
        return kind + " | " + " < ".join(frames)
    said = [l for l in report.splitlines() if l.strip()][-3:]
    return "no report | " + " / ".join(s.strip()[:100] for s in said)


class Campaign:
    def __init__(self, args):
        self.args = args
        self.root = campaign_seeds.ROOT
        self.cli = os.path.join(os.path.abspath(args.build), "bin", "quenfar-cli")
        self.reader = os.path.join(os.path.abspath(args.build), "bin", "quenfar-reader")
        self.out = os.path.abspath(args.out)
        self.env = base_environment(self.root)
        self.lock = threading.Lock()
        self.examples = set()
        self.results = open(os.path.join(self.out, "results.jsonl"), "a")
        self.done = 0
        self.started = time.monotonic()

    def run(self, case, number):
        work = os.path.join(self.out, "work", str(number))
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        entry = case.materialize(work)
        limit = min(BASE_SECONDS + input_bytes(entry) // BYTES_PER_SECOND, MAX_SECONDS)
        verdict, detail, seconds, parent_kib, reader_kib = self.read(entry, limit, work)
        cause = None
        if verdict in ("stopped", "killed"):
            cause = self.replay(entry, work)[0] if verdict == "stopped" else \
                "over the driver's cap"
        record = {"n": number, "layout": case.layout, "origin": case.origin, "ops": case.ops,
                  "verdict": verdict, "detail": detail, "cause": cause,
                  "seconds": round(seconds, 3), "limit": limit, "parent_kib": parent_kib,
                  "reader_kib": reader_kib}
        keep = verdict in ("stopped", "killed") or verdict.startswith("PARENT")
        key = (case.layout, verdict, normalized(detail))
        with self.lock:
            self.results.write(json.dumps(record) + "\n")
            self.results.flush()
            first = key not in self.examples
            self.examples.add(key)
            self.done += 1
            if self.done % 500 == 0:
                rate = self.done / (time.monotonic() - self.started)
                print("%d runs, %.1f a second" % (self.done, rate), file=sys.stderr)
        if keep or first:
            where = os.path.join(self.out, "keep" if keep else "examples",
                                 "%s-%s-%d" % (case.layout, verdict, number))
            shutil.rmtree(where, ignore_errors=True)
            shutil.copytree(work, where, symlinks=True,
                            ignore=lambda d, names: [n for n in names if n == "mem"])
            with open(os.path.join(where, "case.json"), "w") as f:
                json.dump({"entry": case.entry, "layout": case.layout, "origin": case.origin,
                           "ops": case.ops, "verdict": verdict, "detail": detail,
                           "cause": cause}, f, indent=1)
        shutil.rmtree(work, ignore_errors=True)
        return record

    def read(self, entry, limit, work):
        start = time.monotonic()
        proc = subprocess.Popen([self.cli, "info", entry], cwd=work, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env)
        parent_kib = reader_kib = 0
        killed = hung = False
        out = err = b""
        while True:
            try:
                out, err = proc.communicate(timeout=POLL)
                break
            except subprocess.TimeoutExpired:
                pass
            parent_kib = max(parent_kib, peak_kib(proc.pid))
            for child in children(proc.pid):
                rss = peak_kib(child, "VmRSS")
                reader_kib = max(reader_kib, peak_kib(child))
                if rss > self.args.reader_memory_mb * 1024:
                    os.kill(child, signal.SIGKILL)
                    killed = True
            if time.monotonic() - start > limit + PARENT_GRACE:
                proc.kill()
                hung = True
        seconds = time.monotonic() - start
        if hung:
            return "PARENT-HANG", "still running %.0f s after start" % seconds, seconds, \
                parent_kib, reader_kib
        verdict, detail = classify(proc.returncode, out, err)
        if killed and verdict == "stopped":
            verdict = "killed"
        if parent_kib > self.args.parent_memory_mb * 1024 and not verdict.startswith("PARENT"):
            verdict, detail = "PARENT-MEMORY", "%d MiB; %s" % (parent_kib >> 10, detail)
        return verdict, detail, seconds, parent_kib, reader_kib

    def replay(self, entry, work):
        """The reader alone on the input, its report on standard error: aborts
        give their stack (handle_abort), and a reader still busy after
        --replay-seconds is sent SIGSEGV, which the sanitizer answers with
        the stack of where it was."""
        memory = available_memory()
        env = dict(self.env)
        env["ASAN_OPTIONS"] += ":handle_abort=1:max_allocation_size_mb=%d" % (memory >> 20)
        mem = os.path.join(work, "mem")
        command = ["/bin/sh", "-c", 'exec "$0" 3>/dev/null 4<>"%s"' % mem, self.reader]
        # Its request on standard input, as ReaderRequest writes it: fields
        # each ended by a NUL byte.
        request = b"".join(f + b"\0" for f in [b"memory", str(memory).encode(), b"seconds",
                                                b"600", b"path", os.fsencode(entry)])
        open(mem, "wb").close()
        proc = subprocess.Popen(command, cwd=work, stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        proc.stdin.write(request)
        proc.stdin.close()
        proc.stdin = None  # written and closed: communicate reads the rest
        late = threading.Event()

        def interrupt():
            if proc.poll() is None:
                late.set()
                os.kill(proc.pid, signal.SIGSEGV)
        timer = threading.Timer(self.args.replay_seconds, interrupt)
        timer.start()
        try:
            _, err = proc.communicate(timeout=self.args.replay_seconds + 60)
        except subprocess.TimeoutExpired:
            proc.kill()
            _, err = proc.communicate()
        finally:
            timer.cancel()
        report = err.decode("utf-8", "replace")
        cause = stop_cause(report)
        if late.is_set():
            # The stack is where it was busy, not a fault.
            cause = "busy after %g s, in" % self.args.replay_seconds + cause.split("|", 1)[-1]
        elif proc.returncode == 0:
            cause = "replay answered | " + cause
        return cause, report


def summary(out):
    runs = []
    with open(os.path.join(out, "results.jsonl")) as f:
        for line in f:
            runs.append(json.loads(line))
    # An input read more than once (a campaign run again over the same
    # numbers) counts once, by its last reading; how often its readings
    # disagreed is told.
    by_number = collections.defaultdict(list)
    for r in runs:
        by_number[r["n"]].append(r)
    records = [rs[-1] for rs in by_number.values()]
    repeated = [rs for rs in by_number.values() if len(rs) > 1]
    if repeated:
        differ = [rs for rs in repeated if len({r["verdict"] for r in rs}) > 1]
        print("%d readings of %d inputs; %d inputs read more than once, %d of them with "
              "different verdicts: %s\n" % (len(runs), len(records), len(repeated), len(differ),
                                             dict(collections.Counter(rs[0]["layout"]
                                                                      for rs in differ))))
    verdicts = ["volume", "uninitialised", "refused", "memory", "stopped", "killed", "PARENT-CRASH",
                "PARENT-HANG", "PARENT-MEMORY"]
    table = collections.defaultdict(collections.Counter)
    for r in records:
        table[r["layout"]][r["verdict"]] += 1
    print("%-14s" % "layout" + "".join("%11s" % v[:10] for v in verdicts) + "%8s" % "total")
    totals = collections.Counter()
    for layout in campaign_seeds.LAYOUTS:
        row = table.get(layout)
        if not row:
            continue
        totals.update(row)
        print("%-14s" % layout + "".join("%11d" % row[v] for v in verdicts) +
              "%8d" % sum(row.values()))
    print("%-14s" % "all" + "".join("%11d" % totals[v] for v in verdicts) +
          "%8d" % sum(totals.values()))
    print("\nwhy the reader stopped (as the parent said it), by layout:")
    why = collections.Counter((r["layout"], r["detail"]) for r in records
                              if r["verdict"] in ("stopped", "killed"))
    for (layout, detail), n in sorted(why.items()):
        print("  %5d  %-13s %s" % (n, layout, detail))
    print("\ndistinct stopping causes (replayed; kind | top frames), with the layouts:")
    causes = collections.defaultdict(list)
    for r in records:
        if r["verdict"] in ("stopped", "killed"):
            causes[r["cause"]].append(r)
    for cause, rs in sorted(causes.items(), key=lambda kv: -len(kv[1])):
        layouts = collections.Counter(r["layout"] for r in rs)
        print("  %5d  %s\n         %s  e.g. #%d" % (len(rs), cause, dict(layouts), rs[0]["n"]))
    bad = [r for r in records if r["verdict"].startswith("PARENT")]
    print("\nparent failures: %d" % len(bad))
    for r in bad[:50]:
        print("  #%d %s %s %s" % (r["n"], r["layout"], r["verdict"], r["detail"]))
    peak = max((r["parent_kib"] for r in records), default=0)
    slow = max((r["seconds"] for r in records), default=0)
    print("\nthe parent's largest peak memory: %d MiB; longest run: %.1f s" % (peak >> 10, slow))
    reader_peak = max((r["reader_kib"] for r in records), default=0)
    print("the reader's largest peak memory seen: %d MiB" % (reader_peak >> 10))
    print("\nmost common refusals:")
    reasons = collections.Counter((r["layout"], normalized(r["detail"])) for r in records
                                  if r["verdict"] in ("refused", "memory"))
    for (layout, reason), n in reasons.most_common(40):
        print("  %5d  %-13s %s" % (n, layout, reason))


def write_fuzzer_seeds(folder, real_only):
    os.makedirs(folder, exist_ok=True)
    written = 0
    for layout, cases in campaign_seeds.all_seeds().items():
        for case in cases:
            if real_only and not case.origin.startswith(("pydicom-", "nibabel-data-", "nibabel-0")):
                continue
            data = campaign_seeds.fuzzer_input(case)
            if data is None:
                continue
            name = re.sub(r"[^a-z0-9]+", "-", ("%s-%s" % (layout, case.origin)).lower())
            with open(os.path.join(folder, name.strip("-") + ".bin"), "wb") as f:
                f.write(data)
            written += 1
    print("%d inputs in %s" % (written, folder), file=sys.stderr)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=os.path.join(campaign_seeds.ROOT, "build"),
                   help="a build tree with bin/quenfar-cli and bin/quenfar-reader (sanitized)")
    p.add_argument("--out", default="/tmp/quenfar-reader-campaign")
    p.add_argument("--runs", type=int, default=2000, help="inputs in all")
    p.add_argument("--jobs", type=int, default=5, help="readings at once (5 at most)")
    p.add_argument("--layouts", default=",".join(campaign_seeds.LAYOUTS))
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--start", type=int, default=0, help="the number of the first input")
    p.add_argument("--reader-memory-mb", type=int, default=2048,
                   help="a reader with more resident memory is killed (protects the machine)")
    p.add_argument("--parent-memory-mb", type=int, default=1024)
    p.add_argument("--replay-seconds", type=float, default=8)
    p.add_argument("--seeds-only", action="store_true", help="read the seeds unmutated")
    p.add_argument("--fuzzer-seeds", metavar="DIR", help="write every seed as an input of "
                   "fuzz_volume_importer (its first byte the layout) to DIR, and stop")
    p.add_argument("--real-only", action="store_true",
                   help="with --fuzzer-seeds: only the files nobody on this project wrote")
    p.add_argument("--summary", metavar="OUT", help="print the tables of an earlier campaign")
    p.add_argument("--replay", metavar="KEPT", help="read a kept input again and print the "
                   "reader's report (OUT/keep/...)")
    args = p.parse_args()
    if args.summary:
        summary(args.summary)
        return
    if args.replay:
        with open(os.path.join(args.replay, "case.json")) as f:
            entry = os.path.join(os.path.abspath(args.replay), json.load(f)["entry"])
        os.makedirs(args.out, exist_ok=True)
        cause, report = Campaign(args).replay(entry, args.out)
        print(report + "\ncause: " + cause)
        return
    if args.fuzzer_seeds:
        write_fuzzer_seeds(args.fuzzer_seeds, args.real_only)
        return
    if args.jobs > 5:
        sys.exit("--jobs: 5 at most on a shared machine")
    os.makedirs(os.path.join(args.out, "work"), exist_ok=True)
    seeds = campaign_seeds.all_seeds()
    layouts = [l for l in args.layouts.split(",") if seeds.get(l)]
    campaign = Campaign(args)

    def one(number):
        rng = random.Random("%d/%d" % (args.seed, number))
        layout = layouts[number % len(layouts)]
        seed = rng.choice(seeds[layout])
        case = campaign_mutators.mutate(rng, seed)
        return campaign.run(case, number)

    def seed_run(item):
        number, seed = item
        return campaign.run(seed.clone(), number)

    if args.seeds_only:
        work = list(enumerate((s for l in layouts for s in seeds[l]), args.start))
        step = seed_run
    else:
        work = range(args.start, args.start + args.runs)
        step = one

    def guarded(item):
        try:
            return step(item)
        except Exception:
            import traceback
            traceback.print_exc()
            return None

    with ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(guarded, work))
    summary(args.out)


if __name__ == "__main__":
    main()
