#!/usr/bin/env python3
"""The manual's examples as programs, and the checks the test suite runs.

  manual.py extract <out dir> <file.md>...
      Writes <name>.cpp for every example of the Markdown files (a ```cpp
      block after a line `<!-- example: name -->`) and <name>.out for the
      output shown after it (a ```text block after a line `Output:`, empty
      when there is none), and prints the names, one a line. Names are unique
      across the files. A file is rewritten only when its text changes.
  manual.py run <program> <expected output file>
      Runs the program; passes when it exits with 0 and its standard output
      is exactly the expected text.
  manual.py first-error <text> <compiler> <arguments...>
      Runs a compiler that must fail; passes when the first line of its
      output that holds "error" also holds <text>.
"""
import os
import re
import subprocess
import sys

EXAMPLE = re.compile(r"^<!-- example: ([a-z0-9_]+) -->$")


def fenced(lines, i, language, manual):
    """The block opened by ```language at line i: (text, index after it)."""
    if i >= len(lines) or lines[i].strip() != "```" + language:
        raise SystemExit(f"{manual} line {i + 1}: expected a ```{language} block")
    j = i + 1
    while j < len(lines) and lines[j].strip() != "```":
        j += 1
    if j == len(lines):
        raise SystemExit(f"{manual} line {i + 1}: the block is not closed")
    return "".join(lines[i + 1:j]), j + 1


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def extract(out_dir, manuals):
    os.makedirs(out_dir, exist_ok=True)
    names = []
    for manual in manuals:
        extract_one(manual, out_dir, names)
    if not names:
        raise SystemExit("no examples found")
    print("\n".join(names))


def extract_one(manual, out_dir, names):
    with open(manual, encoding="utf-8") as f:
        lines = f.readlines()
    i = 0
    while i < len(lines):
        m = EXAMPLE.match(lines[i].rstrip("\n"))
        if not m:
            i += 1
            continue
        name = m.group(1)
        if name in names:
            raise SystemExit(f"{manual} line {i + 1}: example {name} appears twice")
        # Compiler messages point into the manual itself.
        code, after = fenced(lines, i + 1, "cpp", manual)
        code = f'#line {i + 3} "{os.path.abspath(manual)}"\n' + code
        i = after
        expected = ""
        if i < len(lines) and lines[i].strip() == "Output:":
            expected, i = fenced(lines, i + 1, "text", manual)
        write_if_changed(os.path.join(out_dir, name + ".cpp"), code)
        write_if_changed(os.path.join(out_dir, name + ".out"), expected)
        names.append(name)


def run(program, expected_file):
    with open(expected_file, encoding="utf-8") as f:
        expected = f.read()
    done = subprocess.run([program], stdout=subprocess.PIPE, timeout=60)
    got = done.stdout.decode("utf-8", errors="replace")
    if done.returncode != 0:
        sys.exit(f"{program} exited with {done.returncode}; output:\n{got}")
    if got != expected:
        sys.exit(f"output of {program} differs from the manual.\n--- manual\n{expected}--- program\n{got}")


def first_error(text, command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    out = done.stdout.decode("utf-8", errors="replace")
    if done.returncode == 0:
        sys.exit("the compiler accepted the program")
    for line in out.splitlines():
        if "error" in line:
            if text in line:
                return
            sys.exit(f"the first error does not say {text!r}:\n{line}")
    sys.exit(f"no error line in:\n{out}")


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "extract":
        extract(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) == 4 and sys.argv[1] == "run":
        run(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 5 and sys.argv[1] == "first-error":
        first_error(sys.argv[2], sys.argv[3:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
