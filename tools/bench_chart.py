#!/usr/bin/env python3
"""Draws the ratio table of Google Benchmark JSON reports as SVG charts.

One chart per report (an area: bench_search.json gives bench_search.svg), one
panel per benchmark group and peer, one bar per case: the ratio zorch / peer
as tools/bench_ratios.py computes it, drawn from the 1.0 line on a logarithmic
axis, so that a bar to the right means zorch is faster and one to the left
that the peer is.

usage: bench_chart.py --out DIR REPORT.json [REPORT.json ...]
"""
import argparse
import json
import os
from collections import OrderedDict

import matplotlib

matplotlib.use("svg")
matplotlib.rcParams["svg.fonttype"] = "none"  # text stays text: a tenth of the size, and searchable
import matplotlib.pyplot as plt  # noqa: E402  (the back end is chosen first)
import matplotlib.ticker  # noqa: E402

from bench_ratios import add_cases, ratio, sorted_cases  # noqa: E402

BAR_HEIGHT_INCHES = 0.16
# Axis marks in steps of 1, 2 and 5, only the powers of ten on a wide axis;
# a narrow one also marks 0.8 and 1.25.
DECADES = [10.0 ** e for e in range(-2, 7)]
STEPS = [m * decade for decade in DECADES for m in (1, 2, 5)]
NEAR_ONE = [0.8, 1.25]


def ticks(low, high):
    span = high / low
    marks = DECADES if span > 500 else STEPS + (NEAR_ONE if span < 20 else [])
    return sorted(mark for mark in marks if low <= mark <= high)
FASTER, SLOWER = "#2b8a3e", "#c92a2a"


def panels(report_path):
    """(group, peer) -> [(case, ratio)], in the report's order."""
    with open(report_path) as f:
        entries = json.load(f)["benchmarks"]
    result = OrderedDict()
    for (group, case), impls in sorted_cases(add_cases(OrderedDict(), entries)).items():
        ours = impls.get("zorch")
        if ours is None:
            continue
        for impl, entry in impls.items():
            if impl != "zorch":
                result.setdefault((group, impl), []).append((case, ratio(ours, entry)))
    return OrderedDict(sorted(result.items(), key=lambda item: item[0]))


def draw(title, groups, path):
    heights = [len(bars) + 2 for bars in groups.values()]
    inches = BAR_HEIGHT_INCHES * sum(heights) + 0.6
    figure, axes = plt.subplots(len(groups), 1, squeeze=False, figsize=(8, inches),
                                gridspec_kw={"height_ratios": heights})
    every = [value for bars in groups.values() for _, value in bars]
    low, high = min(every + [0.5]) / 1.25, max(every + [2.0]) * 1.25
    for axis, ((group, peer), bars) in zip(axes[:, 0], groups.items()):
        names = [case for case, _ in bars]
        values = [value for _, value in bars]
        rows = range(len(bars))
        axis.barh(rows, [value - 1.0 for value in values], left=1.0, height=0.7,
                  color=[FASTER if value >= 1.0 else SLOWER for value in values])
        axis.axvline(1.0, color="black", linewidth=0.8)
        axis.set_xscale("log")
        axis.set_xlim(low, high)
        axis.set_xticks(ticks(low, high), minor=False)
        axis.xaxis.set_major_formatter(matplotlib.ticker.FormatStrFormatter("%g"))
        axis.xaxis.set_minor_locator(matplotlib.ticker.NullLocator())
        axis.set_yticks(list(rows), names, fontsize=6)
        axis.invert_yaxis()
        axis.tick_params(axis="x", labelsize=6)
        axis.set_title(f"{group}: zorch / {peer}", fontsize=7, loc="left")
        for row, value in zip(rows, values):
            axis.annotate(f"{value:.2f}", (value, row), fontsize=5, va="center",
                          xytext=(2 if value >= 1.0 else -2, 0), textcoords="offset points",
                          ha="left" if value >= 1.0 else "right")
    figure.suptitle(f"{title}: throughput ratio zorch / peer (right of 1.0: zorch faster)", fontsize=8)
    figure.tight_layout(rect=(0, 0, 1, 1 - 0.25 / inches))  # room for the title
    figure.savefig(path, metadata={"Date": None})
    plt.close(figure)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("reports", nargs="+")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for report in args.reports:
        title = os.path.splitext(os.path.basename(report))[0]
        groups = panels(report)
        if groups:
            draw(title, groups, os.path.join(args.out, title + ".svg"))


if __name__ == "__main__":
    main()
