#!/usr/bin/env python3
"""e2e_cases.py BIN DATA E2E OUT: the browser's side of the end-to-end comparison.

For every script E2E/*.lps that needs no window of its own (not xvfb_*), splits it
into its runs as tests/e2e/run_e2e.sh does (#relaunch, #seed, #args with {here},
#config-system, #config-user, #data-dir), replays each run with the desktop binary
BIN headless on one store per script, and writes OUT/cases.json: for each script its
runs, each with the page's address (the script, seed, options, settings files and
store files it needs, served from OUT) and the desktop's trace and exit status.
The page's store is /store (IndexedDB, kept across the reloads of one script's runs);
{here} is /e2e there.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path
from urllib.parse import urlencode

WEB_HERE = "/e2e"
WEB_STORE = "/store"


def runs_of(text):
    """The script's runs: run i keeps its own lines and blanks the others (line numbers stay)."""
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    count = 1 + sum(1 for l in lines if re.fullmatch(r"\s*#relaunch\s*", l))
    out = []
    for want in range(1, count + 1):
        n, kept = 1, []
        for l in lines:
            if re.fullmatch(r"\s*#relaunch\s*", l):
                n += 1
                kept.append("")
                continue
            kept.append(l if n == want else "")
        out.append("\n".join(kept) + "\n")
    return out


def last_value(text, pattern):
    found = re.findall(pattern, text, re.M)
    return found[-1] if found else None


def directive_lines(text, name):
    return re.findall(r"^\s*#" + name + r"\s+(.*?)\s*$", text, re.M)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    binary, data, e2e, out = (Path(a).resolve() for a in sys.argv[1:])
    cases = out / "cases"
    shutil.rmtree(cases, ignore_errors=True)
    cases.mkdir(parents=True)
    shutil.copytree(e2e / "fixtures", cases / "fixtures")
    env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(LITTLE_PUZZLES_DATA=str(data), LANG="C")
    manifest = []
    work = Path(tempfile.mkdtemp(prefix="lp-web-e2e."))
    try:
        for script in sorted(e2e.glob("*.lps")):
            if script.name.startswith("xvfb_"):
                continue
            text = script.read_text()
            editions = directive_lines(text, "editions")
            if editions and "full" not in " ".join(editions).split():
                continue  # the store edition's: the browser runs the full one
            name = script.name
            store = work / name / "store"
            store.mkdir(parents=True)
            store_files = []  # (page path, served path) of the #data-dir folder, for the first run
            data_dir = last_value(text, r"^\s*#data-dir\s+(\S+)\s*$")
            if data_dir:
                src = e2e / data_dir
                shutil.copytree(src, store, dirs_exist_ok=True)
                for f in sorted(p for p in src.rglob("*") if p.is_file()):
                    rel = f.relative_to(src).as_posix()
                    store_files.append((f"{WEB_STORE}/{rel}", f"cases/{f.relative_to(e2e).as_posix()}"))
            seed = "1"
            entry = {"name": name, "runs": []}
            for i, part in enumerate(runs_of(text), 1):
                run = cases / name / f"run{i}"
                run.mkdir(parents=True)
                (run / name).write_text(part)
                seed = last_value(part, r"^\s*#seed\s+([0-9]+)\s*$") or seed
                args = " ".join(directive_lines(part, "args")).split()
                files = []
                config = {}
                for where in ("system", "user"):
                    lines = directive_lines(part, "config-" + where)
                    if lines:
                        conf = run / f"conf-{where}"
                        conf.write_text("\n".join(lines) + "\n")
                        config[where] = conf
                # The desktop's run, as run_e2e.sh makes it.
                native_args = [a.replace("{here}", str(e2e)) for a in args]
                xdg = work / name / f"run{i}-config"
                for where in ("system", "user"):
                    d = xdg / where / "little-puzzles"
                    d.mkdir(parents=True)
                    if where in config:
                        shutil.copy(config[where], d / "little-puzzles.conf")
                run_env = dict(env, XDG_CONFIG_DIRS=str(xdg / "system"), XDG_CONFIG_HOME=str(xdg / "user"))
                trace = run / "native.jsonl"
                p = subprocess.run([str(binary), "--headless", "--replay", str(run / name), "--trace", str(trace),
                                    "--data-dir", str(store), "--seed", seed] + native_args,
                                   cwd=run, env=run_env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, timeout=600)
                (run / "native.stderr").write_bytes(p.stderr)
                # The page's run: the same options, {here}'s files put in place.
                web_args = ["--data-dir", WEB_STORE]
                for a in args:
                    if "{here}" in a:
                        local = Path(a.replace("{here}", str(e2e)))
                        if local.is_file():
                            files.append((a.replace("{here}", WEB_HERE), f"cases/{local.relative_to(e2e).as_posix()}"))
                        a = a.replace("{here}", WEB_HERE)
                    web_args.append(a)
                query = [("replay", f"cases/{name}/run{i}/{name}"), ("seed", seed)]
                query += [("arg", a) for a in web_args]
                if i == 1:
                    files += store_files
                for where in ("system", "user"):
                    if where in config:
                        files.append((f"/config/{where}/little-puzzles/little-puzzles.conf",
                                      f"cases/{name}/run{i}/conf-{where}"))
                query += [("file", f"{page}={served}") for page, served in files]
                query += [("env", "XDG_CONFIG_DIRS=/config/system"), ("env", "XDG_CONFIG_HOME=/config/user")]
                entry["runs"].append({
                    "query": "?" + urlencode(query),
                    "trace": str(trace.relative_to(out)),
                    "exit": p.returncode,
                })
            manifest.append(entry)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    (out / "cases.json").write_text(json.dumps(manifest, indent=1) + "\n")
    print(f"{sum(len(e['runs']) for e in manifest)} runs of {len(manifest)} scripts replayed by the desktop binary")


if __name__ == "__main__":
    main()
