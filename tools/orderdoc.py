#!/usr/bin/env python3
"""Check the running registry against the order lists, and make
docs/orders.md, the reference of every order a script can call, from them.

Each library's orders are listed once, in FOLDER/LIBRARY.orders (name,
inputs, result, body, remark, meaning); the build makes the registration
tables from the same lists.

    tools/orderdoc.py --qnrun build/host/qnrun           write docs/orders.md
    tools/orderdoc.py --qnrun build/host/qnrun --check   fail (status 1) when
        `qnrun --orders` does not print, byte for byte, the lists' orders and
        remarks (GBK) library by library, when an order has no meaning, or
        when docs/orders.md is not what the lists make
"""
import argparse
import glob
import os
import subprocess
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
REFERENCE = os.path.join(ROOT, "docs", "orders.md")
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ordergen import ListError, read_orders  # noqa: E402

HEADER = """# Orders

Every order a script can call, library by library in registration order
(the order `qnrun --orders` lists them in), with its usage remark as the
registry holds it and what it does. Optional inputs are in square brackets;
the first name before `=` is the result. The remarks are the system's own
Chinese texts. docs/midcode.md explains the language around them: variables
and their types, jumps, waiting, errors, processes and script functions.

This file is made by `tools/orderdoc.py` from the order lists
(`FOLDER/LIBRARY.orders`); a test fails when the registry, the lists and
this file disagree.
"""


def registry(qnrun):
    """[(library, order, remark bytes)] in registration order, as printed."""
    out = subprocess.run([qnrun, "--orders", "--raw-text"], check=False, capture_output=True)
    if out.returncode != 0:
        # A qnrun that does not know --raw-text prints the raw bytes by default.
        out = subprocess.run([qnrun, "--orders"], check=True, capture_output=True)
    rows = []
    for line in out.stdout.split(b"\n"):
        if line:
            fields = line.split(b"\t")
            rows.append((fields[0].decode("ascii"), fields[1].decode("ascii"), b"\t".join(fields[2:])))
    return rows


def lists():
    """{library: [Order]} of every list in the source tree."""
    found = {}
    for path in sorted(glob.glob(os.path.join(ROOT, "*", "*.orders"))):
        found[os.path.splitext(os.path.basename(path))[0]] = read_orders(path)
    return found


def cell(text):
    return text.replace("|", "\\|")


def reference(libraries, listed):
    parts = [HEADER]
    for lib in libraries:
        parts.append("\n## %s\n\n| order | usage | meaning |\n|---|---|---|\n" % lib)
        for o in listed[lib]:
            usage = "`%s`" % cell(o.remark) if o.remark else ""
            parts.append("| `%s` | %s | %s |\n" % (cell(o.name), usage, cell(o.meaning)))
    return "".join(parts)


def compare(rows, listed):
    problems, libraries = [], []
    by_library = {}
    for lib, order, remark in rows:
        if lib not in by_library:
            libraries.append(lib)
            by_library[lib] = []
        by_library[lib].append((order, remark))
    for lib in libraries:
        if lib not in listed:
            problems.append("%s is registered but has no list FOLDER/%s.orders" % (lib, lib))
            continue
        want = [(o.name, o.remark.encode("gbk")) for o in listed[lib]]
        if by_library[lib] != want:
            problems.append("%s: the registry's orders and remarks are not its list's" % lib)
            for i, (got, wanted) in enumerate(zip(by_library[lib], want)):
                if got != wanted:
                    problems.append("  first difference at order %d: registered %r, listed %r" % (i + 1, got, wanted))
                    break
            else:
                problems.append("  registered %d orders, listed %d" % (len(by_library[lib]), len(want)))
        for o in listed[lib]:
            if not o.meaning.strip():
                problems.append("%s %s has no meaning in its list" % (lib, o.name))
    for lib in listed:
        if lib not in by_library:
            problems.append("the list of %s names no registered library" % lib)
    return libraries, problems


def main(argv):
    parser = argparse.ArgumentParser(prog="orderdoc", description=__doc__.split("\n\n")[0])
    parser.add_argument("--qnrun", required=True, help="the qnrun whose registry is checked")
    parser.add_argument("--check", action="store_true", help="check instead of writing")
    args = parser.parse_args(argv)
    try:
        listed = lists()
    except ListError as e:
        print(e, file=sys.stderr)
        return 1
    libraries, problems = compare(registry(args.qnrun), listed)
    text = reference([lib for lib in libraries if lib in listed], listed)
    if args.check:
        try:
            with open(REFERENCE, encoding="utf-8") as f:
                current = f.read()
        except OSError:
            current = None
        if current != text:
            problems.append("docs/orders.md is not what the lists make: run tools/orderdoc.py")
    else:
        with open(REFERENCE, "w", encoding="utf-8") as f:
            f.write(text)
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
