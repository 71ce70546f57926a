#!/usr/bin/env python3
"""Fails when a source file includes a header of a folder above its own.

The layers file has one line per folder, "folder: folders it links", as the
build declares them; a folder may include its own headers and those of every
folder it reaches through these lines.
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^/"]+)/')


def read_layers(path):
    below = {}
    for line in Path(path).read_text().splitlines():
        if ':' not in line:
            continue
        name, deps = line.split(':', 1)
        below[name.strip()] = deps.split()
    return below


def reachable(below, name):
    seen, todo = set(), list(below.get(name, []))
    while todo:
        dep = todo.pop()
        if dep not in seen:
            seen.add(dep)
            todo.extend(below.get(dep, []))
    return seen


def main():
    if len(sys.argv) < 3:
        print("usage: check_layers.py LAYERS_FILE SOURCE_DIR [EXTRA_FOLDER:DEPS ...]", file=sys.stderr)
        return 2
    below = read_layers(sys.argv[1])
    root = Path(sys.argv[2])
    for extra in sys.argv[3:]:
        name, deps = extra.split(':', 1)
        below[name] = deps.split(',') if deps else []
    faults = []
    for folder in below:
        allowed = reachable(below, folder) | {folder}
        for path in sorted((root / folder).rglob('*')):
            if path.suffix not in ('.h', '.cpp'):
                continue
            for number, line in enumerate(path.read_text(errors='replace').splitlines(), 1):
                match = INCLUDE.match(line)
                if match and match.group(1) in below and match.group(1) not in allowed:
                    faults.append(f"{path.relative_to(root)}:{number}: {folder}/ may not include "
                                  f"{match.group(1)}/ (it is not below {folder}/)")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) run upward; see docs/architecture.md", file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
