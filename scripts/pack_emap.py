#!/usr/bin/env python3
"""Packs one plug-in source folder into a .emap package (a zip of manifest.json, main.js and
icon.png). The entries carry a fixed time stamp and plain file attributes so that the same
sources always give the same bytes. They are stored, not deflated: the program reads every
built-in package at each start, and the resource archive that carries them compresses them.

A package's script stands alone (the engine loads no other module), so code that several
built-in boards share lives once in resources/plugin-lib/ and a main.js line
"// include: NAME.js" is replaced by that file when packing."""
import pathlib
import re
import sys
import zipfile

ENTRIES = ("manifest.json", "main.js", "icon.png")
INCLUDE = re.compile(r"^// include: ([a-z0-9-]+\.js)$", re.MULTILINE)


def script_text(path: pathlib.Path) -> bytes:
    library = path.parent.parent.parent / "plugin-lib"

    def inline(match: re.Match) -> str:
        shared = library / match.group(1)
        if not shared.is_file():
            raise SystemExit(f"{path}: no shared script {shared}")
        return shared.read_text(encoding="utf-8").rstrip("\n")

    return INCLUDE.sub(inline, path.read_text(encoding="utf-8")).encode("utf-8")


def main() -> int:
    if len(sys.argv) != 3:
        print("usage: pack_emap.py <plug-in folder> <output .emap>", file=sys.stderr)
        return 2
    source = pathlib.Path(sys.argv[1])
    target = pathlib.Path(sys.argv[2])
    if not (source / "manifest.json").is_file():
        print(f"{source}: no manifest.json", file=sys.stderr)
        return 1
    target.parent.mkdir(parents=True, exist_ok=True)
    partial = target.with_suffix(".emap.tmp")
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_STORED) as archive:
        for name in ENTRIES:
            path = source / name
            if not path.is_file():
                continue
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_STORED
            info.external_attr = 0o100644 << 16
            data = script_text(path) if name == "main.js" else path.read_bytes()
            archive.writestr(info, data)
    partial.replace(target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
