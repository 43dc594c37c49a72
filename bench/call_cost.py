#!/usr/bin/env python3
"""Compile time and code size of formatting calls, beside {fmt}.

Writes one translation unit of N distinct formatting calls (default 200) for
each front end: `quon::format<"...">(...)`, `fmt::format("...", ...)` and
`fmt::format(FMT_COMPILE("..."), ...)`, all with the same templates and the
same argument types. For every compiler it reports:

  - compile time: CPU time (user + system) of compiling the unit at -O2, the
    least of --repeat runs taken in turns with the other front ends, and the
    same for a unit without calls, so that the cost of the headers alone can
    be told apart;
  - size per call: the stripped size of a program built from the unit, minus
    that of the same program without calls, divided by N.

Not part of the test run. Needs {fmt} (libfmt-dev) and a built libquon.so:

    bench/call_cost.py --lib /path/to/build [--calls 200] [--repeat 3]
"""

import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Placeholder forms that mean the same to both front ends, per argument kind.
FORMS = {
    "int": ["{}", "{:>8}", "{:<6}", "{:^9}", "{:08}", "{:+}", "{:x}", "{:#x}", "{:X}", "{:o}", "{:#b}", "{:*>7}"],
    "u64": ["{}", "{:>12}", "{:#X}", "{:020}", "{:x}", "{:<14}"],
    "dbl": ["{}", "{:.3}", "{:e}", "{:>12.2}", "{:+}", "{:<10}", "{:E}"],
    "str": ["{}", "{:>10}", "{:<12}", "{:^8}", "{:.4}", "{:*^14}"],
    "bool": ["{}", "{:>6}"],
}
KINDS = ["int", "str", "dbl", "int", "u64", "str", "int", "bool", "dbl"]
WORDS = ["id", "user", "took", "size", "rate", "name", "left", "ok", "avg", "from", "at", "of", "to", "total"]


def templates(count):
    """`count` distinct (template, kinds) pairs of 1 to 4 placeholders."""
    out = []
    seen = set()
    k = 0
    while len(out) < count:
        n = 1 + (k * 7) % 4
        kinds = [KINDS[(k * 5 + j * 3) % len(KINDS)] for j in range(n)]
        text = ""
        for j, kind in enumerate(kinds):
            forms = FORMS[kind]
            text += WORDS[(k + j * 5) % len(WORDS)] + "=" + forms[(k * 3 + j) % len(forms)]
            text += " " if j + 1 < n else ""
        if k % 3 == 0:
            text += "\\n"
        if k % 11 == 0:
            text = "[" + text + "]"
        if text in seen:
            text += " #%d" % k
        seen.add(text)
        out.append((text, kinds))
        k += 1
    return out


ARG = {"int": "in.i", "u64": "in.u", "dbl": "in.d", "str": "in.s", "bool": "in.b"}


def unit(front, calls):
    """Source of the unit with `calls` calls through `front`."""
    if front == "quon":
        head = ['#include "base/fmt/fmt.hpp"', '#include "heap/fmt/format.hpp"',
                "struct Inputs { int i; quon::u64 u; double d; quon::str s; bool b; };",
                "void consume(const quon::String&);"]
        call = 'consume(quon::format<"{t}">({a}));'
    else:
        head = ["#include <fmt/format.h>" if front == "fmt" else "#include <fmt/compile.h>",
                "#include <string>",
                "#include <string_view>",
                "struct Inputs { int i; unsigned long long u; double d; std::string_view s; bool b; };",
                "void consume(const std::string&);"]
        call = 'consume(fmt::format("{t}", {a}));' if front == "fmt" else 'consume(fmt::format(FMT_COMPILE("{t}"), {a}));'
    body = []
    for text, kinds in templates(calls):
        body.append("    " + call.format(t=text, a=", ".join(ARG[x] for x in kinds)))
    return "\n".join(head + ["void run(const Inputs& in) {"] + body + ["}", ""])


def support(front):
    """The rest of the program: main, the inputs and the sink."""
    if front == "quon":
        return "\n".join([
            '#include "heap/fmt/format.hpp"',
            "struct Inputs { int i; quon::u64 u; double d; quon::str s; bool b; };",
            "void run(const Inputs&);",
            "volatile quon::usize total;",
            "void consume(const quon::String& s) { total = total + s.len(); }",
            'int main(int argc, char**) { run(Inputs{argc, 7, 2.5, "text", argc > 1}); return 0; }',
            ""])
    return "\n".join([
        "#include <string>",
        "#include <string_view>",
        "struct Inputs { int i; unsigned long long u; double d; std::string_view s; bool b; };",
        "void run(const Inputs&);",
        "volatile unsigned long total;",
        "void consume(const std::string& s) { total = total + s.size(); }",
        'int main(int argc, char**) { run(Inputs{argc, 7, 2.5, "text", argc > 1}); return 0; }',
        ""])


def cpu_time(cmd):
    """CPU time of one run of `cmd` (user + system); fails loudly."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if r.returncode != 0:
        sys.exit("command failed: %s\n%s" % (" ".join(cmd), r.stdout[:4000]))
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--lib", required=True, help="build directory holding libquon.so")
    ap.add_argument("--calls", type=int, default=200)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--compilers", default="g++,clang++")
    ap.add_argument("--fronts", default="quon,fmt,compile")
    ap.add_argument("--keep", help="write the generated files into this directory")
    args = ap.parse_args()

    work = args.keep or tempfile.mkdtemp(prefix="call_cost.")
    os.makedirs(work, exist_ok=True)
    fronts = args.fronts.split(",")
    print("%d calls, -O2, best of %d; sizes of stripped programs" % (args.calls, args.repeat))
    print("%-8s %-8s %10s %10s %10s %12s" % ("compiler", "front", "compile s", "headers s", "per call", "size/call B"))
    for cxx in args.compilers.split(","):
        flags = [cxx, "-std=c++20", "-O2", "-I" + ROOT]
        units = {}
        for front in fronts:
            sup_src = os.path.join(work, "support_%s.cpp" % front)
            with open(sup_src, "w") as f:
                f.write(support(front))
            sup_obj = os.path.join(work, "support_%s_%s.o" % (front, cxx))
            cpu_time(flags + ["-c", sup_src, "-o", sup_obj])
            for n in (0, args.calls):
                src = os.path.join(work, "calls_%s_%d.cpp" % (front, n))
                with open(src, "w") as f:
                    f.write(unit(front, n))
                units[front, n] = (src, os.path.join(work, "calls_%s_%d_%s.o" % (front, n, cxx)), sup_obj)
        # The front ends take turns, so that a change of load on the machine
        # weighs on all of them alike; each keeps its least time.
        times = {}
        for _ in range(args.repeat):
            for key, (src, obj, _) in units.items():
                t = cpu_time(flags + ["-c", src, "-o", obj])
                times[key] = min(t, times.get(key, t))
        results = {}
        for front in fronts:
            libs = ["-L" + args.lib, "-Wl,-rpath," + args.lib, "-lquon"] if front == "quon" else ["-lfmt"]
            row = {}
            for n in (0, args.calls):
                _, obj, sup_obj = units[front, n]
                exe = os.path.join(work, "prog_%s_%d_%s" % (front, n, cxx))
                cpu_time([cxx, obj, sup_obj, "-o", exe] + libs)
                cpu_time(["strip", exe])
                row["time%d" % n] = times[front, n]
                row["size%d" % n] = os.path.getsize(exe)
            results[front] = row
            per_call = (row["time%d" % args.calls] - row["time0"]) / args.calls * 1000
            size = (row["size%d" % args.calls] - row["size0"]) / args.calls
            print("%-8s %-8s %10.2f %10.2f %8.1fms %12.0f" % (
                cxx, front, row["time%d" % args.calls], row["time0"], per_call, size))
        if "quon" in results and "fmt" in results:
            q, p = results["quon"], results["fmt"]
            n = args.calls
            print("%-8s quon/fmt: compile time %.2fx, size per call %.2fx" % (
                cxx, q["time%d" % n] / p["time%d" % n],
                (q["size%d" % n] - q["size0"]) / (p["size%d" % n] - p["size0"])))
    if not args.keep:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
