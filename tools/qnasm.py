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
order's result, and, given the registry (--qnrun, --orders or $QNRUN), that
every order is registered or names a variable (a script-function handle).
Errors are "FILE:LINE: message", every one of a listing; nothing is written
for a listing with errors, and the exit status is 1 (2 for a bad command line).

The listing is UTF-8; the output is GBK, the system's character set.

    qnasm LISTING.qasm OUT.qns.xml    one listing
    qnasm SRC_DIR OUT_DIR             every SRC_DIR/P.qasm to OUT_DIR/P.qns.xml
    qnasm GAME_DIR                    the same from GAME_DIR/src into GAME_DIR
"""
import argparse
import difflib
import os
import re
import subprocess
import sys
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


def assemble(text, path="<listing>", orders=None):
    """(mid code, error lines). orders: the registered names, or None to skip that check."""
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
    return '<?xml version="1.0" encoding="GBK"?>\n<s>\n%s\n</s>\n' % body, problems.lines


def fail(message):
    """A bad command line or registry: the message, and status 2."""
    print("qnasm: " + message, file=sys.stderr)
    sys.exit(2)


def registered_orders(args):
    """The order names of the registry, or None when none was given."""
    if args.orders:
        try:
            with open(args.orders, encoding="utf-8", errors="replace") as f:
                listing = f.read()
        except OSError as e:
            fail("cannot read the order listing %s: %s" % (args.orders, e.strerror))
    else:
        qnrun = args.qnrun or os.environ.get("QNRUN")
        if not qnrun:
            return None
        try:
            listing = subprocess.run([qnrun, "--orders"], check=True, capture_output=True).stdout
        except (OSError, subprocess.CalledProcessError) as e:
            fail("cannot list the orders with %s: %s" % (qnrun, e))
        listing = listing.decode("utf-8", errors="replace")
    names = set()
    for line in listing.splitlines():
        fields = line.split("\t")
        if len(fields) >= 2:
            names.add(fields[1])
    return names


def assemble_file(src, out, orders):
    """The error lines of one listing; the output is written only without errors."""
    try:
        with open(src, "rb") as f:
            data = f.read()
    except OSError as e:
        return ["%s: cannot read: %s" % (src, e.strerror)]
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        line = data[:e.start].count(b"\n") + 1
        return ["%s:%d: not UTF-8 text" % (src, line)]
    xml, problems = assemble(text, src, orders)
    if problems:
        return problems
    for number, line in enumerate(text.splitlines(), 1):
        if line.lstrip().startswith("#"):
            continue
        try:
            line.encode("gbk")
        except UnicodeEncodeError as e:
            return ["%s:%d: '%s' cannot be written in GBK" % (src, number, line[e.start])]
    encoded = xml.encode("gbk")
    try:
        os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
        with open(out, "wb") as f:
            f.write(encoded)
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
    parser.add_argument("--qnrun", help="check order names against this qnrun's --orders (default: $QNRUN)")
    parser.add_argument("--orders", help="check order names against this saved `qnrun --orders` listing")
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
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
