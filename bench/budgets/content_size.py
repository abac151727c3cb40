#!/usr/bin/env python3
"""What the content's size costs at start-up: the same binary on two data folders.

    bench/budgets/content_size.py --bin build-perf/little-puzzles [--rounds 21]
                                  [--windows 1024x768,3840x2160] [--few DATA] [--all DATA]

--all is the data folder of every board (default: the one beside the binary, its
build's data); --few the store edition's boards only (default: written for this run
by tools/content/make-content --edition store, with --all's pictures). For each window
size, under one Xvfb of that size, the rounds alternate the two (the order reversed
every other round), each a fresh start in a window: the time from just before exec to
the menu's first frame with the intro voice and the music started (LP_TIMING's
{"ev":"startup"}, as budgets.py's startup row), and the peak resident memory (VmHWM)
half a second after it. Prints the medians and the all-boards figures against the few.
A benchmark: it prints figures and never fails on a time.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import budgets as B

HERE = os.path.dirname(os.path.abspath(__file__))
MAKE_CONTENT = os.path.join(HERE, "..", "..", "tools", "content", "make-content")
SETTLE_S = 0.5


def boards_in(data):
    with open(os.path.join(data, "content", "boards.json"), encoding="utf-8") as f:
        return sum(1 for b in json.load(f)["boards"] if not b.get("secondStage"))


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return None


def one_start(r):
    """(ms from exec to the menu shown and heard, peak RSS in KiB), or None."""
    p, trace, t0 = r.live()
    rec = r.wait_for(p, trace, "startup")
    rss = None
    if rec:
        time.sleep(SETTLE_S)
        rss = peak_rss_kib(p.pid)
    r.stop(p)
    if not rec or rss is None:
        return None
    return max(rec["clock_ms"], rec.get("audio_clock_ms", 0)) - t0, rss


def measure(binary, few, many, window, rounds):
    work = tempfile.mkdtemp(prefix="lp-content-size.")
    try:
        for k in ("few", "all"):
            os.makedirs(os.path.join(work, k))
        runners = {"few": B.Runner(binary, few, os.path.join(work, "few"), window),
                   "all": B.Runner(binary, many, os.path.join(work, "all"), window)}
        got = {k: [] for k in runners}
        for i in range(rounds):
            for k in (("few", "all") if i % 2 == 0 else ("all", "few")):
                v = one_start(runners[k])
                if v:
                    got[k].append(v)
        return {k: {"n": len(v), "startup_ms": statistics.median(x[0] for x in v) if v else None,
                    "rss_mib": statistics.median(x[1] for x in v) / 1024 if v else None} for k, v in got.items()}
    finally:
        shutil.rmtree(work, ignore_errors=True)


def store_data(many, work):
    d = os.path.join(work, "store-data")
    subprocess.run([sys.executable, MAKE_CONTENT, "--edition", "store", "--out", os.path.join(d, "content")],
                   check=True, stdout=subprocess.DEVNULL)
    os.symlink(os.path.join(many, "art"), os.path.join(d, "art"))
    return d


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--bin", required=True)
    ap.add_argument("--rounds", type=int, default=21)
    ap.add_argument("--windows", default="1024x768,3840x2160")
    ap.add_argument("--few", default="", help="data folder of the few boards (default: the store edition's)")
    ap.add_argument("--all", default="", help="data folder of every board (default: the binary's build's data)")
    ap.add_argument("--inside", default="", help=argparse.SUPPRESS)  # WINDOW,JSON: one size under its Xvfb
    a = ap.parse_args()
    binary = os.path.abspath(a.bin)
    many = os.path.abspath(a.all or os.path.join(os.path.dirname(binary), "data"))
    if a.inside:
        window, out = a.inside.split(",", 1)
        with open(out, "w") as f:
            json.dump(measure(binary, os.path.abspath(a.few), many, window, a.rounds), f)
        return
    work = tempfile.mkdtemp(prefix="lp-content-size.")
    try:
        few = os.path.abspath(a.few) if a.few else store_data(many, work)
        n_few, n_all = boards_in(few), boards_in(many)
        rows = []
        for window in a.windows.split(","):
            if not B.parse_size(window):
                raise SystemExit("--windows wants WxH,WxH, not %r" % window)
            out = os.path.join(work, window + ".json")
            subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 %sx24" % window, sys.executable, __file__,
                            "--bin", binary, "--few", few, "--all", many, "--rounds", str(a.rounds),
                            "--inside", window + "," + out], check=True, env={k: v for k, v in os.environ.items()
                                                                             if k != "DISPLAY"})
            with open(out) as f:
                rows.append((window, json.load(f)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("little-puzzles start-up against the content's size: %s, %d rounds alternated, %d cores, load %.1f" % (
        binary, a.rounds, os.cpu_count(), os.getloadavg()[0]))
    print("%-10s %6s %4s %14s %10s %14s %10s" % ("window", "boards", "n", "start-up ms", "vs few", "peak RSS MiB",
                                                 "vs few"))
    for window, m in rows:
        f, g = m["few"], m["all"]
        for key, n, x in (("few", n_few, f), ("all", n_all, g)):
            if x["startup_ms"] is None:
                print("%-10s %6d %4d %14s" % (window, n, x["n"], "no start"))
                continue
            vs_t = vs_m = ""
            if key == "all" and f["startup_ms"]:
                vs_t = "%+.1f%%" % (100 * (x["startup_ms"] / f["startup_ms"] - 1))
                vs_m = "%+.2f MiB" % (x["rss_mib"] - f["rss_mib"])
            print("%-10s %6d %4d %14.0f %10s %14.1f %10s" % (window, n, x["n"], x["startup_ms"], vs_t, x["rss_mib"],
                                                             vs_m))


if __name__ == "__main__":
    main()
