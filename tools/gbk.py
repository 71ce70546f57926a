#!/usr/bin/env python3
"""Print a C++ string literal holding the GBK bytes of each argument.

Non-ASCII bytes become \\xNN escapes; a literal is split after an escape
whenever the next character is a hex digit, so "\\xa7" "buf" never fuses
into one wrong escape. Paste the output next to the readable text.
"""
import string
import sys


def literal(text: str) -> str:
    out, after_escape = ['"'], False
    for b in text.encode("gbk"):
        ch = chr(b)
        if b >= 0x80:
            out.append("\\x%02x" % b)
            after_escape = True
            continue
        if after_escape and ch in string.hexdigits:
            out.append('" "')
        after_escape = False
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


if __name__ == "__main__":
    for arg in sys.argv[1:]:
        print(literal(arg))
