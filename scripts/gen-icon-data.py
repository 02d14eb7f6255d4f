#!/usr/bin/env python3
"""Writes ui-kit/src/generated/icons.txt, the toolkit's built-in icon table, from the
Tabler Icons 3.48.0 npm package (MIT). Data generation only: the output is committed.

Usage: scripts/gen-icon-data.py TABLER_PACKAGE_DIR > ui-kit/src/generated/icons.txt
(TABLER_PACKAGE_DIR is the unpacked `npm pack @tabler/icons@3.48.0`.)
Line format: id <TAB> fill <TAB> path, one line per element, in drawing order.

scripts/gen-icon-data.py --header > ui-kit/include/lumet/ui/icon_ids.hpp writes the ids' names
(no package needed); --check-header FILE exits 1 when FILE differs from what --header writes.
"""
import re
import sys

TABLER = [
    "adjustments", "alert-circle", "alert-triangle", "app-window", "apple", "arrow-back-up",
    "arrow-down", "arrow-left", "arrow-right", "arrow-up", "arrows-left-right", "bell", "binary",
    "category", "check", "chevron-down", "chevron-right", "chevron-up", "circle-check", "circle-x",
    "clipboard", "clock", "copy", "cpu", "cut", "device-audio-tape", "device-floppy", "eraser", "eye",
    "eye-off", "file", "file-code", "file-export", "file-text", "file-unknown", "file-upload",
    "file-zip", "filter", "folder", "folder-open", "folder-plus", "hand-click", None, "info-circle",
    "layout-bottombar-collapse", "layout-sidebar-right-collapse", "layout-sidebar-right-expand",
    "lock", "lock-open", None, "pencil", "photo", None, "player-eject", "player-pause",
    "player-play", "player-record", "player-stop", "plus", "power", None, None, None, None,
    "refresh", "rotate-clockwise", "replace", "reload", "select-all", "send", "settings",
    "sparkles", "square", "square-minus", "trash", "unlink", "upload", "volume", "volume-off", "x",
]

# Names of the ids that are not Tabler drawings (the None entries above).
CUSTOM_NAMES = {
    42: "floppy-accent", 49: "pause-bars", 52: "play-accent",
    60: "printer-frame-0", 61: "printer-frame-1", 62: "printer-frame-2", 63: "printer-frame-3",
}

# IconPark drawings (48-unit originals scaled to 24); the formerly blue parts are accent-filled.
ICONPARK = {
    42: [("", "M3 4.5C3 3.67157 3.67157 3 4.5 3H17.1407L21 6.60325V19.5C21 20.3284 20.3284 21 19.5 21H4.5C3.67157 21 3 20.3284 3 19.5V4.5Z"),
         ("accent", "M12.00415 3L12 6.6923C12 6.86225 11.77615 7 11.5 7H7.5C7.22385 7 7 6.86225 7 6.6923L7 3H12.00415Z"),
         ("", "M4.5 3H17.1407"),
         ("", "M7 13H17"),
         ("", "M7 17H12.00415")],
    49: [("", "M8 6V18"), ("", "M16 6V18")],
    52: [("accent", "M5 12V3L12.79425 7.5L20.58845 12L12.79425 16.5L5 21V12Z")],
}

# The printer frames differ only in how far the sheet has come out (4, 2, 4, 6 units).
PRINTER_BODY = ["M17 17h2a2 2 0 0 0 2 -2v-4a2 2 0 0 0 -2 -2h-14a2 2 0 0 0 -2 2v4a2 2 0 0 0 2 2h2",
                "M17 9v-4a2 2 0 0 0 -2 -2h-6a2 2 0 0 0 -2 2v4"]
PRINTER_SHEET = {60: 4, 61: 2, 62: 4, 63: 6}


def tabler_elements(root, name):
    svg = open(f"{root}/icons/outline/{name}.svg", encoding="utf-8").read()
    out = []
    for tag in re.findall(r"<(path|circle|rect|line|polyline|polygon|ellipse)\b([^>]*)/>", svg):
        kind, attrs = tag
        a = dict(re.findall(r'([\w-]+)="([^"]*)"', attrs))
        if a.get("stroke") == "none":
            continue  # the invisible 24 x 24 bounding box
        if kind != "path":
            raise SystemExit(f"{name}: element <{kind}> is not a path")
        fill = "currentColor" if a.get("fill") == "currentColor" else ""
        out.append((fill, a["d"]))
    return out


def icon_name(icon_id):
    name = CUSTOM_NAMES.get(icon_id) or TABLER[icon_id]
    return "k" + "".join(part[:1].upper() + part[1:] for part in name.split("-"))


def header():
    out = ["#pragma once",
           "// The built-in icons' ids by name (the index in the icon table); written by",
           "// scripts/gen-icon-data.py --header.",
           "#include <cstdint>",
           "",
           "namespace lumet::ui::icon {",
           ""]
    for icon_id in range(len(TABLER)):
        out.append(f"inline constexpr std::uint16_t {icon_name(icon_id)} = {icon_id};")
    out += ["", "}  // namespace lumet::ui::icon", ""]
    return "\n".join(out)


def main():
    if sys.argv[1:2] == ["--header"]:
        sys.stdout.write(header())
        return
    if sys.argv[1:2] == ["--check-header"]:
        with open(sys.argv[2], encoding="utf-8") as f:
            if f.read() != header():
                raise SystemExit(f"{sys.argv[2]} is not what --header writes")
        return
    root = sys.argv[1]
    lines = []
    for icon_id in range(80):
        if icon_id in ICONPARK:
            elements = ICONPARK[icon_id]
        elif icon_id in PRINTER_SHEET:
            n = PRINTER_SHEET[icon_id] - 2
            elements = [("", p) for p in PRINTER_BODY]
            elements.append(("", f"M7 13v{n}a2 2 0 0 0 2 2h6a2 2 0 0 0 2 -2v-{n}z"))
        else:
            elements = tabler_elements(root, TABLER[icon_id])
        for fill, d in elements:
            lines.append(f"{icon_id}\t{fill}\t{d}")
    print("# Built-in icons: id, fill (currentColor, accent or empty), SVG path data in a 24-unit box.")
    print("# Tabler Icons 3.48.0 (MIT) and IconPark (Apache-2.0); written by scripts/gen-icon-data.py.")
    print("\n".join(lines))


main()
