"""Pictures derived from the emoji art package's icons.

The icons the game uses are kept as they were taken from the package, one
SVG each, in content/art/noto/ (IconFolder reads them; tools/art/fetch-noto
takes them from the package, PackageIcons). Each recipe takes the icon set
and returns a complete SVG document with the viewBox 0 0 128 128 (rendered
at 256 px as DATA/art/derived/NAME.png). What a recipe makes of the icons is
made at build time; only the icons themselves are kept in the source tree.
"""

import colorsys
import json
import os
import re
import xml.etree.ElementTree as ET

SVG_NS = "http://www.w3.org/2000/svg"
ET.register_namespace("", SVG_NS)
ET.register_namespace("xlink", "http://www.w3.org/1999/xlink")

SIZE = 128  # the icons' own grid


class IconError(Exception):
    pass


class Icons:
    """What every icon set offers: get(name) -> (body, (left, top, width,
    height)), the icon alone as a document, and its body in the 128 grid."""

    def get(self, name):
        raise NotImplementedError

    def document(self, name):
        """The icon alone as an SVG document."""
        body, (l, t, w, h) = self.get(name)
        return svg_document(body, f"{_n(l)} {_n(t)} {_n(w)} {_n(h)}")

    def fitted(self, name):
        """The icon's body scaled into the 0 0 128 128 grid."""
        body, (l, t, w, h) = self.get(name)
        if (l, t, w, h) == (0, 0, SIZE, SIZE):
            return body
        s = SIZE / max(w, h)
        dx = (SIZE - w * s) / 2 - l * s
        dy = (SIZE - h * s) / 2 - t * s
        return f'<g transform="translate({_n(dx)} {_n(dy)}) scale({_n(s)})">{body}</g>'


_DOCUMENT = re.compile(r'<svg xmlns="http://www\.w3\.org/2000/svg" viewBox="([^"]*)">(.*)</svg>\n?', re.S)


def _number(text):
    return float(text) if any(c in text for c in ".eE") else int(text)


class IconFolder(Icons):
    """The icons kept in the source tree: FOLDER/NAME.svg, each the icon alone
    as PackageIcons.document wrote it."""

    def __init__(self, folder):
        if not os.path.isdir(folder):
            raise ValueError(f"{folder} is not a folder")
        self.folder = folder

    def __contains__(self, name):
        return os.path.isfile(os.path.join(self.folder, name + ".svg"))

    def get(self, name):
        path = os.path.join(self.folder, name + ".svg")
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except FileNotFoundError:
            raise IconError(f"no icon named '{name}' in {self.folder} (tools/art/fetch-noto takes it "
                            f"from the package)") from None
        m = _DOCUMENT.fullmatch(text)
        box = m and m.group(1).split()
        if not m or len(box) != 4:
            raise IconError(f"{path}: not an icon as tools/art/fetch-noto writes it")
        return m.group(2), tuple(_number(v) for v in box)


class PackageIcons(Icons):
    """The icon set of the package's icons.json: name -> (body, viewBox)."""

    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        self.icons = data.get("icons", {})
        self.aliases = data.get("aliases", {})
        self.width = data.get("width", SIZE)
        self.height = data.get("height", SIZE)
        self.left = data.get("left", 0)
        self.top = data.get("top", 0)

    def __contains__(self, name):
        return name in self.icons or name in self.aliases

    def get(self, name):
        """Returns (body, (left, top, width, height)) of an icon or alias."""
        seen = []
        props = {}
        transforms = []
        while name in self.aliases:
            if name in seen:
                raise IconError(f"icon alias loop at '{name}'")
            seen.append(name)
            alias = self.aliases[name]
            for k in ("left", "top", "width", "height"):
                props.setdefault(k, alias.get(k))
            transforms.append(alias)
            name = alias["parent"]
        if name not in self.icons:
            raise IconError(f"no icon named '{seen[0] if seen else name}' in the package")
        icon = self.icons[name]
        box = tuple(
            props.get(k) if props.get(k) is not None else icon.get(k, default)
            for k, default in (("left", self.left), ("top", self.top),
                               ("width", self.width), ("height", self.height)))
        body = icon["body"]
        for alias in transforms:
            body = _alias_transform(body, alias, box)
        return body, box


def _alias_transform(body, alias, box):
    l, t, w, h = box
    parts = []
    if alias.get("hFlip"):
        parts.append(f"translate({_n(2 * l + w)} 0) scale(-1 1)")
    if alias.get("vFlip"):
        parts.append(f"translate(0 {_n(2 * t + h)}) scale(1 -1)")
    rot = alias.get("rotate", 0) % 4
    if rot:
        parts.append(f"rotate({rot * 90} {_n(l + w / 2)} {_n(t + h / 2)})")
    return f'<g transform="{" ".join(parts)}">{body}</g>' if parts else body


def _n(x):
    return f"{x:.3f}".rstrip("0").rstrip(".") if isinstance(x, float) else str(x)


def svg_document(inner, view_box=f"0 0 {SIZE} {SIZE}"):
    return f'<svg xmlns="{SVG_NS}" viewBox="{view_box}">{inner}</svg>\n'


# --- small tools for recipes ---------------------------------------------------

_ID = re.compile(r'\bid="([^"]+)"')


def unique_ids(body, prefix):
    """Prefixes every id and reference to it, so copies of one icon can share
    a document without their gradients clashing."""
    ids = set(_ID.findall(body))
    if not ids:
        return body
    body = _ID.sub(lambda m: f'id="{prefix}-{m.group(1)}"', body)
    body = re.sub(r'url\(#([^)]+)\)',
                  lambda m: f"url(#{prefix}-{m.group(1)})" if m.group(1) in ids else m.group(0), body)
    body = re.sub(r'((?:xlink:)?href)="#([^"]+)"',
                  lambda m: f'{m.group(1)}="#{prefix}-{m.group(2)}"' if m.group(2) in ids else m.group(0),
                  body)
    return body


def place(body, prefix, cx, cy, scale, rotate=0.0, flip=False):
    """The icon (in the 128 grid) with its centre at (cx, cy), scaled and
    turned about its centre, optionally mirrored."""
    flip_part = " scale(-1 1)" if flip else ""
    return (f'<g transform="translate({_n(cx)} {_n(cy)}) rotate({_n(rotate)}){flip_part} '
            f'scale({_n(scale)}) translate(-64 -64)">{unique_ids(body, prefix)}</g>')


_COLOUR = re.compile(r'\b(fill|stroke|stop-color|flood-color)="(#[0-9a-fA-F]{3}|#[0-9a-fA-F]{6})"')


def _rgb(hex_colour):
    h = hex_colour.lstrip("#")
    if len(h) == 3:
        h = "".join(c * 2 for c in h)
    return tuple(int(h[i:i + 2], 16) / 255 for i in (0, 2, 4))


def _hex(rgb):
    return "#" + "".join(f"{max(0, min(255, round(c * 255))):02x}" for c in rgb)


def recolour(body, fn):
    """Applies fn(hex) -> hex to every colour attribute of the body."""
    return _COLOUR.sub(lambda m: f'{m.group(1)}="{fn(m.group(2).lower())}"', body)


def colours(body):
    return {m.group(2).lower() for m in _COLOUR.finditer(body)}


def hls(hex_colour):
    return colorsys.rgb_to_hls(*_rgb(hex_colour))


def from_hls(h, l, s):
    return _hex(colorsys.hls_to_rgb(h % 1.0, max(0, min(1, l)), max(0, min(1, s))))


def children(body):
    """The body's top-level elements, as strings."""
    root = ET.fromstring(f'<svg xmlns="{SVG_NS}" xmlns:xlink="http://www.w3.org/1999/xlink">{body}</svg>')
    return [ET.tostring(el, encoding="unicode") for el in root]


# --- the recipes ------------------------------------------------------------


def raspberry(icons):
    """A raspberry: a rounded cone of little glossy drupelets under a green
    calyx. Its outline (bumpy, upright) must differ from the strawberry's and
    the grapes', which share its board."""
    leaf_dark, leaf_light = "#558b2f", "#8bc34a"
    # Leaf colours come from the strawberry's calyx when the package has them.
    straw = colours(icons.fitted("strawberry"))
    greens = sorted((c for c in straw if 0.2 < hls(c)[0] < 0.4 and hls(c)[2] > 0.3),
                    key=lambda c: hls(c)[1])
    if len(greens) >= 2:
        leaf_dark, leaf_light = greens[0], greens[-1]
    rows = [  # (y, half width of the row's centres, count)
        (46, 30, 5), (57, 36, 6), (68, 38, 6), (79, 34, 6),
        (90, 27, 5), (101, 18, 4), (111, 8, 2)]
    r = 7.6
    parts = [
        '<defs>'
        '<radialGradient id="drupe" cx="0.38" cy="0.34" r="0.7">'
        '<stop offset="0" stop-color="#ff8a9e"/><stop offset="0.45" stop-color="#e3234f"/>'
        '<stop offset="1" stop-color="#9a0c33"/></radialGradient>'
        '</defs>',
        # the dark core between the drupelets
        '<path fill="#7d0a2b" d="M64 38c22 0 42 8 42 30c0 22-20 46-42 50c-22-4-42-28-42-50c0-22 20-30 42-30z"/>',
    ]
    for y, half, n in rows:
        for i in range(n):
            x = 64 if n == 1 else 64 - half + 2 * half * i / (n - 1)
            parts.append(f'<circle cx="{_n(float(x))}" cy="{y}" r="{r}" fill="url(#drupe)"/>')
            parts.append(f'<circle cx="{_n(x - 2.6)}" cy="{y - 2.8}" r="1.9" fill="#ffffff" opacity="0.8"/>')
    # calyx: five pointed sepals and a short stem
    sepals = []
    for ang in (-80, -40, 0, 40, 80):
        sepals.append(f'<path transform="rotate({ang} 64 40)" d="M64 40c-5-2-8-10-7-20c4 4 7 4 7 4s3 0 7-4c1 10-2 18-7 20z"/>')
    parts.append(f'<g fill="{leaf_dark}">{"".join(sepals)}</g>')
    parts.append(f'<g fill="{leaf_light}" transform="translate(64 40) scale(0.72) translate(-64 -40)">{"".join(sepals)}</g>')
    parts.append(f'<path fill="{leaf_dark}" d="M61 38c0-10 2-20 8-27l4 3c-5 6-6 14-6 24z"/>')
    # a leaf growing out of the stem, reaching out to the left: a strawberry has none, the plum's points
    # right; it starts on the stem, so the silhouette stays one shape
    parts.append(f'<path fill="{leaf_light}" stroke="{leaf_dark}" stroke-width="2.5" stroke-linejoin="round" '
                 'd="M67 20c-12-14-42-16-62-4c14 18 46 20 62 4z"/>')
    parts.append(f'<path fill="none" stroke="{leaf_dark}" stroke-width="2" stroke-linecap="round" d="M64 19c-16-2-36-3-54-3"/>')
    return svg_document("".join(parts))


def pumpkin(icons):
    """The jack-o-lantern without its face: its body, ribs and stem, squatter
    than the lantern so its outline differs from the round tomato that shares
    its board."""
    els = children(icons.fitted("jack-o-lantern"))
    kept = []
    for el in els:
        kept.append(el)
        if 'fill="#2e7d32"' in el:   # the stem comes last before the face
            break
    else:
        raise IconError("jack-o-lantern: its stem was not found, so the face cannot be cut off")
    if len(kept) == len(els):
        raise IconError("jack-o-lantern: nothing after the stem to remove")
    # Squat, with a curling tendril and a leaf at its stem: a tomato has neither.
    vine = ('<path d="M70 34 C80 18 96 16 102 26 C108 36 96 42 92 34" fill="none" stroke="#2e7d32" '
            'stroke-width="4" stroke-linecap="round"/>'
            '<path d="M74 30 C84 6 112 4 124 14 C114 32 88 38 74 30 Z" fill="#43a047" stroke="#2e7d32" '
            'stroke-width="2.5" stroke-linejoin="round"/>')
    return svg_document('<g transform="translate(0 36) scale(1 0.72)">' + "".join(kept) + "</g>"
                        '<g transform="translate(-4 12)">' + vine + "</g>")


def red_pepper(icons):
    """The bell pepper in red, its stem green."""
    mapping = {
        "#7cb342": "#e53935",   # body
        "#558b2f": "#b71c1c",   # shade at the shoulders
        "#33691e": "#7f0000",   # crease
        "#bbe68b": "#ff8a80",   # highlights
        "#e0e080": "#7cb342",   # stem
        "#c4c451": "#4f8a2a",   # stem shade
    }
    body = icons.fitted("bell-pepper")
    missing = set(mapping) - colours(body)
    if missing:
        raise IconError(f"bell-pepper: colours {sorted(missing)} not found")
    return svg_document(recolour(body, lambda c: mapping.get(c, c)))


def birds(icons):
    """Two birds walking one after the other, the big one's tail against the
    small one's head, so that their outline is one shape with two heads."""
    b = icons.fitted("bird")
    return svg_document(place(b, "small", 94, 74, 0.5, flip=True) +
                        place(b, "big", 42, 62, 0.7))


def asteroids(icons):
    """Three rocks flying one after another through space, big to small, each
    against the next: a trail of rocks, yet one shape in silhouette."""
    r = icons.fitted("rock")
    return svg_document(place(r, "small", 100, 32, 0.28, rotate=-40) +
                        place(r, "middle", 74, 60, 0.42, rotate=35) +
                        place(r, "big", 40, 90, 0.58))


# --- whole animals: the package's face on a body drawn here --------------------


def lion_whole(icons):
    """A whole lion standing, facing left: a golden body, four sturdy legs
    with paws and a tufted tail, with the package's lion face as its head."""
    leg = '<path d="M{x} 86 V112 C{x} 118 {x2} 118 {x2} 112 V86 Z"/>'
    back = "".join(leg.format(x=x, x2=x + 14) for x in (46, 90))
    front = "".join(leg.format(x=x, x2=x + 14) for x in (38, 98))
    body = (
        '<path d="M106 72 C120 66 122 52 116 42" fill="none" stroke="#b07f00" stroke-width="8" stroke-linecap="round"/>'
        '<path d="M106 72 C120 66 122 52 116 42" fill="none" stroke="#f2b600" stroke-width="4" stroke-linecap="round"/>'
        '<ellipse cx="116" cy="38" rx="8" ry="10" fill="#865c50"/>'
        f'<g fill="#e0a300" stroke="#b07f00" stroke-width="2.5">{back}</g>'
        '<ellipse cx="76" cy="78" rx="38" ry="23" fill="#fec000" stroke="#b07f00" stroke-width="3"/>'
        '<ellipse cx="74" cy="88" rx="24" ry="9" fill="#ffd899" opacity="0.8"/>'
        f'<g fill="#fec000" stroke="#b07f00" stroke-width="2.5">{front}</g>'
        '<g fill="#ffd899"><ellipse cx="45" cy="114" rx="7" ry="3"/><ellipse cx="105" cy="114" rx="7" ry="3"/></g>')
    return svg_document(body + place(icons.fitted("lion"), "face", 34, 56, 0.54))


def koala_whole(icons):
    """A whole koala sitting, front on: a grey body, its arms folded over its
    pale belly and its feet in front, with the package's koala face as its head."""
    body = (
        '<ellipse cx="64" cy="90" rx="32" ry="30" fill="#a8a8aa" stroke="#606468" stroke-width="3"/>'
        '<ellipse cx="64" cy="96" rx="18" ry="20" fill="#d6d4d5"/>'
        '<g fill="#96979a" stroke="#606468" stroke-width="2.5">'
        '<ellipse cx="42" cy="116" rx="14" ry="9"/><ellipse cx="86" cy="116" rx="14" ry="9"/>'
        '<path d="M36 72 C30 84 36 98 50 100 C58 100 60 94 56 90 C48 88 44 80 46 72 Z"/>'
        '<path d="M92 72 C98 84 92 98 78 100 C70 100 68 94 72 90 C80 88 84 80 82 72 Z"/></g>'
        '<g fill="none" stroke="#4d5054" stroke-width="2" stroke-linecap="round">'
        '<path d="M34 118 v4"/><path d="M40 120 v4"/><path d="M46 120 v4"/>'
        '<path d="M82 120 v4"/><path d="M88 120 v4"/><path d="M94 118 v4"/></g>')
    return svg_document(body + place(icons.fitted("koala"), "face", 64, 44, 0.64))


def panda_whole(icons):
    """A whole panda sitting, front on: a white body, black arms, its legs
    forward with the soles of its feet showing their pads, with the package's
    panda face as its head."""
    def foot(cx, turn):
        return (f'<g transform="rotate({turn} {cx} 108)">'
                f'<ellipse cx="{cx}" cy="108" rx="15" ry="16" fill="#2b2b2b"/>'
                f'<ellipse cx="{cx}" cy="113" rx="7" ry="6" fill="#8a7a78"/>'
                f'<circle cx="{cx - 7}" cy="102" r="3" fill="#8a7a78"/>'
                f'<circle cx="{cx}" cy="99" r="3" fill="#8a7a78"/>'
                f'<circle cx="{cx + 7}" cy="102" r="3" fill="#8a7a78"/></g>')
    body = (
        '<ellipse cx="64" cy="86" rx="36" ry="32" fill="#ffffff" stroke="#4d4d4d" stroke-width="3"/>'
        '<g fill="#2b2b2b">'
        '<path d="M40 100 C30 104 24 110 26 116 L44 118 C50 112 52 104 50 98 Z"/>'
        '<path d="M88 100 C98 104 104 110 102 116 L84 118 C78 112 76 104 78 98 Z"/>'
        '<path d="M34 66 C22 74 20 90 30 96 C40 96 46 86 46 72 Z"/>'
        '<path d="M94 66 C106 74 108 90 98 96 C88 96 82 86 82 72 Z"/></g>'
        + foot(32, -18) + foot(96, 18))
    return svg_document(body + place(icons.fitted("panda"), "face", 64, 42, 0.62))


def frog_whole(icons):
    """A whole frog sitting, front on: a body of its face's green with its
    bent back legs spread wide and webbed feet, its front feet between them,
    with the package's frog face as its head."""
    skin = next((c for c in colours(icons.fitted("frog")) if 0.15 < hls(c)[0] < 0.3 and hls(c)[2] > 0.5), "#b7d019")
    h, l, s = hls(skin)
    dark, shade, belly = from_hls(h, l * 0.62, s), from_hls(h, l * 0.85, s), from_hls(h, min(0.88, l * 1.55), s * 0.7)

    def foot(cx, cy, turn):
        return "".join(f'<ellipse cx="{cx + dx}" cy="{cy}" rx="4.5" ry="6" transform="rotate({turn + dx * 2} {cx} {cy - 6})"/>'
                       for dx in (-8, 0, 8))
    body = (
        # back legs: a thigh bent out to each side, its foot forward
        f'<g fill="{shade}" stroke="{dark}" stroke-width="3" stroke-linejoin="round">'
        '<path d="M40 78 C14 78 6 104 18 114 C26 120 40 118 46 112 Z"/>'
        '<path d="M88 78 C114 78 122 104 110 114 C102 120 88 118 82 112 Z"/></g>'
        f'<g fill="{dark}">{foot(22, 118, -10)}{foot(106, 118, 10)}</g>'
        f'<ellipse cx="64" cy="90" rx="32" ry="28" fill="{skin}" stroke="{dark}" stroke-width="3"/>'
        f'<ellipse cx="64" cy="98" rx="19" ry="17" fill="{belly}"/>'
        # front legs and feet
        f'<g fill="{shade}" stroke="{dark}" stroke-width="2.5" stroke-linejoin="round">'
        '<path d="M44 96 C42 106 44 114 48 118 L56 118 C54 110 54 102 54 96 Z"/>'
        '<path d="M84 96 C86 106 84 114 80 118 L72 118 C74 110 74 102 74 96 Z"/></g>'
        f'<g fill="{dark}">{foot(50, 122, -4)}{foot(78, 122, 4)}</g>')
    return svg_document(body + place(icons.fitted("frog"), "face", 64, 46, 0.66))


def robot_whole(icons):
    """A whole toy robot standing, front on: a boxy grey body with a panel
    of buttons, bendy arms with claw hands and two legs on flat feet, with
    the package's robot head."""
    body = (
        '<g fill="#90a4ae" stroke="#546e7a" stroke-width="3" stroke-linejoin="round">'
        # legs and feet
        '<rect x="46" y="100" width="12" height="16"/><rect x="70" y="100" width="12" height="16"/>'
        '<rect x="38" y="114" width="24" height="10" rx="4"/><rect x="66" y="114" width="24" height="10" rx="4"/>'
        # arms, bent up at the elbow, and claws
        '<path d="M34 70 L22 74 L18 96 L26 97 L29 81 L36 80 Z"/>'
        '<path d="M94 70 L106 74 L110 96 L102 97 L99 81 L92 80 Z"/>'
        '<path d="M14 96 C14 106 30 106 30 96 L25 100 L19 100 Z"/>'
        '<path d="M98 96 C98 106 114 106 114 96 L109 100 L103 100 Z"/>'
        # the body
        '<rect x="34" y="62" width="60" height="42" rx="8"/></g>'
        '<rect x="44" y="70" width="40" height="24" rx="4" fill="#eceff1" stroke="#546e7a" stroke-width="2"/>'
        '<circle cx="54" cy="82" r="5" fill="#ef5350"/><circle cx="68" cy="78" r="3.5" fill="#ffca28"/>'
        '<circle cx="76" cy="86" r="3.5" fill="#42a5f5"/>')
    return svg_document(body + place(icons.fitted("robot"), "head", 64, 36, 0.56))


def yo_yo_string(icons):
    """The yo-yo hanging from its string, the string rising to the loop a
    finger goes through: a tall outline, where the yo-yo alone is a round
    one like a ball's."""
    string = ('<path d="M64 58 C62 44 66 30 64 20" fill="none" stroke="#9e9e9e" stroke-width="3.5" '
              'stroke-linecap="round"/>'
              '<ellipse cx="64" cy="14" rx="7" ry="7" fill="none" stroke="#9e9e9e" stroke-width="3.5"/>')
    return svg_document(string + place(icons.fitted("yo-yo"), "yoyo", 64, 90, 0.58))


def ringed_planet_2(icons):
    """A second ringed planet for the space scene: green and blue where the
    first is orange, its ring tilted the other way."""
    def shift(c):
        h, l, s = hls(c)
        return from_hls(h + 0.42, l, min(1, s * 1.1))
    return svg_document(place(recolour(icons.fitted("ringed-planet"), shift), "p", 64, 64, 0.92, rotate=-24,
                              flip=True))


# --- vehicles and fish made from the package's icons ---------------------------


def police_bike(icons):
    """A police motorbike: the package's red motorbike in white and blue, a
    blue lamp on its windscreen."""
    mapping = {"#fe2a22": "#f4f6fa", "#db0d2a": "#1e4fc2", "#dc0d2a": "#1e4fc2"}
    body = icons.fitted("motorcycle")
    missing = set(mapping) - colours(body)
    if missing:
        raise IconError(f"motorcycle: colours {sorted(missing)} not found")
    lamp = ('<path d="M37 44 c0-6 3-9 6-9 s6 3 6 9 z" fill="#2f7bff" stroke="#16398f" stroke-width="2"/>'
            '<circle cx="42" cy="40" r="1.6" fill="#cfe3ff"/>')
    return svg_document(recolour(body, lambda c: mapping.get(c, c)) + lamp)


def tow_truck(icons):
    """A tow truck: the package's pickup in yellow, a crane arm standing up
    from its bed with a hook on its cable behind it."""
    def yellow(c):
        h, l, s = hls(c)
        return from_hls(0.12, min(0.62, l + 0.12), s) if (h < 0.06 or h > 0.95) and s > 0.4 else c
    body = recolour(icons.fitted("pickup-truck"), yellow)
    crane = ('<g stroke-linecap="round" stroke-linejoin="round">'
             '<path d="M96 72 L114 30" stroke="#4e433d" stroke-width="7" fill="none"/>'
             '<path d="M96 72 L114 30" stroke="#ffb300" stroke-width="3.5" fill="none"/>'
             '<path d="M114 30 V60" stroke="#4e433d" stroke-width="2.5" fill="none"/>'
             '<path d="M114 60 c0 6 6 8 8 3" stroke="#4e433d" stroke-width="3.5" fill="none"/>'
             '<rect x="88" y="66" width="16" height="8" rx="2" fill="#4e433d"/></g>')
    return svg_document(crane + body)


def _fish_hue(hue, sat=1.0, lighter=0.0):
    def shift(c):
        _, l, s = hls(c)
        return from_hls(hue, l + lighter * (1 - l), min(1, s * sat))
    return shift


def goldfish(icons):
    """A goldfish: the package's fish in orange and gold."""
    return svg_document(recolour(icons.fitted("fish"), _fish_hue(0.085, 1.3, 0.25)))


def swordfish(icons):
    """A swordfish: the package's fish in steel blue and violet, smaller, with a
    long sword reaching forward from its mouth."""
    fish = recolour(icons.fitted("fish"), _fish_hue(0.63, 0.6))
    sword = '<path d="M32 64 L31 73 L2 69.5 Z" fill="#4a4f7a" stroke="#2e3152" stroke-width="1.5" stroke-linejoin="round"/>'
    return svg_document(sword + place(fish, "f", 76, 64, 0.8))


def fire_engine_ladder(icons):
    """The package's fire engine with its ladder raised: a long grey ladder
    rising from the back of the truck over its cab."""
    rungs = "".join(f'<path d="M{_n(112 - 11 * i)} {_n(30 - 4.4 * i)} l-3.2 -8"/>' for i in range(1, 7))
    ladder = ('<g stroke-linecap="round" stroke-linejoin="round" fill="none">'
              '<path d="M116 30 L40 0" stroke="#7d7d7d" stroke-width="4.5"/>'
              '<path d="M112 38 L36 8" stroke="#7d7d7d" stroke-width="4.5"/>'
              f'<g stroke="#9e9e9e" stroke-width="3">{rungs}</g>'
              '<path d="M100 40 L108 28" stroke="#5f6165" stroke-width="7"/></g>')
    return svg_document(icons.fitted("fire-engine") + ladder)


def tropical_fish_right(icons):
    """The package's tropical fish swimming the other way, to the right."""
    return svg_document(place(icons.fitted("tropical-fish"), "t", 64, 64, 1, flip=True))


def rowing_boat(icons):
    """The package's rowing boat without the splashes round it, which stand
    apart from the boat and its oar."""
    els = children(icons.fitted("person-rowing-boat"))
    kept = [el for el in els if 'fill="#85e4ff"' not in el]
    if len(kept) == len(els):
        raise IconError("person-rowing-boat: its splashes were not found")
    return svg_document("".join(kept))


# Pictures of the locked puzzles: friendly things in pale grey.
LOCKED = ["tractor", "fire-engine", "sailboat", "tropical-fish", "octopus", "cow-face",
          "pig-face", "guitar", "drum", "teddy-bear", "kite", "turtle"]


def locked(name):
    def recipe(icons):
        body = icons.fitted(name)
        return svg_document(
            '<defs><filter id="locked" color-interpolation-filters="sRGB">'
            '<feColorMatrix type="saturate" values="0.12"/>'
            '<feComponentTransfer><feFuncR type="linear" slope="0.6" intercept="0.36"/>'
            '<feFuncG type="linear" slope="0.6" intercept="0.36"/>'
            '<feFuncB type="linear" slope="0.6" intercept="0.38"/></feComponentTransfer>'
            f'</filter></defs><g filter="url(#locked)">{body}</g>')
    recipe.__doc__ = f"A locked puzzle's picture: {name}, pale."
    return recipe


RECIPES = {
    "raspberry": raspberry,
    "lion-whole": lion_whole,
    "koala-whole": koala_whole,
    "panda-whole": panda_whole,
    "ringed-planet-2": ringed_planet_2,
    "pumpkin": pumpkin,
    "red-pepper": red_pepper,
    "birds": birds,
    "asteroids": asteroids,
    "police-bike": police_bike,
    "tow-truck": tow_truck,
    "goldfish": goldfish,
    "swordfish": swordfish,
    "fire-engine-ladder": fire_engine_ladder,
    "tropical-fish-right": tropical_fish_right,
    "rowing-boat": rowing_boat,
    "frog-whole": frog_whole,
    "robot-whole": robot_whole,
    "yo-yo-string": yo_yo_string,
}
for _i, _name in enumerate(LOCKED, start=1):
    RECIPES[f"locked-{_i}"] = locked(_name)
