#!/usr/bin/env python3
"""Assemble readable listings into mid code (the XML the core loads).

    v NAME [n|s] [TEXT]   declare a variable (TEXT byte for byte; string
                          constants keep their quotation marks)
    o ORDER RESULT INPUTS declare an order
    # comment, blank lines skipped; "\\s" in a name stands for a space.
    @NAME                 on an order line: that order's index is the number
                          variable NAME (declared for you), for jumps.

The listing is UTF-8; the output is GBK, the system's character set.
Usage: tools/qnasm.py LISTING.qasm OUT.qns.xml
"""
import sys
from xml.sax.saxutils import escape, quoteattr


def unspace(word):
    return word.replace("\\s", " ")


def assemble(text):
    variables, orders, labels = [], [], {}
    lines = [l.strip() for l in text.splitlines()]
    lines = [l for l in lines if l and not l.startswith("#")]
    index = 0
    for line in lines:
        if line.startswith("o "):
            words = line.split()
            if words[-1].startswith("@"):
                labels[words[-1][1:]] = index
            index += 1
    for name, at in labels.items():
        variables.append('<v n=%s t="n">%d</v>' % (quoteattr(name), at))
    for line in lines:
        words = line.split(" ")
        if words[0] == "v":
            name = unspace(words[1])
            if len(words) == 2:
                variables.append("<v n=%s/>" % quoteattr(name))
            elif len(words) == 3:
                variables.append("<v n=%s t=%s/>" % (quoteattr(name), quoteattr(words[2])))
            else:
                value = line.split(" ", 3)[3]
                variables.append("<v n=%s t=%s>%s</v>" % (quoteattr(name), quoteattr(words[2]), escape(value)))
        elif words[0] == "o":
            words = [w for w in line.split() if not w.startswith("@")]
            inputs = "".join("<i>%s</i>" % escape(unspace(w)) for w in words[3:])
            orders.append('<o n=%s><o>%s</o>%s</o>' % (quoteattr(unspace(words[1])), escape(unspace(words[2])), inputs))
        else:
            raise SystemExit("neither v nor o: " + line)
    body = "\n".join(variables + orders)
    return '<?xml version="1.0" encoding="GBK"?>\n<s>\n%s\n</s>\n' % body


if __name__ == "__main__":
    src, out = sys.argv[1], sys.argv[2]
    with open(src, encoding="utf-8") as f:
        xml = assemble(f.read())
    with open(out, "wb") as f:
        f.write(xml.encode("gbk"))
