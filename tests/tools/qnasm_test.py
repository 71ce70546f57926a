#!/usr/bin/env python3
"""qnasm: the errors a listing's author meets, the inline constants, and whole
game folders; the real qnrun runs what it assembles."""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
QNASM = os.path.join(HERE, "..", "..", "tools", "qnasm.py")
QNRUN = os.environ.get("QNRUN")


REGISTRY_OPTIONS = ("--orders", "--qnrun", "--registry", "--checked")


def qnasm(*args):
    # Orders are checked only when the test asks for it ("--checked": the
    # default registry, the source tree's order lists).
    env = {k: v for k, v in os.environ.items() if k != "QNRUN"}
    if not any(a in REGISTRY_OPTIONS for a in args):
        args = ("--no-check",) + args
    args = tuple(a for a in args if a != "--checked")
    return subprocess.run([sys.executable, QNASM, *args], capture_output=True, text=True, env=env)


def variables(path):
    """The (name, type, text) of each v element of a mid-code file."""
    with open(path, "rb") as f:
        text = f.read().decode("gbk")
    root = ET.fromstring(text.split("?>", 1)[1])
    return [(v.get("n"), v.get("t"), v.text) for v in root.findall("v")]


class Folder(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, relative, text):
        path = os.path.join(self.dir, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def check(self, listing, *extra):
        src = self.write("a.qasm", listing)
        out = os.path.join(self.dir, "a.qns.xml")
        return qnasm(*extra, src, out), out


class Errors(Folder):
    def test_each_mistake_is_one_line_naming_the_file_and_line(self):
        cases = [
            ("v r\nbogus r\n", 2, "unknown keyword 'bogus'"),
            ("v\n", 1, "a variable needs a name"),
            ("v r\no trace\n", 2, "an order needs a name and a result"),
            ("v r\nv x q 1\n", 2, "unknown type 'q'"),
            ("v x n 12abc\n", 1, "'12abc' is not a number"),
            ("v x s hello\n", 1, "written in double quotes"),
            ("v r\nv r\n", 2, "r is declared twice (first on line 1)"),
            ("v 12 n 1\n", 1, "12 is a constant's form"),
            ("v r\no trace r w\n", 2, "w is not declared (an input of trace)"),
            ("o trace r\n", 1, "r is not declared (the result of trace)"),
            ("v w\no = 5 w\n", 2, "must be a variable, not the constant 5"),
            ("v r\no trace r \"open\n", 2, "has no closing quote"),
            ("v r\no end r @top\no goto r top @top\n", 3, "label top is set twice (first on line 2)"),
            ("v r\no end r @\n", 2, "@ needs a label name"),
            ("v r\no trace @top r\n", 2, "a label (@NAME) comes last"),
            ("v top\no end top @top\n", 2, "label top is also a variable"),
        ]
        for listing, line, message in cases:
            with self.subTest(listing=listing):
                r, out = self.check(listing)
                self.assertEqual(r.returncode, 1, r.stderr)
                lines = r.stderr.splitlines()
                self.assertEqual(len(lines), 1, r.stderr)
                self.assertTrue(lines[0].startswith("%s:%d: " % (os.path.join(self.dir, "a.qasm"), line)), lines[0])
                self.assertIn(message, lines[0])
                self.assertNotIn("Traceback", r.stderr)
                self.assertFalse(os.path.exists(out), "nothing is written for a listing with errors")

    def test_every_error_of_a_listing_is_reported(self):
        r, _ = self.check("v r\no trace r a\nwhat\no trace r b\n")
        self.assertEqual(r.returncode, 1)
        self.assertEqual([l.split(":")[1] for l in r.stderr.splitlines()], ["3", "2", "4"])

    def test_unknown_orders_are_checked_against_a_saved_registry(self):
        registry = self.write("orders.txt", "QNHandleCommon\ttrace\ttrace(...)\nQNHandleArr\tarrPush\tarrPush(...)\n")
        r, _ = self.check("v r\nv f\no tracee r\no arrpush r\no f r\no somethingElse r\n", "--orders", registry)
        self.assertEqual(r.returncode, 1)
        lines = r.stderr.splitlines()
        self.assertEqual(len(lines), 3, r.stderr)
        self.assertIn(":3: unknown order tracee; did you mean trace?", lines[0])
        self.assertIn(":4: unknown order arrpush; did you mean arrPush?", lines[1])
        self.assertIn(":6: unknown order somethingElse", lines[2])
        self.assertNotIn("did you mean", lines[2])
        # With --no-check the names are not checked; by default they are,
        # against the order lists of the source tree.
        r, _ = self.check("v r\no tracee r\n", "--no-check")
        self.assertEqual(r.returncode, 0, r.stderr)
        r, _ = self.check("v r\no tracee r\n", "--checked")
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn(":2: unknown order tracee; did you mean trace?", r.stderr)

    def test_each_order_gets_at_least_the_inputs_it_needs(self):
        # The table the build makes: a count where the list has one, else the remark.
        registry = self.write("orders.tsv", "\n".join([
            "L\tmove\t2\tmove(a,b);//x",
            "L\tshow\t-\tshow(nodeUrl,isShow);//显示",
            "L\topt\t-\tr=opt(a[,b,c]);",
            "L\tpush\t-\tpush(arr,val1,val2,...);",
            "L\tsplit\t-\tsplit(arr,str,\",\");",
            "L\tbare\t-\t",
            "L\tunclosed\t-\tbind(url,node[,msg]//binds",
        ]) + "\n")
        cases = [
            ("o move r 1", "move takes at least 2 inputs, not 1"),
            ("o move r 1 2", None),
            ("o show r 1", "show takes at least 2 inputs, not 1 (show(nodeUrl,isShow);)"),
            ("o show r 1 1 1", None),
            ("o opt r", "opt takes at least 1 input, not 0"),
            ("o opt r 1", None),
            ("o push r", "push takes at least 1 input, not 0"),
            ("o push r a", None),
            ("o split r a b", "split takes at least 3 inputs, not 2"),
            ("o split r a b c", None),
            ("o bare r", None),
            ("o unclosed r 1", "unclosed takes at least 2 inputs, not 1"),
            ("o unclosed r 1 2", None),
        ]
        for line, message in cases:
            with self.subTest(line=line):
                r, out = self.check("v r\nv a\nv b\nv c\n" + line + "\n", "--registry", registry)
                if message is None:
                    self.assertEqual(r.returncode, 0, r.stderr)
                else:
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertIn(":5: " + message, r.stderr)
        # A saved `qnrun --orders` listing has no counts: the remark gives them.
        listing = self.write("orders.txt", "L\tshow\tshow(nodeUrl,isShow);\n")
        r, _ = self.check("v r\no show r 1\n", "--orders", listing)
        self.assertIn(":2: show takes at least 2 inputs, not 1", r.stderr)
        # The real registry: the examples' listings pass it (the build checks
        # them), and a short nodeShow does not.
        r, _ = self.check('v r\no nodeShow r "##1"\n', "--checked")
        self.assertEqual(r.returncode, 1)
        self.assertIn(":2: nodeShow takes at least 2 inputs, not 1", r.stderr)

    def test_a_listing_that_fails_leaves_no_mid_code_of_an_earlier_run(self):
        r, out = self.check("v r\no trace r r\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.exists(out) and os.path.exists(out + ".map"))
        # Every error of the file, in one run, and the old output gone.
        r, _ = self.check("v r\no trace r nothing\nv r\nwhat\n")
        self.assertEqual(r.returncode, 1)
        self.assertEqual([l.split(":")[1] for l in r.stderr.splitlines()], ["3", "4", "2"])
        self.assertFalse(os.path.exists(out))
        self.assertFalse(os.path.exists(out + ".map"))

    def test_bad_command_lines_and_files_are_errors_not_tracebacks(self):
        cases = [
            (["--help"], 0),
            ([], 2),
            ([os.path.join(self.dir, "a.qasm")], 2),  # no output file
            ([self.dir], 2),  # a folder without src/
            ([os.path.join(self.dir, "missing.qasm"), "out.xml"], 1),
            (["--orders", os.path.join(self.dir, "none.txt"), self.dir, self.dir], 2),
        ]
        for args, status in cases:
            with self.subTest(args=args):
                r = qnasm(*args)
                self.assertNotIn("Traceback", r.stderr)
                self.assertEqual(r.returncode, status, r.stderr)
        self.assertIn("usage: qnasm", qnasm("--help").stdout)
        bad = os.path.join(self.dir, "latin1.qasm")
        with open(bad, "wb") as f:
            f.write(b"v r\nv w s \"caf\xe9\"\n")
        r = qnasm(bad, os.path.join(self.dir, "x.xml"))
        self.assertEqual(r.returncode, 1)
        self.assertIn("latin1.qasm:2: not UTF-8 text", r.stderr)


class Output(Folder):
    def test_the_source_map_gives_each_order_its_listing_line(self):
        self.write("game/src/script/a.qasm", "# a listing\nv r\no trace r r @top\n\n  o goto r top\n")
        game = os.path.join(self.dir, "game")
        r = qnasm(game)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(game, "script/a.qns.xml.map"), encoding="utf-8") as f:
            doc = json.load(f)
        # The listing from the map's own folder; one line per order, by index.
        self.assertEqual(doc, {"format": "qnasm-map", "version": 1, "listing": "../src/script/a.qasm",
                               "lines": [3, 5]})
        # The mid code is what it was without maps.
        with open(os.path.join(game, "script/a.qns.xml"), "rb") as f:
            self.assertEqual(f.read(), b'<?xml version="1.0" encoding="GBK"?>\n<s>\n<v n="top" t="n">0</v>\n'
                             b'<v n="r"/>\n<o n="trace"><o>r</o><i>r</i></o>\n<o n="goto"><o>r</o><i>top</i></o>\n</s>\n')

    def test_watch_assembles_a_listing_again_when_it_is_saved(self):
        src = self.write("game/src/script/w.qasm", "v r\no trace r r\n")
        out = os.path.join(self.dir, "game/script/w.qns.xml")
        env = {k: v for k, v in os.environ.items() if k != "QNRUN"}
        proc = subprocess.Popen([sys.executable, QNASM, "--no-check", "--watch", os.path.join(self.dir, "game")],
                                stderr=subprocess.PIPE, text=True, env=env)
        try:
            self.assertIn("watching 1 listing", proc.stderr.readline())
            self.assertTrue(os.path.exists(out))

            def save(text, ending):
                time.sleep(0.05)  # a new modification time, even on a coarse clock
                with open(src, "w", encoding="utf-8") as f:
                    f.write(text)
                lines = []
                deadline = time.time() + 10
                while time.time() < deadline:
                    lines.append(proc.stderr.readline())
                    if lines[-1].startswith("qnasm: "):
                        break
                self.assertTrue(lines[-1].startswith("qnasm: %s " % ending), lines)
                return lines

            save("v r\nv two n 2\no trace r two\n", "assembled")
            with open(out, "rb") as f:
                self.assertIn(b'<v n="two" t="n">2</v>', f.read())
            lines = save("v r\no trace r missing\n", "failed")
            self.assertIn("w.qasm:2: missing is not declared", lines[0])
            self.assertFalse(os.path.exists(out))
        finally:
            proc.send_signal(signal.SIGINT)
            self.assertEqual(proc.wait(timeout=10), 0)
            proc.stderr.close()

    def test_inline_constants_become_one_typed_variable_each(self):
        r, out = self.check('v r\no trace r "hello  world"\no + r 1 2.5\no trace r "hello  world"\no == r 1 "1"\n')
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(variables(out), [
            ("r", None, None),
            ('"hello  world"', "s", '"hello  world"'),
            ("1", "n", "1"),
            ("2.5", "n", "2.5"),
            ('"1"', "s", '"1"'),
        ])

    def test_a_declared_text_is_kept_exactly_as_written(self):
        r, out = self.check('v w s "  two  spaces, a \\"quote\\" & <tag>  "   \n')
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(variables(out), [("w", "s", '"  two  spaces, a \\"quote\\" & <tag>  "')])

    @unittest.skipUnless(QNRUN, "QNRUN is not set")
    def test_a_game_folder_assembles_and_runs(self):
        self.write("game/src/script/gameFrame/onInit.qasm", """
            # Inline constants: no declaration for the texts and numbers.
            v r
            v sum n 0
            o trace r "你好, inline text"
            o + sum 40 2
            o trace r sum
            o nodeShow r "##1" 1
        """)
        game = os.path.join(self.dir, "game")
        r = qnasm("--qnrun", QNRUN, game)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.exists(os.path.join(game, "script/gameFrame/onInit.qns.xml")))
        run = subprocess.run([QNRUN, "--virtual-time", "--utf8", "--writable", os.path.join(self.dir, "w"), game],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0)
        log = [l for l in run.stderr.splitlines() if not l.startswith("qnrun: ")]
        self.assertEqual(log[:2], ["你好, inline text", "42"])
        # A folder with a listing that names no registered order fails as a whole.
        self.write("game/src/script/bad.qasm", "v r\no tracee r\n")
        r = qnasm("--qnrun", QNRUN, game)
        self.assertEqual(r.returncode, 1)
        self.assertIn("bad.qasm:2: unknown order tracee; did you mean trace?", r.stderr)


if __name__ == "__main__":
    unittest.main()
