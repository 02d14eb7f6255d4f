#!/usr/bin/env python3
"""Packs the resource archive built into the program.

Usage: pack-resources.py OUTPUT_ZIP HELP_DIR SKILL_DIR NOTICES_TXT [PLUGIN.emap ...]

The archive's top level holds help/ (the help site), plugins/ (the built-in .emap packages),
skills/velbra-emulator.zip (the agent skill package, packed here) and THIRD_PARTY_NOTICES.txt.
Every zip is written from a sorted list of files with one fixed time and mode and no extra
fields, so the same inputs give the same bytes.
"""
import io
import os
import sys
import zipfile

FIXED_TIME = (1980, 1, 1, 0, 0, 0)


def add(archive, name, data):
    info = zipfile.ZipInfo(name, FIXED_TIME)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o644 << 16
    info.create_system = 3  # Unix, so the mode bits above are read as such
    archive.writestr(info, data)


def folder_entries(root, prefix):
    entries = []
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root).replace(os.sep, "/")
            with open(path, "rb") as f:
                entries.append((prefix + relative, f.read()))
    if not entries:
        sys.exit(f"pack-resources: nothing to pack in {root}")
    return entries


def zip_bytes(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, data in sorted(entries):
            add(archive, name, data)
    return buffer.getvalue()


def main():
    if len(sys.argv) < 5:
        sys.exit("usage: pack-resources.py OUTPUT_ZIP HELP_DIR SKILL_DIR NOTICES_TXT [PLUGIN.emap ...]")
    output, help_dir, skill_dir, notices = sys.argv[1:5]
    entries = folder_entries(help_dir, "help/")
    for package in sys.argv[5:]:
        with open(package, "rb") as f:
            entries.append(("plugins/" + os.path.basename(package), f.read()))
    entries.append(("skills/velbra-emulator.zip", zip_bytes(folder_entries(skill_dir, ""))))
    with open(notices, "rb") as f:
        entries.append(("THIRD_PARTY_NOTICES.txt", f.read()))
    names = [name for name, _ in entries]
    if len(names) != len(set(names)):
        sys.exit("pack-resources: two entries share a name")
    data = zip_bytes(entries)
    tmp = output + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, output)


if __name__ == "__main__":
    main()
