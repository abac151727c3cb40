#!/usr/bin/env python3
"""Measures the game against its performance budgets with the real binary.

    bench/budgets/budgets.py --bin build-perf/little-puzzles [--runs 5] [--only startup,frames]
                             [--window 1920x1080] [--cores 1]
    bench/budgets/budgets.py --combine a.json b.json ...   one table of several runs' --json

Every figure comes from running the binary, in a window of --window pixels
(default 1024x768) under Xvfb (without a DISPLAY it starts one itself, its screen
the window's size) and, for memory, headless too. --cores N pins the game to
the first N cores (taskset), as a small machine would run it.
With LP_TIMING=1 the binary adds timing records to its trace (src/runtime/launch.cpp,
src/runtime/session.cpp): {"ev":"startup"} with the phases of the start-up
and one {"ev":"frame","cpu_ms":..,"draw_ms":..,"position":..,"touches":..,
"input_ms":..} per presented frame. Rows:

  startup  process start (just before exec) to the first frame of the menu, the
           intro voice and the music started before it (checked in the trace)
  tap      a tap on a menu tile to the first frame of its board (input_ms of
           that frame), tiles 1-7 (taps.lps)
  changes  every screen change, from its input to the first frame that shows it
           (input_ms, or tick_ms when a tick made it: the gear's hold that
           completes): tile tap to board and Home to the menu (taps.lps), the
           gear's hold to the settings and OK back to the menu (settings.lps),
           the last placement to the celebration (boards 001 and 017) and 017's
           stage 1 to stage 2 (play_scene017.lps)
  frames   main-thread CPU per presented frame: the strip coasting (coast.lps),
           a piece dragged (drag.lps), the cheer of five placements (place.lps:
           0.6 s from each name sound), the hand showing the way (hand.lps:
           from the board's sixth quiet second on), the celebration's ten
           balloons rising (board 001 played, then the first six seconds of its
           celebration) and Home's pulse once they are gone (its 12th to 16th s)
  memory   peak resident memory (the child's rusage, as /usr/bin/time -v) over a replay that plays
           board 001, its celebration, and board 006 with its celebration
  idle     CPU of the process with the menu shown and nothing moving, music
           playing: /proc/PID/stat over 10 s, after the intro voice has ended.
           Without a sound card or server the game plays on SDL's dummy driver,
           with a longer buffer than a real one (the note names the driver)
  menu     peak resident memory of the menu alone in a window, music on (3 s)
  idle_server  the same as idle with a sound server to play to, as on a desktop:
           a pulseaudio of its own (under a private XDG_RUNTIME_DIR) with a
           sink that plays nowhere, the game's CPU and the server's apart, music
           on and (--no-music) off, measured from the 9th second, after the
           game has closed its stream in the quiet; and the server's own with no
           client. Not in the default rows; needs pulseaudio installed
  latency  with that server: a tile tap's voice, from its trace record to its
           first samples above silence reaching the sink (the sink's monitor read
           with parec, less the clip's own lead-in), after 9 s of silence with the
           music off (the stream closed) and after 4 s (still open). Not in the
           default rows

Each row runs several times (machines are shared and noisy) and reports the
median; p99 is the median over runs of each run's 99th percentile. A
benchmark: it prints figures and never fails on a time.
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "..", "tests", "e2e")
SEED = 7
WINDOW = "1024x768"
IDLE_SECONDS = 10.0
SETTLE_SECONDS = 4.0      # the intro voice is over and the menu is still
CELEBRATION_MS = 6000     # the balloons' rise measured from the celebration's start
CHEER_MS = 600            # a placement's sparkles, from its name sound
HAND_QUIET_MS = 6000      # the hand shows after this long without a touch
PULSE_FROM_MS, PULSE_TO_MS = 11500, 16000  # Home pulses once the balloons (6-11 s) are gone

BUDGETS = {  # row: (budget, unit)
    "startup": (120.0, "ms"),
    "tap": (100.0, "ms"),
    "coast": (4.0, "ms"),
    "drag": (4.0, "ms"),
    "placement": (4.0, "ms"),
    "hand": (4.0, "ms"),
    "celebration": (4.0, "ms"),
    "pulse": (4.0, "ms"),
    "memory_window": (60.0, "MiB"),
    "memory_headless": (60.0, "MiB"),
    "idle": (0.2, "%"),
    "idle_server": (0.2, "%"),
    "idle_server_total": (0.5, "%"),
    "idle_server_off": (0.2, "%"),
    "idle_server_off_pa": (0.05, "%"),
    "idle_server_alone": (0.05, "%"),
    "latency_closed": (30.0, "ms"),
    "latency_open": (30.0, "ms"),
    "memory_menu": (32.0, "MiB"),
  "change_board": (16.7, "ms"),
  "change_home": (16.7, "ms"),
  "change_settings": (16.7, "ms"),
  "change_ok": (16.7, "ms"),
  "change_finish": (16.7, "ms"),
  "change_stage2": (16.7, "ms"),
}
# What changes with the window's size: budgets at given pixel counts, straight between them
# (and flat beyond). On one core the screen changes and frames keep the 1024x768 budgets.
# Rows not named here keep BUDGETS.
SMALL, FULL_HD, UHD = 1024 * 768, 1920 * 1080, 3840 * 2160
SIZED_BUDGETS = {
  "change_": [(SMALL, 16.7), (UHD, 33.0)],
  "coast": [(FULL_HD, 4.0), (UHD, 8.0)],
  "drag": [(FULL_HD, 4.0), (UHD, 8.0)],
  "celebration": [(FULL_HD, 4.0), (UHD, 8.0)],
  "memory_window": [(SMALL, 45.0), (FULL_HD, 60.0), (UHD, 90.0)],
  "memory_menu": [(SMALL, 32.0), (FULL_HD, 42.0), (UHD, 64.0)],
}
ONE_CORE_KEEPS_SMALL = ("change_", "coast", "drag", "celebration")
TITLES = {
    "startup": "start -> first menu frame",
    "tap": "tile tap -> board's first frame",
    "coast": "frame CPU, menu strip coasting",
    "drag": "frame CPU, piece dragged",
    "placement": "frame CPU, placement sparkles",
    "hand": "frame CPU, guiding hand",
    "celebration": "frame CPU, ten balloons rising",
    "pulse": "frame CPU, Home pulsing",
    "memory_window": "peak RSS 001+celebr.+006, window",
    "memory_headless": "peak RSS 001+celebr.+006, headless",
    "idle": "CPU, menu still, music on",
    "idle_server": "CPU, menu still, music on, sound server: game",
    "idle_server_total": "... game + server",
    "idle_server_off": "CPU, menu still, music off, sound server: game",
    "idle_server_off_pa": "... the server",
    "idle_server_alone": "CPU, sound server with no client",
    "latency_closed": "tap -> voice at the sink, after 9 s quiet",
    "latency_open": "tap -> voice at the sink, after 4 s",
    "memory_menu": "peak RSS, menu alone, window",
  "change_board": "tile tap -> board shown",
  "change_home": "Home -> menu shown",
  "change_settings": "gear held -> settings shown",
  "change_ok": "settings OK -> menu shown",
  "change_finish": "last placement -> celebration shown",
  "change_stage2": "017 stage 1 -> stage 2 shown",
}


def budget_of(key, window, cores=0):
    """The row's budget at this window size (and number of cores)."""
    budget, unit = BUDGETS[key]
    for prefix, points in SIZED_BUDGETS.items():
        if not key.startswith(prefix):
            continue
        w, h = (int(v) for v in window.split("x"))
        n = SMALL if cores == 1 and prefix in ONE_CORE_KEEPS_SMALL else w * h
        budget = points[0][1] if n <= points[0][0] else points[-1][1]
        for (n0, b0), (n1, b1) in zip(points, points[1:]):
            if n0 <= n <= n1:
                budget = b0 + (b1 - b0) * (n - n0) / (n1 - n0)
        break
    return budget, unit


def pct(values, p):
    s = sorted(values)
    if not s:
        return float("nan")
    k = (len(s) - 1) * p
    lo, hi = int(k), min(int(k) + 1, len(s) - 1)
    return s[lo] + (s[hi] - s[lo]) * (k - lo)


def read_trace(path):
    out = []
    try:
        with open(path) as f:
            for line in f:
                line = line.strip()
                if line:
                    try:
                        out.append(json.loads(line))
                    except ValueError:
                        pass  # a line still being written
    except FileNotFoundError:
        pass
    return out


def body(script):
    """The input lines of an e2e script, without comments, expectations and dumps."""
    lines = []
    with open(script) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line and line != "dump" and line != "quit":
                lines.append(line)
    return lines


class Runner:
    def __init__(self, binary, data, work, window=WINDOW, cores=0):
        self.binary, self.data, self.work = binary, data, work
        self.window, self.cores = window, cores
        self.n = 0
        self.extra_env = {}

    def pinned(self, cmd):
        """The command run on the first `cores` cores only (all of them when 0)."""
        return (["taskset", "-c", "0-%d" % (self.cores - 1)] if self.cores else []) + cmd

    def env(self, window):
        e = dict(os.environ, LP_TIMING="1", **self.extra_env)
        if data := self.data:
            e["LITTLE_PUZZLES_DATA"] = data
        if not window:
            e.pop("DISPLAY", None)
        return e

    def fresh(self):
        self.n += 1
        d = os.path.join(self.work, "run%03d" % self.n)
        os.makedirs(d)
        return d

    def replay(self, lines, window, timed=False, args=()):
        """Plays the lines; returns (trace records, peak RSS in KiB or None)."""
        d = self.fresh()
        script, trace = os.path.join(d, "s.lps"), os.path.join(d, "trace.jsonl")
        with open(script, "w") as f:
            f.write("\n".join(lines + ["quit"]) + "\n")
        cmd = [self.binary, "--replay", script, "--trace", trace, "--data-dir", os.path.join(d, "store"),
               "--seed", str(SEED)] + list(args)
        cmd += ["--window", self.window] if window else ["--headless"]
        with open(os.path.join(d, "stderr"), "w") as err:
            p = subprocess.Popen(self.pinned(cmd), env=self.env(window), stdout=subprocess.DEVNULL, stderr=err,
                                 stdin=subprocess.DEVNULL)
            # The child's peak resident set (what /usr/bin/time -v reports), in KiB.
            _, status, usage = os.wait4(p.pid, 0)
            p.returncode = os.waitstatus_to_exitcode(status)
        if p.returncode != 0:
            raise SystemExit("replay failed (exit %d), see %s" % (p.returncode, d))
        return read_trace(trace), (usage.ru_maxrss if timed else None)

    def live(self, args=()):
        """Starts the game in a window; returns (process, trace path, launch time in monotonic ms)."""
        d = self.fresh()
        trace = os.path.join(d, "trace.jsonl")
        cmd = [self.binary, "--window", self.window, "--trace", trace, "--data-dir", os.path.join(d, "store"),
               "--seed", str(SEED)] + list(args)
        err = open(os.path.join(d, "stderr"), "w")
        t0 = time.monotonic() * 1000
        p = subprocess.Popen(self.pinned(cmd), env=self.env(True), stdout=subprocess.DEVNULL, stderr=err,
                             stdin=subprocess.DEVNULL)
        return p, trace, t0

    @staticmethod
    def wait_for(p, trace, ev, limit=60):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            recs = [r for r in read_trace(trace) if r.get("ev") == ev]
            if recs:
                return recs[0]
            if p.poll() is not None:
                return None
            time.sleep(0.02)
        return None

    @staticmethod
    def stop(p):
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(timeout=30)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def measure_startup(r, runs):
    values, phases, problems = [], [], []
    for _ in range(runs):
        p, trace, t0 = r.live()
        rec = r.wait_for(p, trace, "startup")
        time.sleep(0.2)
        r.stop(p)
        if not rec:
            problems.append("no first frame")
            continue
        # shown, and the intro voice and the music started (the audio may open after the frame)
        values.append(max(rec["clock_ms"], rec.get("audio_clock_ms", 0)) - t0)
        rec = dict(rec)
        if "audio_clock_ms" in rec:
            rec["audio_ms"] = rec["audio_clock_ms"] - t0
            rec["frame_ms"] = rec["clock_ms"] - t0
        phases.append(rec)
        recs = read_trace(trace)
        first = next(i for i, x in enumerate(recs) if x["ev"] == "firstframe")
        before = recs[:first]
        if not any(x["ev"] == "sound" and x.get("asset") == "Chooseapuzzle" for x in before):
            problems.append("intro voice not started before the first frame")
        if not any(x["ev"] == "music" and x.get("action") == "play" for x in before):
            problems.append("music not started before the first frame")
    keys = [k for k in ("window_ms", "backend_ms", "content_ms", "launch_ms", "pictures_ms", "pictures_wait_ms",
            "firstframe_ms") if phases and k in phases[0]]
    detail = ", ".join("%s %.0f" % (k[:-3], statistics.median(ph[k] for ph in phases)) for k in keys)
    if phases and "audio_ms" in phases[0]:
        detail += " ms; from exec: frame shown %.0f, voice+music started %.0f" % (
            statistics.median(ph["frame_ms"] for ph in phases), statistics.median(ph["audio_ms"] for ph in phases))
    return {"median": statistics.median(values) if values else None, "p99": pct(values, 0.99) if values else None,
            "n": len(values), "note": "phases in main(): " + detail + " ms" + "".join("; " + x for x in sorted(set(problems)))}


def frames_of(recs):
    return [x for x in recs if x["ev"] == "frame"]


def measure_tap(r, runs):
    lines = body(os.path.join(HERE, "taps.lps"))
    samples, per_run_p99 = [], []
    for _ in range(runs):
        recs, _ = r.replay(lines, window=True)
        prev, mine = 1, []
        for f in frames_of(recs):
            if f["position"] != prev and f["position"] != 1 and "input_ms" in f:
                mine.append(f["input_ms"])
            prev = f["position"]
        samples += mine
        if mine:
            per_run_p99.append(pct(mine, 0.99))
    return {"median": statistics.median(samples), "p99": statistics.median(per_run_p99), "n": len(samples),
            "note": "%d boards entered per run" % (len(samples) // max(runs, 1))}


def latency(f):
    """From the input (or, for a change a tick made, the tick) to this frame shown."""
    return f["input_ms"] if "input_ms" in f else f.get("tick_ms")


def screen_changes(recs):
    """(kind, latency) of every screen change in a trace, in order."""
    out, prev, pending = [], 1, None
    for x in recs:
        if x["ev"] == "quality":
            pending = "change_settings" if x["value"] == "high" else "change_ok" if prev == 1 else None
            continue
        if x["ev"] != "frame":
            continue
        pos, kind = x["position"], pending
        pending = None
        if pos != prev:
            kind = ("change_home" if pos == 1 else "change_stage2" if pos == 17 else
                    "change_finish" if pos in (3, 18) or (pos % 2 == 1 and pos < 16) else "change_board")
        if kind and latency(x) is not None:
            out.append((kind, latency(x)))
        prev = pos
    return out


def scene017_lines():
    """Tile 8 (the space scene), both stages, and the start of its celebration."""
    lines = []
    for line in body(os.path.join(E2E, "play_scene017.lps")):
        if line.startswith("tap @Balloon"):
            break
        lines.append(line)
    return lines + ["wait 1000"]


def measure_changes(r, runs):
    scripts = [body(os.path.join(HERE, "taps.lps")), body(os.path.join(HERE, "settings.lps")),
               celebration_lines()[:-1] + ["wait 1000"], scene017_lines()]
    samples, p99s = {}, {}
    for _ in range(runs):
        mine = {}
        for lines in scripts:
            recs, _ = r.replay(lines, window=True)
            for kind, ms in screen_changes(recs):
                mine.setdefault(kind, []).append(ms)
        for kind, v in mine.items():
            samples.setdefault(kind, []).extend(v)
            p99s.setdefault(kind, []).append(pct(v, 0.99))
    out = {}
    for kind in sorted(samples, key=lambda k: list(TITLES).index(k)):
        v = samples[kind]
        out[kind] = {"median": statistics.median(v), "p99": statistics.median(p99s[kind]), "n": len(v),
                     "note": "max %.1f ms" % max(v)}
    return out


def frame_row(r, runs, lines, pick, label):
    pooled, p99s, draws = [], [], []
    for _ in range(runs):
        recs, _ = r.replay(lines, window=True)
        sel = pick(recs)
        if not sel:
            raise SystemExit("%s: no frames selected" % label)
        pooled += [f["cpu_ms"] for f in sel]
        draws += [f["draw_ms"] for f in sel]
        p99s.append(pct([f["cpu_ms"] for f in sel], 0.99))
    return {"median": statistics.median(pooled), "p99": statistics.median(p99s), "n": len(pooled),
            "note": "draw+present wall median %.2f ms, p99 %.2f" % (statistics.median(draws), pct(draws, 0.99))}


def pick_coast(recs):
    return [f for f in frames_of(recs) if f["position"] == 1 and f["touches"] == 0 and f["t"] >= 1000]


def pick_drag(recs):
    return [f for f in frames_of(recs) if f["position"] == 2 and f["touches"] > 0]


def pick_celebration(recs):
    entry = next((x["t"] for x in recs if x["ev"] == "position" and x.get("position") == 3), None)
    if entry is None:
        return []
    return [f for f in frames_of(recs) if f["position"] == 3 and entry < f["t"] <= entry + CELEBRATION_MS]


def entry_time(recs, position):
    return next((x["t"] for x in recs if x["ev"] == "position" and x.get("position") == position), None)


def pick_placement(recs):
    entry = entry_time(recs, 2)
    if entry is None:
        return []
    names = [x["t"] for x in recs if x["ev"] == "sound" and x["t"] >= entry and x.get("asset") != "dragstart"]
    return [f for f in frames_of(recs) if f["position"] == 2 and any(n < f["t"] <= n + CHEER_MS for n in names)]


def pick_hand(recs):
    entry = entry_time(recs, 2)
    if entry is None:
        return []
    return [f for f in frames_of(recs) if f["position"] == 2 and f["t"] > entry + HAND_QUIET_MS]


def pick_pulse(recs):
    entry = entry_time(recs, 3)
    if entry is None:
        return []
    return [f for f in frames_of(recs) if f["position"] == 3 and entry + PULSE_FROM_MS < f["t"] <= entry + PULSE_TO_MS]


def celebration_lines(ms=CELEBRATION_MS):
    lines = []
    for line in body(os.path.join(E2E, "play_board001.lps")):
        if line.startswith("tap @Balloon"):
            break
        lines.append(line)
    return lines + ["wait %d" % ms]


def memory_lines(r):
    """Board 001 to its celebration and Home, then board 006 played to its celebration.
    The pieces of 006 come in the order its shuffle gives after 001 (learnt from a headless run)."""
    first = body(os.path.join(E2E, "play_board001.lps"))
    enter = ["wait 300", "tap @option6", "wait 300"]
    recs, _ = r.replay(first + enter + ["dump"], window=False)
    dump = [x for x in recs if x["ev"] == "dump"][-1]
    if dump["position"] != 12:
        raise SystemExit("board 006 was not entered (position %s)" % dump["position"])
    lines = first + enter
    for piece in dump["fields"]["shuffledDeck"]:
        lines += ["down 1 @startMC", "move 1 @%s 400" % piece.replace("drag", "drop"), "up 1", "wait 100"]
    return lines + ["wait 3000"]


def measure_memory(r, runs, window):
    lines = memory_lines(r)
    values, reached = [], set()
    for _ in range(runs):
        recs, rss = r.replay(lines, window=window, timed=True)
        values.append(rss / 1024.0)
        reached.update(x["position"] for x in recs if x["ev"] == "position")
    missing = {2, 3, 12, 13} - reached
    note = "positions 2, 3, 12, 13 reached" if not missing else "positions not reached: %s" % sorted(missing)
    return {"median": statistics.median(values), "p99": max(values), "n": len(values), "note": note + "; p99 = max"}


def measure_menu(r, runs):
    values = []
    for _ in range(runs):
        _, rss = r.replay(["wait 3000"], window=True, timed=True)
        values.append(rss / 1024.0)
    return {"median": statistics.median(values), "p99": max(values), "n": len(values), "note": "p99 = max"}


def proc_cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    hz = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / hz  # utime + stime


def proc_run_ns(pid):
    total = 0
    for t in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, t)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def audio_driver(stderr_path):
    """The audio driver a run played on, from the game's log ("audio: DRIVER, ..."). Without a
    sound card or a sound server that is SDL's dummy driver: the game mixes in silence, and a
    server's driver may wake more often than that."""
    try:
        with open(stderr_path, errors="replace") as f:
            for line in f:
                if line.startswith("audio: ") and "running silent on the dummy driver" in line:
                    return "dummy"
                if line.startswith("audio: ") and "Hz" in line:
                    return line[len("audio: "):].split(",")[0].strip()
    except OSError:
        pass
    return "not logged"


def start_sound_server(work):
    """A pulseaudio of its own, in `work`, with one sink that plays nowhere: (process, server address)."""
    exe = shutil.which("pulseaudio")
    if not exe:
        raise SystemExit("idle_server needs pulseaudio (apt-get install pulseaudio)")
    run = tempfile.mkdtemp(prefix="pulse.", dir=work)
    socket = os.path.join(run, "native")
    env = dict(os.environ, PULSE_RUNTIME_PATH=run, HOME=run, XDG_CONFIG_HOME=run, XDG_RUNTIME_DIR=run)
    log = open(os.path.join(run, "log"), "w")
    p = subprocess.Popen([exe, "-n", "--daemonize=no", "--exit-idle-time=-1", "--load=module-null-sink",
                          "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket],
                         env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    end = time.monotonic() + 10
    while not os.path.exists(socket):
        if p.poll() is not None or time.monotonic() > end:
            Runner.stop(p)
            raise SystemExit("the sound server did not start, see " + log.name)
        time.sleep(0.05)
    return p, "unix:" + socket


def cpu_row(values, note):
    return {"median": statistics.median(values), "p99": max(values), "n": len(values), "note": note + "; p99 = max"}


def measure_idle_server(r, runs):
    """The game's CPU and the server's apart, music on and off, and the server's alone."""
    server, address = start_sound_server(r.work)
    out = {}
    try:
        alone, fine = [], []
        for _ in range(runs):
            c0, n0, w0 = proc_cpu_seconds(server.pid), proc_run_ns(server.pid), time.monotonic()
            time.sleep(IDLE_SECONDS)
            alone.append(100 * (proc_cpu_seconds(server.pid) - c0) / (time.monotonic() - w0))
            fine.append(100 * (proc_run_ns(server.pid) - n0) / 1e9 / (time.monotonic() - w0))
        out["idle_server_alone"] = cpu_row(alone, "schedstat %.3f%%" % statistics.median(fine))
        r.extra_env = {"PULSE_SERVER": address}
        # music on: from the 4th second (the intro voice over); off: from the 9th (the stream
        # has closed 5 s after the voice)
        for music, settle, game_key, server_key in ((True, SETTLE_SECONDS, "idle_server", "idle_server_total"),
                                                     (False, 9.0, "idle_server_off", "idle_server_off_pa")):
            game, served = measure_idle(r, runs, [] if music else ["--no-music"], settle, server.pid)
            out[game_key] = game
            if music:
                total = [g + s for g, s in zip(game["values"], served["values"])]
                out[server_key] = cpu_row(total, "the server alone %.3f%% of it" % served["median"])
            else:
                out[server_key] = served
        for row in out.values():
            row.pop("values", None)
        return out
    finally:
        r.extra_env = {}
        Runner.stop(server)


def measure_idle(r, runs, args=(), settle=SETTLE_SECONDS, server_pid=None):
    """The game's CPU while the menu stands still (and, given its pid, the sound server's)."""
    values, fine, frames, drivers, served, served_fine = [], [], 0, set(), [], []
    for _ in range(runs):
        p, trace, _ = r.live(list(args))
        if not r.wait_for(p, trace, "startup"):
            r.stop(p)
            raise SystemExit("idle: no first frame")
        time.sleep(settle)
        before = len(frames_of(read_trace(trace)))
        pids = [p.pid] + ([server_pid] if server_pid else [])
        c0, n0, w0 = [proc_cpu_seconds(x) for x in pids], [proc_run_ns(x) for x in pids], time.monotonic()
        time.sleep(IDLE_SECONDS)
        c1, n1, w1 = [proc_cpu_seconds(x) for x in pids], [proc_run_ns(x) for x in pids], time.monotonic()
        frames += len(frames_of(read_trace(trace))) - before
        r.stop(p)
        drivers.add(audio_driver(os.path.join(os.path.dirname(trace), "stderr")))
        values.append(100 * (c1[0] - c0[0]) / (w1 - w0))
        fine.append(100 * (n1[0] - n0[0]) / 1e9 / (w1 - w0))
        if server_pid:
            served.append(100 * (c1[1] - c0[1]) / (w1 - w0))
            served_fine.append(100 * (n1[1] - n0[1]) / 1e9 / (w1 - w0))
    row = cpu_row(values, "schedstat %.3f%%; %d frames drawn while still; audio driver %s" % (
        statistics.median(fine), frames, "/".join(sorted(drivers))))
    row["values"] = values
    if not server_pid:
        row.pop("values")
        return row
    server_row = cpu_row(served, "schedstat %.3f%%" % statistics.median(served_fine))
    server_row["values"] = served
    return row, server_row


LOUD = 16  # a sample above this (16-bit) is no longer silence


def lead_in_ms(ogg):
    """How long the clip itself is silent at its start (oggdec), in ms."""
    import array
    raw = subprocess.run(["oggdec", "-Q", "-R", "-o", "-", ogg], capture_output=True, check=True).stdout
    channels = int(subprocess.run(["soxi", "-c", ogg], capture_output=True, text=True).stdout.strip() or 1)
    a = array.array("h")
    a.frombytes(raw[:len(raw) // 2 * 2])
    first = next((i for i, x in enumerate(a) if abs(x) > LOUD), 0)
    return first // channels * 1000.0 / 44100


class SinkListener:
    """The sink's monitor read as it plays: (arrival in monotonic ms, the block's samples)."""

    def __init__(self, address):
        import threading
        self.blocks = []
        self.p = subprocess.Popen(["parec", "--server=" + address, "-d", "null.monitor", "--raw", "--format=s16le",
                                   "--rate=44100", "--channels=2", "--latency-msec=2"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.t = threading.Thread(target=self.read, daemon=True)
        self.t.start()

    def read(self):
        import array
        while True:
            data = self.p.stdout.read1(4096)
            if not data:
                return
            a = array.array("h")
            a.frombytes(data[:len(data) // 2 * 2])
            self.blocks.append((time.monotonic() * 1000, a))

    def first_loud_ms(self, after_ms):
        """When the first sample above silence arrived after `after_ms`."""
        for at, a in list(self.blocks):
            if at < after_ms:
                continue
            i = next((i for i, x in enumerate(a) if abs(x) > LOUD), None)
            if i is not None:
                return at - (len(a) - i) // 2 * 1000.0 / 44100
        return None

    def stop(self):
        self.p.terminate()
        self.p.wait()


def measure_latency(r, runs):
    """A tile tap's voice with the music off, from its trace record to its first samples above
    silence at the sink: after 9 s of silence (the stream closed) and after 4 s (still open)."""
    if not shutil.which("parec") or not shutil.which("oggdec"):
        raise SystemExit("latency needs parec (pulseaudio-utils) and oggdec (vorbis-tools)")
    server, address = start_sound_server(r.work)
    r.extra_env = {"PULSE_SERVER": address}
    out = {}
    try:
        for key, wait in (("latency_closed", 9000), ("latency_open", 4000)):
            values = []
            for _ in range(runs):
                listener = SinkListener(address)
                try:
                    recs, _ = r.replay(["wait %d" % wait, "tap @option1", "wait 1500"], window=True,
                                       args=["--no-music"])
                finally:
                    listener.stop()
                start = next(x for x in recs if x["ev"] == "startup")
                sound = next(x for x in recs if x["ev"] == "sound" and x["t"] >= wait)
                asked = start["clock_ms"] + sound["t"]
                heard = listener.first_loud_ms(asked - 50)
                ogg = os.path.join(r.data or os.path.join(os.path.dirname(r.binary), "data"), "content", "sounds",
                                   sound["asset"] + ".ogg")
                if heard is not None:
                    values.append(heard - asked - lead_in_ms(ogg))
            if not values:
                raise SystemExit("%s: the voice never reached the sink" % key)
            out[key] = {"median": statistics.median(values), "p99": max(values), "n": len(values),
                        "note": "p99 = max; from the trace's clock at the first frame"}
        return out
    finally:
        r.extra_env = {}
        Runner.stop(server)


def table(results, window=WINDOW, cores=0):
    out = ["| what | median | p99 | budget | runs/samples | notes |", "|---|---|---|---|---|---|"]
    for key, res in results.items():
        budget, unit = budget_of(key, window, cores)

        def fmt(v):
            return "-" if v is None else ("%.2f %s" % (v, unit) if unit != "%" else "%.2f%%" % v)
        ok = res["median"] is not None and res["p99"] is not None and res["p99"] <= budget
        out.append("| %s | %s | %s | <= %s %s | %d | %s%s |" % (TITLES[key], fmt(res["median"]), fmt(res["p99"]),
                                                              ("%.3g" % budget), unit, res["n"],
                                                              "" if ok else "OVER; ", res["note"]))
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--bin", required="--combine" not in sys.argv)
    ap.add_argument("--data", default="", help="data folder (default: the binary finds its own)")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--only", default="startup,tap,changes,frames,memory,menu,idle",
                    help="rows (also idle_server, latency: with a sound server)")
    ap.add_argument("--json", default="", help="also write the figures to this file")
    ap.add_argument("--keep", action="store_true", help="keep the runs' folders (traces, logs)")
    ap.add_argument("--window", default=WINDOW, help="window size WxH (default %s)" % WINDOW)
    ap.add_argument("--cores", type=int, default=0, help="run the game on the first N cores only (taskset)")
    ap.add_argument("--combine", nargs="+", default=None, metavar="JSON",
                    help="print one table of several runs' --json files (nothing is run)")
    if "--combine" in sys.argv:
        a = ap.parse_known_args()[0]
        print(combined(a.combine))
        return
    a = ap.parse_args()
    if not parse_size(a.window):
        raise SystemExit("--window wants WxH, not %r" % a.window)
    if a.cores and not shutil.which("taskset"):
        raise SystemExit("--cores needs taskset (util-linux)")
    binary = os.path.abspath(a.bin)
    if not os.environ.get("DISPLAY"):
        if not shutil.which("xvfb-run"):
            raise SystemExit("no DISPLAY and no xvfb-run")
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 %sx24" % a.window, sys.executable] + sys.argv)
    work = tempfile.mkdtemp(prefix="lp-budgets.")
    r = Runner(binary, os.path.abspath(a.data) if a.data else "", work, a.window, a.cores)
    rows = a.only.split(",")
    results = {}
    try:
        if "startup" in rows:
            results["startup"] = measure_startup(r, max(a.runs, 9))
        if "tap" in rows:
            results["tap"] = measure_tap(r, a.runs)
        if "changes" in rows:
            results.update(measure_changes(r, a.runs))
        if "frames" in rows:
            results["coast"] = frame_row(r, a.runs, body(os.path.join(HERE, "coast.lps")), pick_coast, "coast")
            results["drag"] = frame_row(r, a.runs, body(os.path.join(HERE, "drag.lps")), pick_drag, "drag")
            results["placement"] = frame_row(r, a.runs, body(os.path.join(HERE, "place.lps")), pick_placement,
                                             "placement")
            results["hand"] = frame_row(r, a.runs, body(os.path.join(HERE, "hand.lps")), pick_hand, "hand")
            results["celebration"] = frame_row(r, a.runs, celebration_lines(), pick_celebration, "celebration")
            results["pulse"] = frame_row(r, a.runs, celebration_lines(PULSE_TO_MS), pick_pulse, "pulse")
        if "memory" in rows:
            results["memory_window"] = measure_memory(r, a.runs, window=True)
            results["memory_headless"] = measure_memory(r, a.runs, window=False)
        if "idle" in rows:
            results["idle"] = measure_idle(r, max(3, a.runs // 2))
        if "menu" in rows:
            results["memory_menu"] = measure_menu(r, a.runs)
        if "idle_server" in rows:
            results.update(measure_idle_server(r, max(3, a.runs // 2)))
        if "latency" in rows:
            results.update(measure_latency(r, a.runs))
    finally:
        if a.keep:
            print("runs kept in " + work, file=sys.stderr)
        else:
            shutil.rmtree(work, ignore_errors=True)
    cores = "%d of %d cores" % (a.cores, os.cpu_count()) if a.cores else "%d cores" % os.cpu_count()
    load = os.getloadavg()
    print("little-puzzles budgets: %s, window %s under Xvfb, %s, load %.1f %.1f %.1f" % (
        binary, a.window, cores, *load))
    print(table(results, a.window, a.cores))
    if a.json:
        with open(a.json, "w") as f:
            json.dump({"window": a.window, "cores": a.cores, "load": load, "rows": results}, f, indent=1)


def parse_size(text):
    parts = text.split("x")
    return len(parts) == 2 and all(p.isdigit() and int(p) > 0 for p in parts)


def combined(files):
    """One row per measure, one column per run (window, cores): median (p99) and the budget."""
    runs = []
    for name in files:
        with open(name) as f:
            runs.append(json.load(f))
    head = ["%s%s" % (x["window"], ", %d core%s" % (x["cores"], "s" if x["cores"] > 1 else "") if x["cores"] else "")
            for x in runs]
    out = ["| what | " + " | ".join(head) + " |", "|---|" + "---|" * len(runs)]
    for key in TITLES:
        if not any(key in x["rows"] for x in runs):
            continue
        cells = []
        for x in runs:
            res = x["rows"].get(key)
            if not res or res["median"] is None:
                cells.append("-")
                continue
            budget, unit = budget_of(key, x["window"], x["cores"])
            over = res["p99"] is not None and res["p99"] > budget
            u = "%" if unit == "%" else " " + unit
            cells.append("%.2f%s (%.2f)%s <= %.3g" % (res["median"], u, res["p99"], " OVER" if over else "", budget))
        out.append("| %s | %s |" % (TITLES[key], " | ".join(cells)))
    loads = ", ".join("%s: %.1f" % (h, x["load"][0]) for h, x in zip(head, runs))
    return "\n".join(out) + "\n\nmedian (p99) and budget; load average at the end of each: " + loads


if __name__ == "__main__":
    main()
