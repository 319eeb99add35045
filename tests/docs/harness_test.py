#!/usr/bin/env python3
"""The example runner itself: it passes examples that run as shown and names every one that
does not."""

import os
import re
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, "doc_examples.py")


def run(fixture):
    result = subprocess.run([sys.executable, RUNNER, os.path.join(HERE, "fixtures", fixture)],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            timeout=120)
    return result.returncode, result.stdout


class ExampleRunner(unittest.TestCase):
    def test_examples_that_run_as_shown_pass(self):
        status, out = run("good.md")
        self.assertEqual(status, 0, out)
        self.assertIn("doc examples: 3 run, 1 shown only, 0 problems", out)

    def test_every_broken_example_is_named(self):
        status, out = run("broken.md")
        self.assertEqual(status, 1, out)
        # The line of each broken command: count, extra line, status, background program, a
        # varying line whose words differ.
        named = sorted(int(n) for n in re.findall(r"broken\.md:(\d+): `", out))
        self.assertEqual(named, [7, 15, 24, 32, 42], out)

    def test_a_shell_example_without_a_marker_is_an_error(self):
        status, out = run("unmarked.md")
        self.assertEqual(status, 1, out)
        self.assertIn("unmarked.md:3: shell example without a marker", out)


if __name__ == "__main__":
    unittest.main()
