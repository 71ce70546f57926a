#!/usr/bin/env python3
"""qnasm: the errors a listing's author meets, the inline constants, and whole
game folders; the real qnrun runs what it assembles."""
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
QNASM = os.path.join(HERE, "..", "..", "tools", "qnasm.py")
QNRUN = os.environ.get("QNRUN")


def qnasm(*args):
    # Order names are checked only when the test asks for it.
    env = {k: v for k, v in os.environ.items() if k != "QNRUN"}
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
        # Without a registry the names are not checked.
        r, _ = self.check("v r\no tracee r\n")
        self.assertEqual(r.returncode, 0, r.stderr)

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
