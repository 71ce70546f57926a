#!/usr/bin/env python3
"""Print registration-table lines for a library.

Input on stdin, one order a line: NAME<TAB>METHOD<TAB>REMARK (UTF-8). Output:
    {"NAME", orderMethod(&CLASS::METHOD), {"<gbk>", "<utf8>"}},
Usage: tools/ordertable.py CLASS < orders.tsv
"""
import sys

sys.path.insert(0, __import__("os").path.dirname(__file__))
from gbk import literal  # noqa: E402


def utf8_literal(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


cls = sys.argv[1]
for line in sys.stdin:
    line = line.rstrip("\n")
    if not line:
        continue
    name, method, remark = (line.split("\t") + ["", ""])[:3]
    print('    {%s, orderMethod(&%s::%s), {%s, %s}},' % (utf8_literal(name), cls, method, literal(remark), utf8_literal(remark)))
