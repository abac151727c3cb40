"""The boards of content/boards.json, with the places the screen sequence gives them.

Shared by tools/content/make-content and tools/e2e/make-play-scripts; the game
reads the same file (src/puzzle/catalogue/). The rule, also the game's: the
first board stands at position 2; a board is followed by its celebration,
except a first stage, which is followed by its second stage (a second stage
keeps its first stage's Home and goes on to the celebration); the next board
stands right after the celebration; "Record our voices" comes after the last.
"""
import json
import os

PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "content", "boards.json")


def slot_letter(i):
    return chr(ord("A") + i)


class Board:
    """One entry of the file: a board, or the second stage of the one before."""

    def __init__(self, entry, first=None):
        self.entry = entry
        self.id = entry["id"]
        self.first = first or self           # the first stage (itself for a plain board)
        self.second = None                   # the stage that follows, if any
        look = self.first.entry
        self.size = look["size"]
        self.position = 0
        self.pieces = []                     # (letter, index, picture, sound, (x, y), size)
        for i, p in enumerate(entry["pieces"]):
            letter = p.get("slot", slot_letter(i))
            self.pieces.append((letter, ord(letter) - ord("A"), p["picture"], p["sound"], tuple(p["place"]),
                                p.get("size", self.size)))
        self.preplaced = entry.get("preplaced", [])

    def __getattr__(self, key):              # the scene's settings, from the first stage
        if key in ("background", "tone", "rim", "shadows"):
            return self.first.entry.get(key)
        if key in ("tile", "category"):
            return self.entry.get(key)
        if key == "tile_picture":
            return self.entry.get("tilePicture")
        raise AttributeError(key)

    @property
    def stages(self):
        out, b = [], self
        while b:
            out.append(b)
            b = b.second
        return out

    @property
    def label(self):
        return None if self.first is not self else "F" + self.id

    def piece(self, letter):
        return next(p for p in self.pieces if p[0] == letter)


class Catalogue:
    def __init__(self, doc):
        self.start_slot = tuple(doc["startSlot"])
        self.all = []                         # every entry, in file order
        for e in doc["boards"]:
            if e.get("secondStage"):
                first = self.all[-1]
                b = Board(e, first.first)
                first.second = b
            else:
                b = Board(e)
            self.all.append(b)
        pos = 2
        for b in self.all:
            b.position = pos if b.first is b else pos + 1
            pos = b.position
            if not b.second:
                pos += 2                      # its celebration, then the next board
        self.recorder = pos                   # right after the last celebration
        self.first_stages = [b for b in self.all if b.first is b]

    def celebration(self, board):
        """The celebration after `board`'s last stage."""
        return board.stages[-1].position + 1


def load(path=PATH):
    with open(path, encoding="utf-8") as f:
        return Catalogue(json.load(f))
