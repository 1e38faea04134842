#!/usr/bin/env python3
"""Fails on an include that goes up a layer or sideways.

    check_layers.py [--root DIR]

Every project include ("folder/file.h") in a folder's sources must name the folder itself or a
folder it may use (the README's Architecture section draws the same picture). Unit tests beside
the code may in addition use testing/; fuzz targets and benchmarks have folders of their own. Platform headers of the
terminal library are allowed only in the terminal backend. Prints one line per violation
(file:line: what, why) and exits 1 when there is any.
"""
import argparse
import os
import re
import sys

# folder -> the folders it may include directly (its own always).
MAY_USE = {
    "base": [],
    "fs": ["base"],
    "text": [],
    "tables": ["base", "fs", "text"],
    "log": ["fs"],
    "console": ["base", "fs", "text"],
    "settings": ["console", "tables"],
    "lang": ["console", "fs"],
    "app": ["settings", "lang", "log", "console", "tables", "fs", "text", "base"],
    "tools": ["settings", "lang", "log", "console", "tables", "fs", "text", "base"],
    "testing": ["app", "settings", "lang", "log", "console", "tables", "fs", "text", "base"],
    "tests": None,  # anything
    "bench": None,
    "fuzz": None,
}

# Headers of the terminal library: only the backend that draws with it.
CURSES_HEADERS = re.compile(r"#\s*include\s*<(n?curses(w)?/)?(n?curses|term|ncursesw?)\.h>")
CURSES_FILES = {"console/curses_terminal.cpp", "console/terminal_check.cpp"}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z_]+)/[^"]+"')
TEST_SOURCE = re.compile(r"_test\.cpp$")


def closure(folder):
    """The folders a folder may use, directly or through the ones it uses."""
    seen, todo = set(), list(MAY_USE[folder] or [])
    while todo:
        f = todo.pop()
        if f not in seen:
            seen.add(f)
            todo.extend(MAY_USE[f] or [])
    return seen


def check(root):
    problems = []
    for folder, allowed in MAY_USE.items():
        top = os.path.join(root, folder)
        if not os.path.isdir(top) or allowed is None:
            continue
        reach = closure(folder) | {folder}
        for dirpath, _, names in os.walk(top):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                ok = reach | ({"testing"} if TEST_SOURCE.search(name) else set())
                with open(path, encoding="utf-8", errors="replace") as f:
                    for no, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and m.group(1) in MAY_USE and m.group(1) not in ok:
                            problems.append(f"{rel}:{no}: includes {m.group(1)}/, which {folder}/ "
                                            f"may not use (it may use: "
                                            f"{', '.join(sorted(reach - {folder})) or 'nothing'})")
                        if CURSES_HEADERS.search(line) and rel not in CURSES_FILES:
                            problems.append(f"{rel}:{no}: includes a terminal-library header "
                                            f"outside the terminal backend")
    return problems


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    args = ap.parse_args()
    problems = check(os.path.abspath(args.root))
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) against the layers")
        return 1
    print("layers: every include goes down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
