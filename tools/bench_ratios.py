#!/usr/bin/env python3
"""Prints the ratio table of a Google Benchmark JSON report.

Benchmarks are named GROUP:IMPL/CASE (for example FindC:zorch/4096 and
FindC:memchr/4096). For every GROUP and CASE the zorch entry is compared with
each peer measured in the same run: ratio = zorch throughput / peer
throughput (above 1 means zorch is faster). Throughput is bytes_per_second
when both report it, else the inverse of the real time.

usage: bench_ratios.py REPORT.json [REPORT.json ...]
       (make a report with: BENCH --benchmark_out=REPORT.json --benchmark_out_format=json)
"""
import json
import os
import re
import sys
from collections import OrderedDict


def throughput(entry):
    if "bytes_per_second" in entry:
        return float(entry["bytes_per_second"])
    return 1.0 / float(entry["real_time"])


def human_rate(bytes_per_second):
    for unit, scale in (("GB/s", 1e9), ("MB/s", 1e6), ("KB/s", 1e3)):
        if bytes_per_second >= scale:
            return f"{bytes_per_second / scale:.2f} {unit}"
    return f"{bytes_per_second:.0f} B/s"


def add_cases(cases, entries):
    """Files each median (or single-run) entry of a report under (group, case) and impl."""
    for entry in entries:
        if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") != "median":
            continue
        name = entry.get("run_name", entry["name"])
        if ":" not in name or "/" not in name:
            continue
        group, rest = name.split(":", 1)
        impl, _, case = rest.partition("/")
        cases.setdefault((group, case), OrderedDict())[impl] = entry
    return cases


def natural_key(text):
    """Orders "16-mid" before "256-mid" and "n8" before "n32": digit runs by value."""
    return [(0, int(part), "") if part.isdigit() else (1, 0, part) for part in re.findall(r"\d+|\D+", text)]


def sorted_cases(cases):
    """The (group, case) entries by group, then case in natural order: a report
    of interleaved repetitions lists them in the order they last ran."""
    return OrderedDict(sorted(cases.items(), key=lambda item: (item[0][0], natural_key(item[0][1]))))


def ratio(ours, peer):
    """zorch / peer: by bytes per second when both report it, else by time."""
    if "bytes_per_second" in ours and "bytes_per_second" in peer:
        return throughput(ours) / throughput(peer)
    return float(peer["real_time"]) / float(ours["real_time"])


def main(paths):
    # Each report's cases apart: two programs may use the same group and case
    # names for different work (bench_calls and bench_edit both have Concat/64).
    reports = []  # [(group, case) -> {impl: entry}], one per report
    context = None
    for path in paths:
        with open(path) as f:
            report = json.load(f)
        context = context or report.get("context", {})
        program = os.path.splitext(os.path.basename(path))[0]
        reports.append((program, add_cases(OrderedDict(), report["benchmarks"])))
    if context:
        print(f"Machine: {context.get('host_name', '?')}, {context.get('num_cpus', '?')} CPUs at "
              f"{context.get('mhz_per_cpu', '?')} MHz; caches "
              + ", ".join(f"L{c['level']} {c['type']} {c['size'] // 1024} KiB" for c in context.get("caches", [])))
        print()
    print("| program | benchmark | case | zorch | peer | peer throughput | ratio (zorch / peer) |")
    print("|---|---|---|---|---|---|---|")
    for program, (group, case), impls in ((p, *item) for p, cases in reports for item in sorted_cases(cases).items()):
        ours = impls.get("zorch")
        if ours is None:
            continue
        for impl, entry in sorted(impls.items()):
            if impl == "zorch":
                continue
            both_bytes = "bytes_per_second" in ours and "bytes_per_second" in entry
            ours_rate = human_rate(ours["bytes_per_second"]) if both_bytes else f"{ours['real_time']:.1f} {ours['time_unit']}"
            peer_rate = human_rate(entry["bytes_per_second"]) if both_bytes else f"{entry['real_time']:.1f} {entry['time_unit']}"
            print(f"| {program} | {group} | {case} | {ours_rate} | {impl} | {peer_rate} | {ratio(ours, entry):.2f} |")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1:])
