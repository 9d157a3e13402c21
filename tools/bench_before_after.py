#!/usr/bin/env python3
"""Measures two builds of the library with the same benchmark programs.

Each round runs every program once against each library directory, the two
alternating (before, after, before, after, ...), so that both see the same
machine. A round gives, per case, the ratio zorch / peer as
tools/bench_ratios.py computes it (medians of the program's repetitions); the
table shows, per case and peer, the median of the rounds' ratios for each
library. The programs load libzorch.so through their run path, which
LD_LIBRARY_PATH overrides.

With --interleave, each program runs its repetitions in random order
across its cases (Google Benchmark's random interleaving), so that a change
of machine state during a run spreads over all of them.

usage: bench_before_after.py --before DIR --after DIR [--rounds N] [--cpu N]
                             [--repetitions N] [--interleave] PROGRAM[:FILTER] ...
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
from collections import OrderedDict

from bench_ratios import add_cases, natural_key, ratio


def run(program, regex, libdir, cpu, out, repetitions, interleave):
    command = [program, "--benchmark_min_time=0.1", f"--benchmark_repetitions={repetitions}",
               "--benchmark_report_aggregates_only=true", f"--benchmark_out={out}",
               "--benchmark_out_format=json"]
    if interleave:
        command.append("--benchmark_enable_random_interleaving=true")
    if regex:
        command.append(f"--benchmark_filter={regex}")
    if cpu is not None:
        command = ["taskset", "-c", str(cpu)] + command
    env = dict(os.environ, LD_LIBRARY_PATH=libdir)
    subprocess.run(command, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        return json.load(f)["benchmarks"]


def ratios(entries):
    result = OrderedDict()
    for (group, case), impls in add_cases(OrderedDict(), entries).items():
        ours = impls.get("zorch")
        for impl, entry in impls.items():
            if impl != "zorch" and ours is not None:
                result[(group, case, impl)] = ratio(ours, entry)
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--before", required=True)
    parser.add_argument("--after", required=True)
    parser.add_argument("--rounds", type=int, default=4)
    parser.add_argument("--cpu", type=int)
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--interleave", action="store_true")
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    seen = {"before": OrderedDict(), "after": OrderedDict()}
    with tempfile.TemporaryDirectory() as scratch:
        for round_number in range(args.rounds):
            for label in ("before", "after"):
                for spec in args.programs:
                    program, _, regex = spec.partition(":")
                    out = os.path.join(scratch, "report.json")
                    entries = run(program, regex, getattr(args, label), args.cpu, out, args.repetitions,
                                  args.interleave)
                    # Keyed by program too: two programs may name different work alike.
                    for key, value in ratios(entries).items():
                        seen[label].setdefault((program,) + key, []).append(value)
            print(f"round {round_number + 1} of {args.rounds} done", file=sys.stderr)
    print("| benchmark | case | peer | before | after |")
    print("|---|---|---|---|---|")
    in_order = sorted(seen["after"].items(),
                      key=lambda item: (args.programs.index(next(p for p in args.programs if p.partition(":")[0] == item[0][0])),
                                        item[0][1], natural_key(item[0][2]), item[0][3]))
    for key, values in in_order:
        before = seen["before"].get(key)
        shown = f"{statistics.median(before):.2f}" if before else "-"
        print(f"| {key[1]} | {key[2]} | {key[3]} | {shown} | {statistics.median(values):.2f} |")


if __name__ == "__main__":
    main()
