#!/usr/bin/env python3
"""Compares builds (or set-ups) of the game run by run, alternated, under one Xvfb.

    bench/budgets/alternate.py --window 3840x2160 --rounds 3 pool=/tmp/a.sh mimalloc=/tmp/b.sh

Each NAME=PROGRAM is a binary, or a script that execs one with its own environment (an
LD_PRELOAD, GLIBC_TUNABLES). A round runs every variant once, in turn (the order reversed every
other round), each with the rows of budgets.py: peak RSS (window and headless) and every screen
change. On a shared machine the load then falls alike on all of them. Prints, per row and
variant, the median over rounds of each run's median and p99 (RSS: median, min-max), and
the screen changes summed, each variant against the first, paired by round.
A benchmark: it prints figures and never fails on a time.
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile

import budgets as B

KINDS = ["change_board", "change_home", "change_settings", "change_ok", "change_finish", "change_stage2"]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--window", default=B.WINDOW)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--data", default="", help="data folder (default: the binary finds its own)")
    ap.add_argument("variants", nargs="+", metavar="NAME=PROGRAM")
    a = ap.parse_args()
    variants = [v.split("=", 1) for v in a.variants]
    if any(len(v) != 2 for v in variants) or not B.parse_size(a.window):
        raise SystemExit("want --window WxH and NAME=PROGRAM ...")
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 %sx24" % a.window, sys.executable] + sys.argv)
    work = tempfile.mkdtemp(prefix="lp-alternate.")
    data = os.path.abspath(a.data) if a.data else ""
    runs = {name: {} for name, _ in variants}  # name -> row -> [(median, p99) of each run]
    lines = None
    loads = []
    try:
        for rnd in range(a.rounds):
            for name, program in (variants if rnd % 2 == 0 else variants[::-1]):
                shutil.rmtree(work, ignore_errors=True)
                os.makedirs(work)
                r = B.Runner(os.path.abspath(program), data, work, a.window)
                if lines is None:
                    lines = B.memory_lines(r)  # (the same input for every variant)
                B.memory_lines = lambda _r: lines
                rows = {"memory_window": B.measure_memory(r, 1, True), "memory_headless": B.measure_memory(r, 1, False)}
                rows.update(B.measure_changes(r, 1))
                for key, res in rows.items():
                    runs[name].setdefault(key, []).append((res["median"], res["p99"]))
                loads.append(os.getloadavg()[0])
                print("round %d: %s done, load %.1f" % (rnd + 1, name, loads[-1]), file=sys.stderr)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    names = [name for name, _ in variants]
    print("| what (window %s) | %s |" % (a.window, " | ".join(names)))
    print("|---|" + "---|" * len(names))
    for key in ["memory_window", "memory_headless"] + KINDS:
        cells = []
        for name in names:
            v = runs[name].get(key)
            if not v:
                cells.append("-")
            elif key.startswith("memory"):
                rss = [m for m, _ in v]
                cells.append("%.1f MiB (%.1f-%.1f)" % (statistics.median(rss), min(rss), max(rss)))
            else:
                cells.append("%.1f ms (p99 %.1f)" % (statistics.median(m for m, _ in v), statistics.median(p for _, p in v)))
        print("| %s | %s |" % (B.TITLES[key], " | ".join(cells)))
    # Paired by round (runs side by side under the same load): each variant against the first.
    first = names[0]

    def summed(name, i, which):  # the six screen changes of one run, summed
        return sum(runs[name][k][i][which] for k in KINDS if k in runs[name])
    for name in names[1:]:
        for which, what in ((0, "median"), (1, "p99")):
            ratios = [summed(name, i, which) / summed(first, i, which) for i in range(a.rounds)]
            print("screen changes summed, %s: %s / %s = %.2f (median over rounds, %.2f-%.2f); %s slower in %d of %d"
                  % (what, name, first, statistics.median(ratios), min(ratios), max(ratios), name,
                     sum(r > 1 for r in ratios), len(ratios)))
    print("\n%d rounds; median (p99) over runs; load average at each run's end: min %.0f, median %.0f, max %.0f "
          "(%d cores)" % (a.rounds, min(loads), statistics.median(loads), max(loads), os.cpu_count()))


if __name__ == "__main__":
    main()
