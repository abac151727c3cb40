#!/usr/bin/env python3
"""same_when_off.py BIN DATA SCRIPT...

With tap to move off and no focus key pressed the game must play exactly as it
did before either existed. Each replay given (those with an #args line or a
focus key are left out: they are about these features) is played twice, on a
fresh store and on a store that holds tap to move off, and the two traces must
be identical byte for byte. Neither may hold a focus or lift record, nor a
focus ring or a glow in a dump.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

FOCUS_KEYS = re.compile(r"^\s*key\s+(Tab|Shift\+Tab|Left|Right|Up|Down|Return|Space)\s*$", re.M)


def runs_of(text):
    """The script's runs as run_e2e.sh makes them: other runs' lines blanked, with their seeds."""
    lines = text.split("\n")
    n_runs = 1 + sum(1 for l in lines if l.strip() == "#relaunch")
    seed = 1
    for i in range(n_runs):
        part, k = [], 0
        for l in lines:
            if l.strip() == "#relaunch":
                k += 1
                part.append("")
            else:
                part.append(l if k == i else "")
        for l in part:
            m = re.match(r"^\s*#seed\s+(\d+)\s*$", l)
            if m:
                seed = int(m.group(1))
        yield "\n".join(part), seed


def play(binary, data, script, store, work):
    traces = []
    for i, (text, seed) in enumerate(runs_of(open(script).read())):
        path = os.path.join(work, f"run{i}.lps")
        with open(path, "w") as f:
            f.write(text)
        trace = os.path.join(work, f"trace{i}.jsonl")
        env = dict(os.environ, LITTLE_PUZZLES_DATA=data)
        env.pop("DISPLAY", None)
        subprocess.run([binary, "--headless", "--replay", path, "--trace", trace, "--data-dir", store,
                        "--seed", str(seed)], env=env, cwd=work, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        traces.append(open(trace).read() if os.path.exists(trace) else "")
    return traces


def main():
    binary, data, scripts = sys.argv[1], sys.argv[2], sys.argv[3:]
    failed = checked = 0
    for script in sorted(scripts):
        text = open(script).read()
        if re.search(r"^\s*#args", text, re.M) or FOCUS_KEYS.search(text):
            continue
        checked += 1
        name = os.path.basename(script)
        with tempfile.TemporaryDirectory() as tmp:
            fresh, off = os.path.join(tmp, "fresh"), os.path.join(tmp, "off")
            for d in (fresh, off, fresh + "-w", off + "-w"):
                os.makedirs(d)
            with open(os.path.join(off, "TapToPlace.json"), "w") as f:
                json.dump({"TapToPlace": "off"}, f)
            a = play(binary, data, script, fresh, fresh + "-w")
            b = play(binary, data, script, off, off + "-w")
        problems = []
        if a != b:
            for i, (x, y) in enumerate(zip(a, b)):
                for n, (p, q) in enumerate(zip(x.splitlines(), y.splitlines())):
                    if p != q:
                        problems.append(f"run {i + 1}, trace line {n + 1}:\n  fresh store: {p[:300]}\n"
                                        f"  tap to move stored off: {q[:300]}")
                        break
                else:
                    if x != y:
                        problems.append(f"run {i + 1}: the traces differ in length")
        for t in a:
            if not t:
                problems.append("a run wrote no trace")
            for bad in ('"ev":"focus"', '"ev":"lift"', '"FocusRing', '"LiftGlow'):
                if bad in t:
                    problems.append(f"the trace holds {bad}")
        if problems:
            failed += 1
            print(f"FAIL {name}: " + "; ".join(sorted(set(problems))))
        else:
            print(f"same {name}")
    print(f"{checked} replays checked, {failed} differ")
    if checked == 0:
        print("FAIL no replay to check")
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
