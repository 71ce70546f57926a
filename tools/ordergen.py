#!/usr/bin/env python3
"""Make C++ headers from the lists kept in the source tree.

    ordergen.py orders LIST OUTDIR   a library's orders (LIB.orders) ->
        OUTDIR/LIBOrders.h (QN_ORDERS_LIB, the body declarations for the
        class) and OUTDIR/LIBTable.h (kOrders, the registration table)
    ordergen.py texts LIST OUT       a folder's system texts (NAME.texts) ->
        OUT (each text as a constant of qn::texts, GBK bytes beside UTF-8)
    ordergen.py registry LIST...     print LIBRARY<TAB>ORDER<TAB>INPUTS<TAB>REMARK
        for every order of the lists given, in their order (qnasm's check)
    ordergen.py registry-file OUT LIST...   the same into the file OUT

Both lists are UTF-8, one entry a line, fields separated by tabs; blank
lines and lines starting with # are skipped. docs/architecture.md describes
the fields. A header is rewritten only when its text changes, so an edit of
one list rebuilds only what includes its headers.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gbk import literal  # noqa: E402

RESULTS = {"num": "qn::QNVar::kNumber", "text": "qn::QNVar::kString", "handle": "qn::QNVar::kHandle",
           "-": "qn::QNVar::kNone"}
NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


class ListError(Exception):
    pass


def utf8_literal(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def rows(path, fields):
    """(line number, [fields]) of every entry of a list."""
    out = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            parts = line.split("\t")
            if len(parts) < fields - 1 or len(parts) > fields:
                raise ListError("%s:%d: %d fields, expected %d" % (path, number, len(parts), fields))
            out.append((number, parts + [""] * (fields - len(parts))))
    return out


class Order:
    def __init__(self, path, number, fields):
        self.name, inputs, self.result, body, self.remark, self.meaning = fields
        where = "%s:%d" % (path, number)
        self.body, _, self.fast = body.partition("/")
        if not NAME.match(self.body):
            raise ListError("%s: body %r is not a member function name" % (where, body))
        if self.result not in RESULTS:
            raise ListError("%s: result %r is not one of %s" % (where, self.result, ", ".join(RESULTS)))
        self.raw = inputs == "-"
        self.run_script_only = inputs.endswith("r")
        count = inputs[:-1] if self.run_script_only else inputs
        if not self.raw and not count.isdigit():
            raise ListError("%s: inputs %r is not a count (2, 2r or -)" % (where, inputs))
        if self.raw and self.result != "-":
            raise ListError("%s: a body that checks its own inputs types its own result" % where)
        self.inputs = 0 if self.raw else int(count)


def read_orders(path):
    orders = [Order(path, n, f) for n, f in rows(path, 6)]
    seen, kinds = set(), {}
    for o in orders:
        if o.name in seen:
            raise ListError("%s: order %s listed twice" % (path, o.name))
        seen.add(o.name)
        if kinds.setdefault(o.body, o.raw) != o.raw:
            raise ListError("%s: body %s serves orders of both forms" % (path, o.body))
    return orders


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def banner(source):
    return "// Made by tools/ordergen.py from %s: edit the list, not this file.\n#pragma once\n\n" % source


def orders_headers(path, outdir):
    lib = os.path.splitext(os.path.basename(path))[0]
    folder = os.path.basename(os.path.dirname(os.path.abspath(path)))
    source = "%s/%s" % (folder, os.path.basename(path))
    orders = read_orders(path)

    decls, declared = [], set()
    for o in orders:
        if o.body in declared:
            continue
        declared.add(o.body)
        if o.raw:
            decls.append("    bool %s(qn::QNScript* s, qn::QNOrder* o);" % o.body)
        else:
            decls.append("    bool %s(qn::QNArgs& a);" % o.body)
    text = banner(source)
    text += '#include "runtime/QNArgs.h"\n#include "runtime/QNHandler.h"\n\n'
    text += "// The order bodies of %s, declared inside the class.\n" % lib
    text += "#define QN_ORDERS_%s \\\n%s\n" % (lib, " \\\n".join(decls))
    write_if_changed(os.path.join(outdir, lib + "Orders.h"), text)

    lines = []
    for o in orders:
        if o.raw:
            method = "qn::orderMethod(&%s::%s)" % (lib, o.body)
        else:
            method = "&qn::QNHandler::entry<%s, &%s::%s, %d, %s, %s>" % (
                lib, lib, o.body, o.inputs, RESULTS[o.result], "true" if o.run_script_only else "false")
        fast = ", qn::QNFastPath::k%s" % o.fast if o.fast else ""
        lines.append("    {%s, %s,\n     {%s, %s},\n     %s%s}," % (
            utf8_literal(o.name), method, literal(o.remark), utf8_literal(o.remark), utf8_literal(o.meaning), fast))
    text = banner(source)
    text += "// The registration table of %s, in the list's order; included by its .cpp\n" % lib
    text += "// inside an unnamed namespace, after the class (whose header brings QNArgs).\n"
    text += "const qn::QNOrderEntry kOrders[] = {\n%s\n};\n" % "\n".join(lines)
    write_if_changed(os.path.join(outdir, lib + "Table.h"), text)


def texts_header(path, out):
    folder = os.path.basename(os.path.dirname(os.path.abspath(path)))
    source = "%s/%s" % (folder, os.path.basename(path))
    entries = rows(path, 4)
    groups, seen = {}, set()
    body = []
    for number, (name, group, utf8, meaning) in entries:
        if not NAME.match(name) or not name.startswith("k"):
            raise ListError("%s:%d: text name %r must be kName" % (path, number, name))
        if name in seen:
            raise ListError("%s:%d: text %s listed twice" % (path, number, name))
        if not meaning.strip():
            raise ListError("%s:%d: text %s has no meaning" % (path, number, name))
        seen.add(name)
        body.append("inline constexpr QNText %s{%s, %s,\n    %s};" % (name, literal(utf8), utf8_literal(utf8),
                                                                    utf8_literal(meaning)))
        # A text several libraries report names each of them, comma-separated.
        if group != "-":
            for library in group.split(","):
                if not NAME.match(library):
                    raise ListError("%s:%d: %r is not a library name" % (path, number, library))
                groups.setdefault(library, []).append(name)
    text = banner(source)
    text += '#include "runtime/QNText.h"\n\nnamespace qn {\nnamespace texts {\n\n'
    text += "\n".join(body) + "\n"
    for group, names in groups.items():
        text += "\n// The texts %s reports.\ninline constexpr QNText k%sTexts[] = {%s};\n" % (
            group, group, ", ".join(names))
    text += "\n// Every text of this list.\ninline constexpr QNText kAll%s[] = {%s};\n" % (
        os.path.splitext(os.path.basename(path))[0], ", ".join(n for _, (n, *_r) in entries))
    text += "\n}  // namespace texts\n}  // namespace qn\n"
    write_if_changed(out, text)


def registry(paths, out=None):
    lines = []
    for path in paths:
        lib = os.path.splitext(os.path.basename(path))[0]
        for o in read_orders(path):
            lines.append("%s\t%s\t%s\t%s\n" % (lib, o.name, "-" if o.raw else o.inputs, o.remark))
    if out:
        write_if_changed(out, "".join(lines))
    else:
        sys.stdout.buffer.write("".join(lines).encode("utf-8"))


def main(argv):
    try:
        if len(argv) == 4 and argv[1] == "orders":
            orders_headers(argv[2], argv[3])
        elif len(argv) == 4 and argv[1] == "texts":
            texts_header(argv[2], argv[3])
        elif len(argv) >= 3 and argv[1] == "registry":
            registry(argv[2:])
        elif len(argv) >= 4 and argv[1] == "registry-file":
            registry(argv[3:], argv[2])
        else:
            sys.stderr.write(__doc__)
            return 2
    except (ListError, UnicodeError) as e:
        sys.stderr.write("ordergen: %s\n" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
