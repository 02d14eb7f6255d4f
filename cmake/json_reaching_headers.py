#!/usr/bin/env python3
"""Prints, of the headers given, those that include <nlohmann/json.hpp> themselves or through the
project's headers they include (one path a line, as given).

    json_reaching_headers.py SOURCE_ROOT HEADER...

A quoted include is looked up where the build's include paths would find it: under core/, a
shell layer's include/ folder, the toolkit's include/, the including header's shell layer and its
own folder. One that is found nowhere (a generated header) counts as not reaching the library.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.MULTILINE)
TARGET = "nlohmann/json.hpp"


def main():
    root = os.path.abspath(sys.argv[1])
    memo = {}

    def candidates(name, including):
        yield os.path.join(root, "core", name)
        parts = name.split("/")
        if len(parts) > 3 and parts[0] == "velbra" and parts[1] == "shell":
            yield os.path.join(root, "shell", parts[2], "include", name)
        if parts[0] == "lumet":
            yield os.path.join(root, "ui-kit", "include", name)
        relative = os.path.relpath(including, root).split(os.sep)
        if len(relative) > 2 and relative[0] == "shell":
            yield os.path.join(root, "shell", relative[1], name)
        yield os.path.join(os.path.dirname(including), name)

    def reaches(path):
        if path in memo:
            return memo[path]
        memo[path] = False  # an include cycle ends here
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            return False
        found = False
        for kind, name in INCLUDE.findall(text):
            if kind == "<":
                if name == TARGET:
                    found = True
                    break
                continue
            for candidate in candidates(name, path):
                if os.path.isfile(candidate):
                    if reaches(os.path.normpath(candidate)):
                        found = True
                    break
            if found:
                break
        memo[path] = found
        return found

    for header in sys.argv[2:]:
        if reaches(os.path.normpath(os.path.abspath(header))):
            print(header)


if __name__ == "__main__":
    main()
