#!/usr/bin/env python3
"""Regenerates the README's pictures: runs kestrix for real in tmux at a fixed
size, with fake outside programs (kubectl, uv) first on PATH, captures the
screen with its colours (capture-pane -e) and renders the cells to
self-contained SVG files (no fonts or images to fetch).

Usage: python3 docs/screenshots.py [--kestrix PATH] [--out DIR] [SCENE...]
Scenes: tracker, watch, picker, kmg, setup (default: all). Standard library
only; needs tmux.
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unicodedata
from pathlib import Path
from typing import NamedTuple
from xml.sax.saxutils import escape

# Rendering ----------------------------------------------------------------

CELL_W, CELL_H, FONT_SIZE, PAD = 8.4, 17, 14, 12
FG, BG = "#d0d0d0", "#1c1c1c"
PALETTE = [  # the 16 ANSI colours, then the 256-colour cube and greys
    "#1c1c1c", "#e05561", "#8cc265", "#d18f52", "#4aa5f0", "#c162de", "#42b3c2", "#d0d0d0",
    "#5c6370", "#ff616e", "#a5e075", "#f0a45d", "#4dc4ff", "#de73ff", "#4cd1e0", "#ffffff",
]
for r in range(6):
    for g in range(6):
        for b in range(6):
            PALETTE.append("#%02x%02x%02x" % tuple(0 if v == 0 else 55 + 40 * v for v in (r, g, b)))
PALETTE += ["#%02x%02x%02x" % ((8 + 10 * i,) * 3) for i in range(24)]


class Style:
    __slots__ = ("fg", "bg", "bold", "dim", "italic", "underline", "reverse")

    def __init__(self):
        self.fg = self.bg = None
        self.bold = self.dim = self.italic = self.underline = self.reverse = False

    def copy(self):
        s = Style()
        for k in self.__slots__:
            setattr(s, k, getattr(self, k))
        return s

    def key(self):
        return tuple(getattr(self, k) for k in self.__slots__)


def _extended_colour(params: list[int], i: int) -> tuple[str | None, int]:
    """38/48 colour arguments from params[i] on; returns the colour and the next index."""
    if i < len(params) and params[i] == 5 and i + 1 < len(params):
        return PALETTE[params[i + 1] % 256], i + 2
    if i < len(params) and params[i] == 2 and i + 3 < len(params):
        return "#%02x%02x%02x" % tuple(v & 255 for v in params[i + 1:i + 4]), i + 4
    return None, len(params)


# SGR parameters that set or clear attributes.
ATTRIBUTES = {
    1: {"bold": True}, 2: {"dim": True}, 3: {"italic": True}, 4: {"underline": True}, 7: {"reverse": True},
    22: {"bold": False, "dim": False}, 23: {"italic": False}, 24: {"underline": False}, 27: {"reverse": False},
    39: {"fg": None}, 49: {"bg": None},
}


def apply_sgr(style: Style, text: str) -> Style:
    params = [int(p) if p else 0 for p in re.split("[;:]", text)] if text else [0]
    style = style.copy()
    i = 0
    while i < len(params):
        p = params[i]
        i += 1
        if p == 0:
            style = Style()
        elif p in ATTRIBUTES:
            for name, value in ATTRIBUTES[p].items():
                setattr(style, name, value)
        elif 30 <= p <= 37:
            style.fg = PALETTE[p - 30]
        elif 90 <= p <= 97:
            style.fg = PALETTE[p - 90 + 8]
        elif 40 <= p <= 47:
            style.bg = PALETTE[p - 40]
        elif 100 <= p <= 107:
            style.bg = PALETTE[p - 100 + 8]
        elif p in (38, 48):
            colour, i = _extended_colour(params, i)
            if p == 38:
                style.fg = colour
            else:
                style.bg = colour
    return style


def cell_width(ch: str) -> int:
    if unicodedata.combining(ch):
        return 0
    return 2 if unicodedata.east_asian_width(ch) in ("W", "F") else 1


def parse_screen(captured: str, cols: int, rows: int) -> list[list[tuple[str, Style]]]:
    """capture-pane -e output → rows of cells (character, style); a wide
    character's second cell is an empty string."""
    screen = []
    for line in captured.split("\n")[:rows]:
        cells: list[tuple[str, Style]] = []
        style = Style()
        for m in re.finditer(r"\x1b\[([0-9;:]*)m|\x1b[^\[]|\x1b\[[^m]*[A-Za-z]|(.)", line):
            if m.group(1) is not None:
                style = apply_sgr(style, m.group(1))
            elif m.group(2) is not None:
                ch = m.group(2)
                w = cell_width(ch)
                if w == 0 and cells:
                    cells[-1] = (cells[-1][0] + ch, cells[-1][1])
                elif w:
                    cells.append((ch, style))
                    if w == 2:
                        cells.append(("", style))
        # tmux ends a line's colours with the line; the rest is blank.
        cells = cells[:cols] + [(" ", Style())] * (cols - len(cells))
        screen.append(cells)
    while len(screen) < rows:
        screen.append([(" ", Style())] * cols)
    return screen


def render_svg(screen, title: str) -> str:
    rows, cols = len(screen), len(screen[0])
    width, height = cols * CELL_W + 2 * PAD, rows * CELL_H + 2 * PAD
    out = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width:.0f}" height="{height:.0f}" '
        f'viewBox="0 0 {width:.1f} {height:.1f}" role="img" aria-label="{escape(title)}">',
        f"<title>{escape(title)}</title>",
        f'<rect width="100%" height="100%" rx="6" fill="{BG}"/>',
        f'<g font-family="ui-monospace, \'DejaVu Sans Mono\', Menlo, Consolas, monospace" font-size="{FONT_SIZE}" '
        f'xml:space="preserve">',
    ]
    for y, row in enumerate(screen):
        top = PAD + y * CELL_H
        baseline = top + CELL_H * 0.78
        x = 0
        while x < cols:  # runs of one style
            ch, style = row[x]
            end = x + 1
            while end < cols and row[end][1].key() == style.key():
                end += 1
            fg, bg = style.fg or FG, style.bg
            if style.reverse:
                fg, bg = bg or BG, fg
            if bg:
                out.append(f'<rect x="{PAD + x * CELL_W:.1f}" y="{top}" width="{(end - x) * CELL_W:.1f}" '
                           f'height="{CELL_H}" fill="{bg}"/>')
            # Text in pieces between blanks, each placed at its own column, so
            # a font a little wider or narrower than the cell never drifts.
            col = x
            while col < end:
                if row[col][0] in (" ", ""):
                    col += 1
                    continue
                stop = col
                while stop < end and row[stop][0] not in (" ",):
                    stop += 1
                text = "".join(c for c, _ in row[col:stop])
                attrs = [f'x="{PAD + col * CELL_W:.1f}"', f'y="{baseline:.1f}"', f'fill="{fg}"',
                         f'textLength="{(stop - col) * CELL_W:.1f}"', 'lengthAdjust="spacingAndGlyphs"']
                if style.bold:
                    attrs.append('font-weight="bold"')
                if style.dim:
                    attrs.append('opacity="0.6"')
                if style.italic:
                    attrs.append('font-style="italic"')
                if style.underline:
                    attrs.append('text-decoration="underline"')
                out.append(f"<text {' '.join(attrs)}>{escape(text)}</text>")
                col = stop
            x = end
    out.append("</g></svg>")
    return "\n".join(out) + "\n"


# Running in tmux ------------------------------------------------------------

class Tmux:
    def __init__(self, cols: int, rows: int, env: dict[str, str], cwd: Path, command: str):
        self.base = ["tmux", "-L", f"kx-shots-{os.getpid()}", "-f", "/dev/null"]
        self.cols, self.rows = cols, rows
        # Set on the command itself: the server's own environment would win
        # over new-session -e for PATH.
        assign = " ".join(f"{k}={shlex.quote(v)}" for k, v in env.items())
        subprocess.run(self.base + ["new-session", "-d", "-x", str(cols), "-y", str(rows),
                                    "-c", str(cwd), f"export {assign}; {command}; sleep 600"], check=True)
        subprocess.run(self.base + ["set-option", "-g", "status", "off"], check=True)

    def capture(self, colours: bool = False) -> str:
        args = ["capture-pane", "-p", "-t", "0"] + (["-e"] if colours else [])
        return subprocess.run(self.base + args, check=True, capture_output=True, text=True).stdout

    def wait_for(self, text: str, timeout: float = 20) -> None:
        deadline = time.monotonic() + timeout
        while text not in self.capture():
            if time.monotonic() > deadline:
                raise RuntimeError(f"{text!r} never appeared:\n{self.capture()}")
            time.sleep(0.1)

    def keys(self, *keys: str) -> None:
        subprocess.run(self.base + ["send-keys", "-t", "0", *keys], check=True)

    def close(self) -> None:
        subprocess.run(self.base + ["kill-server"], capture_output=True)


# Scenes ---------------------------------------------------------------------

def fake(bin_dir: Path, name: str, body: str) -> None:
    path = bin_dir / name
    path.write_text("#!/bin/bash\n" + body)
    path.chmod(0o755)


FAKE_KUBECTL = r'''
case "$1" in
  get) printf '%s\n' "shop   api-7d9f8-xk2p4" "shop   web-5c6b9-q8rtz" "shop   worker-77fd-h2k9m" \
         "shop   api-7d9f8-m3n7d" "infra  web-proxy-1" ;;
  describe)
    sleep 0.$((RANDOM % 6 + 2))
    case "$3" in
      api-*) printf 'Name: %s\nContainers:\n  api:\n    Image:  registry.example/shop/api:2.14.1\n' "$3" ;;
      web-proxy-*) printf 'Containers:\n  envoy:\n    Image:  envoyproxy/envoy:v1.30.1\n' ;;
      web-*) printf 'Containers:\n  web:\n    Image:  registry.example/shop/web:2.14.0\n  metrics:\n    Image:  prom/statsd-exporter:v0.26.0\n' ;;
    esac ;;
  logs)
    pod="$4"; n=0
    while :; do
      n=$((n + 1)); t=$(date +%H:%M:%S)
      case $((n % 7)) in
        3) echo "$t WARNING slow response from payments ($((RANDOM % 900 + 300)) ms) pod=$pod" ;;
        5) echo "$t INFO GET /api/orders/$((RANDOM % 9000 + 1000)) 200 $((RANDOM % 40 + 3))ms" ;;
        6) [ "${pod%%-*}" = worker ] && echo "$t ERROR job $((RANDOM % 500)) failed: timeout" || echo "$t INFO healthcheck ok" ;;
        *) echo "$t INFO GET /api/cart 200 $((RANDOM % 30 + 2))ms" ;;
      esac
      sleep 0.3
    done ;;
esac
'''

FAKE_UV = r'''
case "$1 $2" in
  "pip list") printf '%s\n' "Package            Version" "------------------ -------" \
      "pydantic           2.7.1" "pydantic-core      2.18.2" "pytest             8.2.0" "pytest-cov         5.0.0" \
      "python-dotenv      1.0.1" "pyyaml             6.0.1" "requests           2.31.0" "rich               13.7.1" ;;
  "pip show") printf 'Name: %s\nVersion: 2.7.1\n' "$3" ;;
  "sync "*|"sync")
    echo "Using CPython 3.13.0" >&2; sleep 0.4
    echo "Resolved 42 packages in 1.21s" >&2; sleep 0.6
    echo "Prepared 42 packages in 2.10s" >&2; sleep 0.3
    echo "Installed 42 packages in 38ms" >&2
    for p in anyio==4.3.0 certifi==2024.2.2 httpx==0.27.0 pydantic==2.7.1 requests==2.31.0 rich==13.7.1; do
      echo " + $p" >&2
    done ;;
  *) : ;;
esac
'''

WATCH_SCRIPT = r'''n=$(cat n 2>/dev/null || echo 0); n=$((n + 1)); echo $n > n
printf '%-14s %8s %8s %8s\n' NAME READY RESTARTS CPU
printf '%-14s %8s %8s %8s\n' api-7d9f8 1/1 0 "$((120 + n * 7))m"
printf '%-14s %8s %8s %8s\n' web-5c6b9 1/1 0 "85m"
printf '%-14s %8s %8s %8s\n' worker-77fd "$([ $n -ge 2 ] && echo 0/1 || echo 1/1)" "$((n / 2))" "$((300 + n * 41))m"
printf '%-14s %8s %8s %8s\n' web-proxy-1 1/1 0 "12m"
'''


class Scene(NamedTuple):
    args: str                 # after "kestrix"
    cols: int
    rows: int
    ready: str                # on screen once the picture can be taken
    settle: float             # seconds to wait after that
    uv_project: bool = False  # run in a uv project
    keys: tuple[str, ...] = ()


SCENES = {
    "tracker": Scene("kube track api web worker", 120, 40, "api-7d9f8-xk2p4", 4),
    "watch": Scene("watch -n 2 -- bash pods.sh", 80, 10, "0/1", 0.4),  # 0/1 comes with the second run
    "picker": Scene("update pyd", 80, 8, "pydantic-core", 0.5, uv_project=True, keys=("Down",)),
    "kmg": Scene("kube kmg api web", 90, 11, "envoyproxy/envoy", 2),
    "setup": Scene("setup", 80, 13, "rich==13.7.1", 1, uv_project=True),
}


def shoot(scene: Scene, kestrix: str) -> list[list[tuple[str, Style]]]:
    with tempfile.TemporaryDirectory(prefix="kx-shots-") as tmp:
        tmp = Path(tmp)
        bin_dir, work = tmp / "bin", tmp / "work"
        bin_dir.mkdir()
        work.mkdir()
        fake(bin_dir, "kubectl", FAKE_KUBECTL)
        fake(bin_dir, "uv", FAKE_UV)
        (work / "pods.sh").write_text(WATCH_SCRIPT)
        if scene.uv_project:
            (work / "uv.lock").write_text("")
        env = {"PATH": f"{bin_dir}:/usr/bin:/bin", "TERM": "xterm-256color", "HOME": str(tmp), "LANG": "C.UTF-8"}
        t = Tmux(scene.cols, scene.rows, env, work, f"{shlex.quote(kestrix)} {scene.args}")
        try:
            t.wait_for(scene.ready, timeout=30)
            if scene.keys:
                t.keys(*scene.keys)
            time.sleep(scene.settle)
            return parse_screen(t.capture(colours=True), t.cols, t.rows)
        finally:
            t.close()


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kestrix", default=shutil.which("kestrix"), help="the kestrix to run")
    parser.add_argument("--out", default=str(Path(__file__).resolve().parent), help="folder for the SVG files")
    parser.add_argument("scenes", nargs="*", default=list(SCENES), help=", ".join(SCENES))
    args = parser.parse_args()
    for name in args.scenes:
        if name not in SCENES:
            parser.error(f"no scene {name!r}")
    if not args.kestrix:
        sys.exit("no kestrix on PATH: install it or give --kestrix")
    out = Path(args.out)
    for name in args.scenes:
        scene = SCENES[name]
        path = out / f"{name}.svg"
        path.write_text(render_svg(shoot(scene, args.kestrix), f"kestrix {scene.args}"), encoding="utf-8")
        print(f"wrote {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
