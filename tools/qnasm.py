#!/usr/bin/env python3
"""qnasm: assemble readable listings into mid code (the XML the core loads).

A listing has one statement a line:

    v NAME [n|s] [TEXT]    declare a variable: n a number (TEXT a number),
                           s a string (TEXT in double quotes, kept exactly as
                           written), neither an untyped variable
    o ORDER RESULT [INPUTS...] [@LABEL]
                           an order; @LABEL makes LABEL a number variable
                           holding this order's index, for jumps
    # comment              blank lines are skipped too

In an order, an input may be written as a constant instead of a variable: a
number (1, -2.5) or a text in double quotes ("hello world"; it ends at the
first quote that a blank or the end of the line follows). Each distinct
constant becomes one variable. "\\s" in a name stands for a space (the unary
operators " +" and " -").

Checked: the form of every line, the types and their texts, that every name
an order uses is declared (or a label or constant), that no constant is an
order's result, and, against the order registry, that every order is
registered or names a variable (a script-function handle) and is given at
least the inputs it needs. The registry is, in this order: --registry (the
table the build makes), --orders (a saved `qnrun --orders` listing),
--qnrun or $QNRUN (asked for its --orders), the order lists of the source
tree qnasm belongs to, or qnasm-orders.tsv beside it; --no-check skips it.
Errors are "FILE:LINE: message", every one of a listing; a listing with
errors leaves no mid code (an older file of it is removed), and the exit
status is 1 (2 for a bad command line).

The listing is UTF-8; the output is GBK, the system's character set. Beside
each mid-code file OUT goes its source map OUT.map (docs/formats.md), from
which qnrun names the listing line of a failing order.

    qnasm LISTING.qasm OUT.qns.xml    one listing
    qnasm SRC_DIR OUT_DIR             every SRC_DIR/P.qasm to OUT_DIR/P.qns.xml
    qnasm GAME_DIR                    the same from GAME_DIR/src into GAME_DIR
    qnasm --watch SRC ...             assemble, then again each listing saved
"""
import argparse
import difflib
import glob
import json
import os
import re
import subprocess
import sys
import time
from xml.sax.saxutils import escape, quoteattr

NUMBER = re.compile(r"[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$")
USAGE_V = "v NAME [n|s] [TEXT]"
USAGE_O = "o ORDER RESULT [INPUTS...] [@LABEL]"


class Problems:
    """The errors of one listing, each with its line."""

    def __init__(self, path):
        self.path = path
        self.lines = []

    def add(self, number, message):
        self.lines.append("%s:%d: %s" % (self.path, number, message))


def unspace(word):
    return word.replace("\\s", " ")


def is_text(word):
    return len(word) >= 2 and word[0] == '"' and word[-1] == '"'


def split_words(line):
    """The words of an order line; a quoted text is one word, blanks and all."""
    words, i, n = [], 0, len(line)
    while i < n:
        if line[i].isspace():
            i += 1
            continue
        if line[i] == '"':
            end = i + 1
            while True:
                end = line.find('"', end)
                if end < 0:
                    raise ValueError("the text %s has no closing quote" % line[i:])
                if end + 1 == n or line[end + 1].isspace():
                    break
                end += 1
            words.append(line[i:end + 1])
            i = end + 1
        else:
            end = i
            while end < n and not line[end].isspace():
                end += 1
            words.append(line[i:end])
            i = end
    return words


def suggest(name, known):
    lowered = {k.lower(): k for k in known}
    near = difflib.get_close_matches(name.lower(), list(lowered), n=3, cutoff=0.75)
    return [lowered[k] for k in near]


# The orders whose remark shows an optional input as a needed one, with what
# they really need.
REMARK_OPTIONAL = {"waitForRequestScript": 1, "joinRequestScript": 1, "dictIt": 0,
                   "arrSub": 1, "pArrSub": 1, "gArrSub": 1}


def remark_minimum(name, remark):
    """The inputs a remark's call shows as needed: those outside square
    brackets, up to a "..." (a list written as examples, `a,v1,v2,...`, needs
    only what comes before its first numbered item). None when the remark
    shows no call."""
    if name in REMARK_OPTIONAL:
        return REMARK_OPTIONAL[name]
    start = remark.find("(")
    if start < 0:
        return None
    body, depth, quoted, out = remark[start + 1:], 0, False, []
    for c in body:
        if quoted:
            quoted = c != '"'
            continue
        if c == '"':
            quoted = True
            if depth == 0:
                out.append("x")
        elif c == "[":
            depth += 1
        elif c == "]":
            depth = max(0, depth - 1)
        elif c == ")" and depth == 0:
            break
        elif c == "/" and depth == 0 and out and out[-1] == "/":
            out.pop()
            break
        elif depth == 0:
            out.append(c)
    items = [i.strip() for i in "".join(out).split(",")]
    variadic = any("..." in i for i in items)
    count = 0
    for item in items:
        if not item or "..." in item or (variadic and item[-1].isdigit()):
            break
        count += 1
    return count


def minimum_inputs(entry):
    """The fewest inputs an order takes: the registry's count where it has
    one, else what its remark shows."""
    if entry.get("inputs", "-").isdigit():
        return int(entry["inputs"])
    return remark_minimum(entry["name"], entry.get("remark", "")) or 0


def assemble(text, path="<listing>", orders=None):
    """(mid code, error lines, listing line of each order). orders: the
    registry, name -> entry, or None to skip that check."""
    problems = Problems(path)
    variables = {}  # name -> line declared
    declared = []  # XML of declared variables, in order
    labels = {}  # name -> (index, line)
    statements = []  # (line number, words) of orders
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.rstrip()
        stripped = line.lstrip()
        if not stripped or stripped.startswith("#"):
            continue
        keyword = stripped.split(None, 1)[0]
        if keyword == "v":
            m = re.match(r"v\s+(\S+)(?:\s+(\S+)(?:\s+(.*))?)?$", stripped)
            if not m:
                problems.add(number, "a variable needs a name: " + USAGE_V)
                continue
            name, kind, value = unspace(m.group(1)), m.group(2), m.group(3)
            if NUMBER.match(name) or name.startswith('"'):
                problems.add(number, "%s is a constant's form, not a variable name" % name)
                continue
            if name in variables:
                problems.add(number, "%s is declared twice (first on line %d)" % (name, variables[name]))
                continue
            variables[name] = number
            if kind is None:
                declared.append("<v n=%s/>" % quoteattr(name))
                continue
            if kind not in ("n", "s"):
                problems.add(number, "unknown type '%s': n (number) or s (string)" % kind)
                continue
            if value is None:
                declared.append("<v n=%s t=%s/>" % (quoteattr(name), quoteattr(kind)))
                continue
            if kind == "n" and not NUMBER.match(value):
                problems.add(number, "'%s' is not a number (the text of an n variable)" % value)
                continue
            if kind == "s" and not is_text(value):
                problems.add(number, "the text of an s variable is written in double quotes: %s" % value)
                continue
            # The text exactly as written after the type.
            declared.append("<v n=%s t=%s>%s</v>" % (quoteattr(name), quoteattr(kind), escape(value)))
        elif keyword == "o":
            try:
                words = split_words(stripped)[1:]
            except ValueError as e:
                problems.add(number, str(e))
                continue
            label = None
            if words and words[-1].startswith("@"):
                label = words.pop()[1:]
                if not label:
                    problems.add(number, "@ needs a label name")
                    continue
                if label in labels:
                    problems.add(number, "label %s is set twice (first on line %d)" % (label, labels[label][1]))
                    continue
                labels[label] = (len(statements), number)
            if any(w.startswith("@") for w in words):
                problems.add(number, "a label (@NAME) comes last on its line")
                continue
            if len(words) < 2:
                problems.add(number, "an order needs a name and a result: " + USAGE_O)
                continue
            statements.append((number, [unspace(w) if not is_text(w) else w for w in words]))
        else:
            problems.add(number, "unknown keyword '%s': a line is '%s', '%s' or a # comment" % (keyword, USAGE_V, USAGE_O))

    for name, (index, number) in labels.items():
        if name in variables:
            problems.add(number, "label %s is also a variable (line %d)" % (name, variables[name]))

    constants = {}  # constant word -> XML, in order of first use
    orders_xml = []
    for number, words in statements:
        order, result, inputs = words[0], words[1], words[2:]
        if orders is not None and order not in orders and order not in variables:
            near = suggest(order, orders)
            hint = "; did you mean %s?" % " or ".join(near) if near else ""
            problems.add(number, "unknown order %s%s" % (order, hint))
        elif orders is not None and order in orders and order not in variables:
            needed = minimum_inputs(orders[order])
            if len(inputs) < needed:
                remark = orders[order].get("remark", "").split("//")[0].strip()
                problems.add(number, "%s takes at least %d input%s, not %d%s" % (
                    order, needed, "" if needed == 1 else "s", len(inputs), " (%s)" % remark if remark else ""))
        if NUMBER.match(result) or is_text(result):
            problems.add(number, "the result of %s must be a variable, not the constant %s" % (order, result))
        elif result not in variables and result not in labels:
            problems.add(number, "%s is not declared (the result of %s)" % (result, order))
        for word in inputs:
            if NUMBER.match(word):
                constants.setdefault(word, '<v n=%s t="n">%s</v>' % (quoteattr(word), escape(word)))
            elif is_text(word):
                constants.setdefault(word, '<v n=%s t="s">%s</v>' % (quoteattr(word), escape(word)))
            elif word.startswith('"'):
                problems.add(number, "the text %s has no closing quote" % word)
            elif word not in variables and word not in labels:
                problems.add(number, "%s is not declared (an input of %s)" % (word, order))
        body = "".join("<i>%s</i>" % escape(w) for w in inputs)
        orders_xml.append("<o n=%s><o>%s</o>%s</o>" % (quoteattr(order), escape(result), body))

    label_xml = ['<v n=%s t="n">%d</v>' % (quoteattr(name), at) for name, (at, _) in labels.items()]
    body = "\n".join(label_xml + declared + list(constants.values()) + orders_xml)
    lines = [number for number, _ in statements]
    return '<?xml version="1.0" encoding="GBK"?>\n<s>\n%s\n</s>\n' % body, problems.lines, lines


def fail(message):
    """A bad command line or registry: the message, and status 2."""
    print("qnasm: " + message, file=sys.stderr)
    sys.exit(2)


def read_registry(listing):
    """name -> entry of a registry table (LIBRARY, ORDER, INPUTS, REMARK) or
    of a `qnrun --orders` listing (LIBRARY, ORDER, REMARK)."""
    orders = {}
    for line in listing.splitlines():
        fields = line.split("\t")
        if len(fields) >= 4:
            entry = {"name": fields[1], "inputs": fields[2], "remark": fields[3]}
        elif len(fields) >= 2:
            entry = {"name": fields[1], "remark": fields[2] if len(fields) > 2 else ""}
        else:
            continue
        orders.setdefault(entry["name"], entry)
    return orders


def read_text(path, what):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError as e:
        fail("cannot read the %s %s: %s" % (what, path, e.strerror))


def source_tree_registry():
    """The registry from the order lists of the source tree qnasm is in, or
    the table installed beside it; None when neither is there."""
    here = os.path.dirname(os.path.abspath(__file__))
    installed = os.path.join(here, "qnasm-orders.tsv")
    if os.path.exists(installed):
        return read_registry(read_text(installed, "order registry"))
    lists = sorted(glob.glob(os.path.join(here, "..", "*", "*.orders")))
    if not lists:
        return None
    sys.path.insert(0, here)
    import ordergen
    orders = {}
    try:
        for path in lists:
            for o in ordergen.read_orders(path):
                orders.setdefault(o.name, {"name": o.name, "inputs": "-" if o.raw else str(o.inputs),
                                           "remark": o.remark})
    except (ordergen.ListError, UnicodeError) as e:
        fail("cannot read the order lists: %s" % e)
    return orders


def registered_orders(args):
    """The registry (name -> entry), or None when the check is off."""
    if args.no_check:
        return None
    if args.registry:
        return read_registry(read_text(args.registry, "order registry"))
    if args.orders:
        return read_registry(read_text(args.orders, "order listing"))
    qnrun = args.qnrun or os.environ.get("QNRUN")
    if qnrun:
        try:
            listing = subprocess.run([qnrun, "--orders"], check=True, capture_output=True).stdout
        except (OSError, subprocess.CalledProcessError) as e:
            fail("cannot list the orders with %s: %s" % (qnrun, e))
        return read_registry(listing.decode("utf-8", errors="replace"))
    orders = source_tree_registry()
    if orders is None:
        fail("no order registry to check against: give --registry, --orders or --qnrun, or --no-check")
    return orders


def remove_stale(*paths):
    for path in paths:
        try:
            os.remove(path)
        except FileNotFoundError:
            pass
        except OSError as e:
            return "%s: cannot remove the old file: %s" % (path, e.strerror)
    return None


def write_atomically(path, data):
    """The file whole or not at all: written beside, then renamed over."""
    temp = "%s.tmp%d" % (path, os.getpid())
    try:
        with open(temp, "wb") as f:
            f.write(data)
        os.replace(temp, path)
    except OSError:
        try:
            os.remove(temp)
        except OSError:
            pass
        raise


def source_map(src, out, lines):
    """The map of a mid-code file: its listing, named from the map's folder,
    and the listing line of each order, by order index."""
    listing = os.path.relpath(os.path.abspath(src), os.path.dirname(os.path.abspath(out)))
    doc = {"format": "qnasm-map", "version": 1, "listing": listing.replace(os.sep, "/"), "lines": lines}
    return (json.dumps(doc, separators=(",", ":")) + "\n").encode("utf-8")


def listing_problems(src, orders):
    """(mid code, error lines, order lines) of one listing."""
    try:
        with open(src, "rb") as f:
            data = f.read()
    except OSError as e:
        return None, ["%s: cannot read: %s" % (src, e.strerror)], []
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        line = data[:e.start].count(b"\n") + 1
        return None, ["%s:%d: not UTF-8 text" % (src, line)], []
    xml, problems, lines = assemble(text, src, orders)
    for number, line in enumerate(text.splitlines(), 1):
        if line.lstrip().startswith("#"):
            continue
        try:
            line.encode("gbk")
        except UnicodeEncodeError as e:
            problems.append("%s:%d: '%s' cannot be written in GBK" % (src, number, line[e.start]))
    return xml, problems, lines


def assemble_file(src, out, orders):
    """The error lines of one listing. Without errors the mid code and its
    map are written; with errors neither is left from an earlier run."""
    xml, problems, lines = listing_problems(src, orders)
    if problems:
        stale = remove_stale(out, out + ".map")
        return problems + ([stale] if stale else [])
    try:
        os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
        write_atomically(out, xml.encode("gbk"))
        write_atomically(out + ".map", source_map(src, out, lines))
    except OSError as e:
        return ["%s: cannot write: %s" % (out, e.strerror)]
    return []


def listings(src_dir, out_dir):
    for root, dirs, files in os.walk(src_dir):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(".qasm"):
                src = os.path.join(root, name)
                rel = os.path.relpath(src, src_dir)[:-len(".qasm")]
                yield src, os.path.join(out_dir, rel + ".qns.xml")


def main(argv):
    parser = argparse.ArgumentParser(
        prog="qnasm", description=__doc__.split("\n\n")[0],
        epilog="The listing language is described in docs/midcode.md.")
    parser.add_argument("source", help="a listing, a folder of listings, or a game folder (its src/)")
    parser.add_argument("output", nargs="?", help="the mid-code file, or the folder the mid code goes to")
    parser.add_argument("--registry", help="check orders against this table (the build's orders.tsv)")
    parser.add_argument("--qnrun", help="check orders against this qnrun's --orders (default: $QNRUN)")
    parser.add_argument("--orders", help="check orders against this saved `qnrun --orders` listing")
    parser.add_argument("--no-check", action="store_true", help="do not check order names and input counts")
    parser.add_argument("--watch", action="store_true",
                        help="after assembling, assemble each listing again whenever it is saved (Ctrl-C ends)")
    args = parser.parse_args(argv)
    orders = registered_orders(args)
    if os.path.isdir(args.source):
        src_dir, out_dir = args.source, args.output
        if out_dir is None:
            src_dir, out_dir = os.path.join(args.source, "src"), args.source
        if not os.path.isdir(src_dir):
            fail("%s is not a folder of listings" % src_dir)
        jobs = list(listings(src_dir, out_dir))
        if not jobs:
            fail("no listings (*.qasm) under %s" % src_dir)
    else:
        if args.output is None:
            parser.error("a single listing needs the output file")
        jobs = [(args.source, args.output)]
    failed = False
    for src, out in jobs:
        for line in assemble_file(src, out, orders):
            print(line, file=sys.stderr)
            failed = True
    if args.watch:
        return watch(args, jobs, orders)
    return 1 if failed else 0


def modified(path):
    try:
        st = os.stat(path)
        return (st.st_mtime_ns, st.st_size)
    except OSError:
        return None


def watch(args, jobs, orders, interval=0.3):
    """Polls the listings (and, for a folder, new ones) and assembles each
    one that changed; a line for every run, its errors as always."""
    print("qnasm: watching %d listing%s; Ctrl-C ends" % (len(jobs), "" if len(jobs) == 1 else "s"), file=sys.stderr)
    stamps = {src: modified(src) for src, _ in jobs}
    try:
        while True:
            time.sleep(interval)
            if os.path.isdir(args.source):
                src_dir, out_dir = args.source, args.output
                if out_dir is None:
                    src_dir, out_dir = os.path.join(args.source, "src"), args.source
                jobs = list(listings(src_dir, out_dir))
            for src, out in jobs:
                stamp = modified(src)
                if stamp is None or stamps.get(src) == stamp:
                    continue
                stamps[src] = stamp
                problems = assemble_file(src, out, orders)
                for line in problems:
                    print(line, file=sys.stderr)
                print("qnasm: %s %s" % ("failed" if problems else "assembled", src), file=sys.stderr, flush=True)
    except KeyboardInterrupt:
        return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
