#!/usr/bin/env python3
"""Runs the shell examples of the project's documents and compares what they print with what
the documents show.

Every shell example (a fenced block labelled `console`, `sh`, `shell` or `bash`, or any fenced
block with a line that begins with `$ `) carries a marker on the line before its fence:

    <!-- example: run -->               run it; each command's output must match
    <!-- example: run limit=5 -->       the same, but a command still running after 5 s is sent
                                        SIGINT (as an operator's Ctrl-C would), then compared
    <!-- example: run vary="REGEX" -->  in expected lines matching REGEX, numbers match any number
    <!-- example: shown -->             not run: a week-long watch, systemctl, a Windows command
                                        line, the window

In a manual page's *roff source the marker is a comment line `.\\" example: run ...` before
a `.nf`/`.EX` block. A shell example without a marker is an error, so no example escapes.

A `run` block is one bash session in a private network namespace of its own (`unshare -rn`, a
new PID namespace too): its loopback is its own, so the programs' default ports are free and
nothing of the machine's is reached, and every process it started ends with it. Lines that begin
with `$ ` are commands (a trailing backslash continues one); the lines up to the next command are
what it prints, standard output and error together. A command ending in `&` runs in the
background: what the document shows for it must be the first lines it prints (waited for, so the
next command finds it ready).

Comparison rules, applied to the expected and the printed lines alike:
- trailing blanks are ignored;
- a decimal number with a fraction (`0.480320`, `3125.000`) matches any such number: times and
  means move with timing;
- a UTC time stamp (`2026-12-22T06:38:33.298Z`) matches any;
- a port the system picked (32768..60999, after `HOST:`) matches any such port;
- in lines the block's `vary` pattern matches, every number matches any number (a run's
  length in `in 9.6 s` is `in 10 s` when it rounds to a whole second) and a run of blanks any
  run of blanks (aligned columns widen with their numbers);
- a line `...` matches any number of lines, none included.
"""

import argparse
import concurrent.futures
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time

SHELL_LANGUAGES = {"console", "sh", "shell", "bash"}
MARKER = re.compile(r"^(?:<!--|\.\\\")\s*example:\s*(?P<kind>run|shown)(?P<options>.*?)\s*(?:-->)?\s*$")
OPTION = re.compile(r'(\w+)=("(?:[^"\\]|\\.)*"|\S+)')
FLOAT = re.compile(r"\b\d+\.\d+\b")
STAMP = re.compile(r"\b\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.\d+)?Z\b")
EPHEMERAL = re.compile(r"(?<=[\w.\]]:)(3276[89]|327[7-9]\d|32[89]\d\d|3[3-9]\d{3}|[45]\d{4}|60\d{3})\b")
INTEGER = re.compile(r"\b\d+\b")
SKIP_RUN = "..."


class Example:
    def __init__(self, path, line, kind, options, text):
        self.path = path
        self.line = line  # of the block's first line in the file, 1-based
        self.kind = kind
        self.options = options
        self.text = text  # the block's lines

    def where(self):
        return f"{self.path}:{self.line}"


def parse_options(text, where):
    options = {}
    for name, value in OPTION.findall(text):
        if value.startswith('"'):
            value = value[1:-1].replace('\\"', '"').replace("\\\\", "\\")
        options[name] = value
    unknown = set(options) - {"limit", "vary", "timeout"}
    if unknown:
        raise SyntaxError(f"{where}: unknown example option {', '.join(sorted(unknown))}")
    return options


def roff_text(line):
    """The text a *roff line of an example block reads as."""
    replacements = [("\\-", "-"), ("\\(+-", "±"), ("\\(mu", "×"), ("\\e", "\\"), ("\\(aq", "'"),
                    ("\\(dq", '"'), ("\\&", ""), ("\\ ", " "), ("\\(ti", "~"), ("\\(ha", "^"),
                    ("\\\\", "\\")]
    for old, new in replacements:
        line = line.replace(old, new)
    return line


def markdown_examples(path, lines):
    examples = []
    i = 0
    while i < len(lines):
        fence = re.match(r"^(\s*)(```+|~~~+)\s*([\w+-]*)", lines[i])
        if not fence:
            i += 1
            continue
        indent, mark, language = fence.group(1), fence.group(2), fence.group(3).lower()
        start = i
        body = []
        i += 1
        while i < len(lines) and not lines[i].strip().startswith(mark):
            line = lines[i]
            body.append(line[len(indent):] if line.startswith(indent) else line.lstrip())
            i += 1
        i += 1
        shell = language in SHELL_LANGUAGES or any(b.startswith("$ ") for b in body)
        if not shell:
            continue
        previous = lines[start - 1].strip() if start > 0 else ""
        marker = MARKER.match(previous)
        where = f"{path}:{start + 1}"
        if not marker:
            raise SyntaxError(f"{where}: shell example without a marker "
                              "(<!-- example: run --> or <!-- example: shown -->)")
        examples.append(Example(path, start + 2, marker.group("kind"),
                                parse_options(marker.group("options"), where), body))
    return examples


def roff_examples(path, lines):
    examples = []
    i = 0
    while i < len(lines):
        marker = MARKER.match(lines[i].strip())
        if not marker:
            if lines[i].startswith("$ ") or re.match(r"^\\?\$ ", lines[i]):
                raise SyntaxError(f"{path}:{i + 1}: shell example without a marker "
                                  '(.\\" example: run or .\\" example: shown)')
            i += 1
            continue
        where = f"{path}:{i + 1}"
        i += 1
        while i < len(lines) and lines[i].strip() not in (".nf", ".EX"):
            i += 1
        start = i + 1
        body = []
        i += 1
        while i < len(lines) and lines[i].strip() not in (".fi", ".EE"):
            if not lines[i].startswith(".") or lines[i].startswith(".\\"):
                if not lines[i].startswith(".\\\""):
                    body.append(roff_text(lines[i]))
            i += 1
        examples.append(Example(path, start + 1, marker.group("kind"),
                                parse_options(marker.group("options"), where), body))
    return examples


def examples_of(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    if path.endswith(".md"):
        return markdown_examples(path, lines)
    return roff_examples(path, lines)


class Command:
    def __init__(self, text, line):
        self.text = text
        self.line = line
        self.expected = []
        self.background = text.rstrip().endswith("&") and not text.rstrip().endswith("&&")


def commands_of(example):
    commands = []
    lines = example.text
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("$ "):
            text = line[2:]
            first = i
            while text.endswith("\\") and i + 1 < len(lines):
                i += 1
                # The backslash stays: bash joins the lines as the operator's shell would.
                text = text + "\n" + lines[i]
            commands.append(Command(text, example.line + first))
        elif commands:
            commands[-1].expected.append(line)
        elif line.strip():
            raise SyntaxError(f"{example.where()}: a run example begins with a command (`$ `)")
        i += 1
    if not commands:
        raise SyntaxError(f"{example.where()}: a run example has no command (`$ `)")
    return commands


def normalise(line, vary):
    line = line.rstrip()
    line = STAMP.sub("<time>", line)
    line = EPHEMERAL.sub("<port>", line)
    line = FLOAT.sub("<num>", line)
    # Whether the line varies is the expected line's to say, before anything of it is replaced.
    if vary is not None:
        # Aligned columns widen with their numbers: a run of blanks matches any run.
        line = re.sub(r" +", " ", INTEGER.sub("<num>", line))
    return line


def matches(expected, actual, vary):
    """Whether the printed lines match the expected ones; `...` matches any run of lines."""
    want = [e for e in expected]
    while want and not want[-1].strip():
        want.pop()
    got = [a for a in actual]
    while got and not got[-1].strip():
        got.pop()

    def at(w, g):
        if w == len(want):
            return g == len(got)
        if want[w].strip() == SKIP_RUN:
            return any(at(w + 1, k) for k in range(g, len(got) + 1))
        if g == len(got):
            return False
        # The vary pattern is matched against the expected line: the document says which lines move.
        line_vary = vary if vary is not None and vary.search(want[w]) else None
        if normalise(want[w], line_vary) != normalise(got[g], line_vary):
            return False
        return at(w + 1, g + 1)

    return at(0, 0)


def script_of(commands, limit):
    """The bash session: each command's output to a file of its own."""
    parts = ["set +e", "ip link set lo up || exit 97", "status=0"]
    for n, command in enumerate(commands):
        out = f"out.{n}"
        body = command.text.rstrip()
        if command.background:
            body = body[:-1].rstrip()
            parts.append(f"{{ {body}\n}} > {out} 2>&1 &")
            lines = len([e for e in command.expected if e.strip() and e.strip() != SKIP_RUN])
            # Ready when it has printed what the document shows for it.
            parts.append(f"for _ in {{1..100}}; do mapfile -t shown < {out}; "
                         f"[ ${{#shown[@]}} -ge {lines} ] && break; sleep 0.1; done")
        elif limit is not None:
            # As an operator's Ctrl-C: SIGINT to the command after the limit.
            parts.append(f"timeout --preserve-status --foreground -s INT -k 10 {limit} "
                         f"bash -c \"(exit $status); \"{shlex.quote(body)} > {out} 2>&1")
        else:
            parts.append(f"{{ {body}\n}} > {out} 2>&1")
        # The next command's $? is this one's status, as in the operator's shell.
        parts.append(f"status=$?; echo $status > status.{n}; (exit $status)")
    return "\n".join(parts) + "\n"


def run_example(example, bin_dirs, default_timeout):
    commands = commands_of(example)
    limit = example.options.get("limit")
    vary = re.compile(example.options["vary"]) if "vary" in example.options else None
    timeout = float(example.options.get("timeout", default_timeout))
    with tempfile.TemporaryDirectory(prefix="doc-example-") as work:
        script = os.path.join(work, "session.sh")
        with open(script, "w", encoding="utf-8") as f:
            f.write(script_of(commands, limit))
        env = {
            "PATH": os.pathsep.join(bin_dirs + ["/usr/local/bin", "/usr/bin", "/bin",
                                                "/usr/sbin", "/sbin"]),
            "HOME": work,
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "TERM": "dumb",
        }
        started = time.monotonic()
        try:
            result = subprocess.run(
                ["unshare", "-rn", "--pid", "--fork", "--kill-child", "bash", script],
                cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                stderr=subprocess.STDOUT, timeout=timeout)
        except subprocess.TimeoutExpired:
            return [f"{example.where()}: still running after {timeout:.0f} s"]
        if result.returncode == 97:
            return [f"{example.where()}: cannot bring up the namespace's loopback"]
        problems = []
        for n, command in enumerate(commands):
            out_path = os.path.join(work, f"out.{n}")
            if not os.path.exists(out_path):
                problems.append(f"{example.path}:{command.line}: `{command.text}` did not run")
                continue
            with open(out_path, encoding="utf-8", errors="replace") as f:
                printed = f.read().splitlines()
            expected = command.expected
            if command.background:
                shown = [e for e in expected if e.strip()]
                printed = printed[:len(shown)]
                expected = shown
            if not matches(expected, printed, vary):
                problems.append(
                    f"{example.path}:{command.line}: `{command.text}` printed\n"
                    + "\n".join("    | " + p for p in printed)
                    + "\n  where the document shows\n"
                    + "\n".join("    | " + e for e in expected))
        elapsed = time.monotonic() - started
        if not problems:
            print(f"ok   {example.where()} ({len(commands)} commands, {elapsed:.1f} s)")
        return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", action="append", default=[],
                        help="a folder with the programs the examples call (repeatable)")
    parser.add_argument("--timeout", type=float, default=120.0,
                        help="seconds a run example may take at most (default 120)")
    parser.add_argument("--jobs", type=int, default=1,
                        help="examples run at once, each in its own namespace (default 1)")
    parser.add_argument("--list", action="store_true", help="list the examples, run none")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    problems = []
    examples = []
    for path in args.files:
        try:
            examples.extend(examples_of(path))
        except SyntaxError as e:
            problems.append(str(e))
    if args.list:
        for e in examples:
            print(f"{e.kind:5} {e.where()} {e.options if e.options else ''}")
        return 0 if not problems else 1
    if subprocess.run(["unshare", "-rn", "true"], stderr=subprocess.DEVNULL).returncode != 0:
        print("doc examples: unshare -rn is refused here (no user namespaces); not run")
        return 77
    bin_dirs = [os.path.abspath(b) for b in args.bin]

    def run_one(example):
        try:
            return run_example(example, bin_dirs, args.timeout)
        except SyntaxError as e:
            return [str(e)]

    # The examples are paced by the emulator's real time, not by the processor: several at once
    # take the time of the longest, each in a namespace of its own so their ports never meet.
    runnable = [e for e in examples if e.kind == "run"]
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for found in pool.map(run_one, runnable):
            problems.extend(found)
    for p in problems:
        print(p)
    ran = sum(1 for e in examples if e.kind == "run")
    shown = len(examples) - ran
    print(f"doc examples: {ran} run, {shown} shown only, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
