#!/usr/bin/env python3
"""packages_test.py CONTENT ART FONT: tools/web/make-packages on the game's data.

Every screen finds what it shows in the packages it waits for: the menu in the start,
a board in the start, the celebration's and its own (every picture its layout names, every
piece's English name), the recorder in the start and its own; every file of the data is in
some package, a language's whole voice in its own; each file's bytes in its pack are the
file's. Exit 0 when every check held.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "tools", "web", "make-packages")


def main():
    content, art, font = sys.argv[1:4]
    failures = []

    def check(ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as out:
        subprocess.run([sys.executable, TOOL, out, content, art, font], check=True)
        index = json.load(open(os.path.join(out, "packages.json"), encoding="utf-8"))
        packages = index["packages"]
        held = {name: {f[0] for f in p["files"]} for name, p in packages.items()}

        # Each file's bytes are the source's: every package read back whole.
        sources = {}
        for folder, base in ((content, "/data/content"), (art, "/data/art")):
            for root, _, names in os.walk(folder, followlinks=True):
                for n in names:
                    if not n.endswith(".svg"):
                        full = os.path.join(root, n)
                        sources[base + "/" + os.path.relpath(full, folder).replace(os.sep, "/")] = full
        sources["/data/fonts/" + os.path.basename(font)] = font
        wrong = []
        for name, p in packages.items():
            blob = open(os.path.join(out, p["url"]), "rb").read()
            check(len(blob) == p["bytes"], f"{name}: {p['bytes']} bytes, as listed")
            for path, at, length in p["files"]:
                if path not in sources or open(sources[path], "rb").read() != blob[at:at + length]:
                    wrong.append(f"{name}:{path}")
        check(not wrong, f"every packed file is its source's bytes ({', '.join(wrong[:5]) or 'all'})")
        everywhere = set().union(*held.values())
        lost = sorted(set(sources) - everywhere)
        check(not lost, f"every file of the data is in a package ({', '.join(lost[:5]) or 'none lost'})")

        def pictures(layout):
            text = open(os.path.join(content, "layouts", layout), encoding="utf-8").read()
            return {f"/data/art/{k}.png" for k in re.findall(r'"image"\s*:\s*"([^"]+)"', text)}

        start = held["start"]
        check(pictures("menu.json") <= start, "the menu's pictures come with the start")
        check("/data/content/music.mp3" not in start and "/data/content/music.mp3" in held["music"],
              "the tune is a package of its own")
        check(pictures("recorder.json") <= start | held["recorder"], "the recorder finds its pictures")
        balloons = {f"/data/art/art/balloon-{i}.png" for i in range(1, 4)}
        check(pictures("celebration.json") | balloons <= start | held["celebration"],
              "the celebration finds its pictures and the balloons")
        check(not balloons & start, "the balloons are not in the start")
        boards = json.load(open(os.path.join(content, "boards.json"), encoding="utf-8"))["boards"]
        for b in boards:
            if b.get("secondStage"):
                check(f"board-{b['id']}" not in packages, f"board {b['id']}: a second stage comes with its board")
                continue
            mine = held.get(f"board-{b['id']}", set())
            at_hand = start | held["celebration"] | mine
            names = {f"/data/content/sounds/{p['sound']}.ogg" for p in b["pieces"]}
            layout = f"board{b['id']}.json"
            need = (pictures(layout) if os.path.isfile(os.path.join(content, "layouts", layout)) else set()) | names
            missing = sorted(need - at_hand)
            check(not missing, f"board {b['id']}: every picture and name at hand once its package came "
                               f"({', '.join(missing[:4]) or 'all'})")
            check(not (names - {f"/data/content/sounds/{b['category']}.ogg"}) & start,
                  f"board {b['id']}: its names are not in the start")
        voices = os.path.join(content, "sounds", "voices")
        for code in sorted(os.listdir(voices)):
            files = {f"/data/content/sounds/voices/{code}/{n}" for n in os.listdir(os.path.join(voices, code))}
            check(files == held.get(f"voice-{code}"), f"voice {code}: its whole folder, in a package of its own")
            check(not files & start, f"voice {code}: none of it in the start")
        check(set(index["voices"]) == set(os.listdir(voices)), "packages.json names the voices with a package")
    print("FAIL" if failures else "PASS", f"{len(failures)} check(s) failed" if failures else "every check held")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
