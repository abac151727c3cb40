#!/usr/bin/env python3
"""Checks a trace (JSON lines) against the expectations written in a replay script.

  check_trace.py SCRIPT TRACE [--exit CODE] [--stderr FILE] [--name SHOWN-NAME]
  check_trace.py --lines TRACE        only checks that TRACE is well-formed

The expectation lines (see README.md beside this file):
  #expect {JSON}          a record matching JSON comes, after the one the previous
                          #expect matched (the #expect lines form a subsequence)
  #expect-not {JSON}      no record of the run matches JSON
  #expect-count N {JSON}  exactly N records of the run match JSON
  #expect-exit N          the run exits with status N (default 0)
  #expect-stderr TEXT     the run's standard error holds TEXT

Matching: an expected object matches a record holding every one of its keys with
a matching value (other keys are free); arrays match element by element and have
the same length; an object where the record has an array matches by the elements'
"path": {"clips": {"swipedragA.option3": {"visible": false}}}; numbers match by
value (1 == 1.0); anything else must be equal.
Every trace line must be one JSON object with an integer "t" that never goes back
and a string "ev". Exit status 0 when all holds, 1 otherwise (with what was
expected and what came instead), 2 on a bad expectation line.
"""
import json
import sys


class BadExpectation(Exception):
    pass


def matches(want, got):
    if isinstance(want, dict):
        if isinstance(got, dict):
            return all(k in got and matches(v, got[k]) for k, v in want.items())
        if isinstance(got, list):
            by_path = {e.get("path"): e for e in got if isinstance(e, dict)}
            return all(k in by_path and matches(v, by_path[k]) for k, v in want.items())
        return False
    if isinstance(want, list):
        return isinstance(got, list) and len(want) == len(got) and all(matches(w, g) for w, g in zip(want, got))
    if isinstance(want, bool) or isinstance(got, bool):
        return type(want) is type(got) and want == got
    if isinstance(want, (int, float)) and isinstance(got, (int, float)):
        return want == got
    return want == got


def mismatch(want, got, path=""):
    """Where `got` first fails to match `want`, as a short sentence (None when it matches)."""
    here = path or "the record"
    if isinstance(want, dict):
        if isinstance(got, list):
            by_path = {e.get("path"): e for e in got if isinstance(e, dict)}
            for k, v in want.items():
                if k not in by_path:
                    return "%s has no element with path %s" % (here, json.dumps(k))
                m = mismatch(v, by_path[k], "%s[%s]" % (path, k))
                if m:
                    return m
            return None
        if not isinstance(got, dict):
            return "%s: expected an object, got %s" % (here, compact(got, 80))
        for k, v in want.items():
            sub = "%s.%s" % (path, k) if path else k
            if k not in got:
                return "%s: missing" % sub
            m = mismatch(v, got[k], sub)
            if m:
                return m
        return None
    if isinstance(want, list):
        if not isinstance(got, list) or len(got) != len(want):
            return "%s: expected %s, got %s" % (here, compact(want, 120), compact(got, 120))
        for i, (w, g) in enumerate(zip(want, got)):
            m = mismatch(w, g, "%s[%d]" % (path, i))
            if m:
                return m
        return None
    if not matches(want, got):
        return "%s: expected %s, got %s" % (here, compact(want, 120), compact(got, 120))
    return None


def compact(obj, limit=300):
    text = json.dumps(obj, separators=(",", ":"))
    return text if len(text) <= limit else text[:limit] + "..."


def read_trace(path):
    """Returns (records, problems): every line must be a well-formed record."""
    records, problems = [], []
    last_t = None
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
    except OSError as e:
        return [], ["cannot read the trace %s: %s" % (path, e)]
    if lines and lines[-1] == "":
        lines.pop()
    else:
        problems.append("%s: the last line is not complete (no line break at its end)" % path)
    for n, line in enumerate(lines, 1):
        try:
            rec = json.loads(line)
        except ValueError as e:
            problems.append("%s:%d: not JSON (%s): %s" % (path, n, e, line[:200]))
            continue
        if not isinstance(rec, dict) or not isinstance(rec.get("t"), int) or isinstance(rec.get("t"), bool) \
                or not isinstance(rec.get("ev"), str):
            problems.append('%s:%d: not a record with an integer "t" and a string "ev": %s' % (path, n, line[:200]))
            continue
        if last_t is not None and rec["t"] < last_t:
            problems.append("%s:%d: time goes back from %d to %d" % (path, n, last_t, rec["t"]))
        last_t = rec["t"]
        rec["_line"] = n
        records.append(rec)
    return records, problems


def parse_expectations(script, name=None):
    """Returns a list of (kind, line, arg, json) from the script's comment lines."""
    out = []
    with open(script, encoding="utf-8", errors="replace") as f:
        for n, raw in enumerate(f, 1):
            s = raw.strip()
            if not s.startswith("#expect"):
                continue
            word, _, rest = s.partition(" ")
            rest = rest.strip()
            where = "%s:%d" % (name or script, n)
            try:
                if word in ("#expect", "#expect-not"):
                    out.append((word, where, None, json.loads(rest)))
                elif word == "#expect-count":
                    count, _, js = rest.partition(" ")
                    out.append((word, where, int(count), json.loads(js)))
                elif word == "#expect-exit":
                    out.append((word, where, int(rest), None))
                elif word == "#expect-stderr":
                    if not rest:
                        raise ValueError("no text")
                    out.append((word, where, rest, None))
                else:
                    raise BadExpectation("%s: unknown expectation %s" % (where, word))
            except ValueError as e:
                raise BadExpectation("%s: bad %s line (%s): %s" % (where, word, e, s))
    return out


def shown(rec):
    r = dict(rec)
    n = r.pop("_line", "?")
    return "trace line %s: %s" % (n, compact(r, 160))


def check(script, trace, exit_code, stderr_text, name=None):
    failures = []
    exps = parse_expectations(script, name)
    records, problems = read_trace(trace)
    failures += problems

    want_exit = 0
    for kind, where, arg, _ in exps:
        if kind == "#expect-exit":
            want_exit = arg
    if exit_code is not None and exit_code != want_exit:
        failures.append("exit status %d, expected %d" % (exit_code, want_exit))
    for kind, where, arg, _ in exps:
        if kind == "#expect-stderr" and arg not in (stderr_text or ""):
            failures.append("%s: standard error does not hold %r" % (where, arg))

    pos = 0          # records before pos are used up by earlier #expect lines
    last_where = None
    for kind, where, arg, want in exps:
        if kind == "#expect":
            found = next((i for i in range(pos, len(records)) if matches(want, records[i])), None)
            if found is not None:
                pos = found + 1
                last_where = where
                continue
            msg = ["%s: expected %s" % (where, compact(want))]
            after = "after the record matched by %s" % last_where if last_where else "from the start"
            same = [r for r in records[pos:] if r["ev"] == want.get("ev")] if isinstance(want, dict) else []
            earlier = next((r for r in records[:pos] if matches(want, r)), None)
            if same:
                msg.append("  %s, the trace had instead these %s records:" % (after, want.get("ev")))
                for r in same[:8]:
                    msg.append("    " + shown(r))
                    msg.append("      differs at " + mismatch(want, r))
            else:
                msg.append("  %s, the trace had no %s record; its next records were:" % (after, compact(want.get("ev") if isinstance(want, dict) else want)))
                msg += ["    " + shown(r) for r in records[pos:pos + 8]] or ["    (nothing: the trace ends here)"]
            if earlier:
                msg.append("  (a matching record came earlier, out of order: %s)" % shown(earlier))
            failures.append("\n".join(msg))
        elif kind == "#expect-not":
            bad = [r for r in records if matches(want, r)]
            if bad:
                failures.append("%s: expected no record like %s, found %d:\n%s" % (
                    where, compact(want), len(bad), "\n".join("    " + shown(r) for r in bad[:5])))
        elif kind == "#expect-count":
            got = [r for r in records if matches(want, r)]
            if len(got) != arg:
                failures.append("%s: expected %d records like %s, found %d:\n%s" % (
                    where, arg, compact(want), len(got), "\n".join("    " + shown(r) for r in got[:8])))
    return failures, len(records), len(exps)


def main(argv):
    if len(argv) == 3 and argv[1] == "--lines":
        records, problems = read_trace(argv[2])
        for p in problems:
            print("FAIL " + p)
        if not problems:
            print("trace ok: %d records" % len(records))
        return 1 if problems else 0
    args = argv[1:]
    exit_code, stderr_text, name = None, None, None
    pos = []
    i = 0
    while i < len(args):
        if args[i] == "--exit" and i + 1 < len(args):
            exit_code = int(args[i + 1])
            i += 2
        elif args[i] == "--name" and i + 1 < len(args):
            name = args[i + 1]
            i += 2
        elif args[i] == "--stderr" and i + 1 < len(args):
            with open(args[i + 1], encoding="utf-8", errors="replace") as f:
                stderr_text = f.read()
            i += 2
        else:
            pos.append(args[i])
            i += 1
    if len(pos) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        failures, nrec, nexp = check(pos[0], pos[1], exit_code, stderr_text, name)
    except BadExpectation as e:
        print("FAIL %s" % e)
        return 2
    for f in failures:
        print("FAIL " + f)
    if not failures:
        print("ok: %d expectations held over %d records" % (nexp, nrec))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
