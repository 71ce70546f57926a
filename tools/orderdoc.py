#!/usr/bin/env python3
"""Make docs/orders.md, the reference of every order a script can call, from
the running registry (`qnrun --orders`) and the kept table of English
meanings (docs/order-meanings.txt).

    tools/orderdoc.py --qnrun build/host/qnrun           write docs/orders.md
    tools/orderdoc.py --qnrun build/host/qnrun --check   fail (status 1) when
        an order has no meaning, a meaning names no order, or docs/orders.md
        is not what the registry and the meanings make
"""
import argparse
import os
import subprocess
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
MEANINGS = os.path.join(ROOT, "docs", "order-meanings.txt")
REFERENCE = os.path.join(ROOT, "docs", "orders.md")

HEADER = """# Orders

Every order a script can call, library by library in registration order
(the order `qnrun --orders` lists them in), with its usage remark as the
registry holds it and what it does. Optional inputs are in square brackets;
the first name before `=` is the result. The remarks are the system's own
Chinese texts. docs/midcode.md explains the language around them: variables
and their types, jumps, waiting, errors, processes and script functions.

This file is made by `tools/orderdoc.py` from the registry and
docs/order-meanings.txt; a test fails when the two disagree.
"""


def registry(qnrun):
    """[(library, order, remark)] in registration order."""
    out = subprocess.run([qnrun, "--orders", "--utf8"], check=True, capture_output=True).stdout
    rows = []
    for line in out.decode("utf-8", errors="replace").splitlines():
        fields = line.split("\t")
        if len(fields) == 3:
            rows.append(tuple(fields))
    return rows


def meanings():
    """{(library, order): (meaning, line)}, and the problems of the file itself."""
    table, problems = {}, []
    with open(MEANINGS, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 3 or not fields[2].strip():
                problems.append("docs/order-meanings.txt:%d: not LIBRARY<TAB>ORDER<TAB>MEANING" % number)
                continue
            key = (fields[0], fields[1])
            if key in table:
                problems.append("docs/order-meanings.txt:%d: %s %s has a meaning already (line %d)"
                                % (number, key[0], key[1], table[key][1]))
                continue
            table[key] = (fields[2], number)
    return table, problems


def cell(text):
    return text.replace("|", "\\|")


def reference(rows, table):
    parts = [HEADER]
    library = None
    for lib, order, remark in rows:
        if lib != library:
            library = lib
            parts.append("\n## %s\n\n| order | usage | meaning |\n|---|---|---|\n" % lib)
        usage = "`%s`" % cell(remark) if remark else ""
        meaning = table.get((lib, order), ("",))[0]
        parts.append("| `%s` | %s | %s |\n" % (cell(order), usage, cell(meaning)))
    return "".join(parts)


def main(argv):
    parser = argparse.ArgumentParser(prog="orderdoc", description=__doc__.split("\n\n")[0])
    parser.add_argument("--qnrun", required=True, help="the qnrun whose registry is listed")
    parser.add_argument("--check", action="store_true", help="check instead of writing")
    args = parser.parse_args(argv)
    rows = registry(args.qnrun)
    table, problems = meanings()
    registered = {(lib, order) for lib, order, _ in rows}
    for lib, order, _ in rows:
        if (lib, order) not in table:
            problems.append("%s %s has no meaning in docs/order-meanings.txt" % (lib, order))
    for key, (_, number) in sorted(table.items(), key=lambda item: item[1][1]):
        if key not in registered:
            problems.append("docs/order-meanings.txt:%d: %s %s is not a registered order" % (number, key[0], key[1]))
    text = reference(rows, table)
    if args.check:
        try:
            with open(REFERENCE, encoding="utf-8") as f:
                current = f.read()
        except OSError:
            current = None
        if current != text:
            problems.append("docs/orders.md is not what the registry and the meanings make: run tools/orderdoc.py")
        for p in problems:
            print(p, file=sys.stderr)
        return 1 if problems else 0
    for p in problems:
        print(p, file=sys.stderr)
    with open(REFERENCE, "w", encoding="utf-8") as f:
        f.write(text)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
