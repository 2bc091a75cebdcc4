#!/usr/bin/env python3
"""Prints reference figures for the statistics fixtures of tst_batchcomputations.cpp.

Computed with the standard library's exact-arithmetic statistics module, independently of the
relay's code. Paste changed figures into the test table by hand; the test never runs this script.
"""
import statistics

FIXTURES = {
    "ordinary": [10.1, 10.3, 10.2],
    "mean zero": [-1.0, 1.0],
    "all equal": [5.0, 5.0, 5.0],
    "large offset": [1000000000.1, 1000000000.2, 1000000000.3],
    "inner range": [2.0, 4.0],  # elements 1..2 of 1, 2, 4, 8
    "whole array": [1.0, 2.0, 4.0, 8.0],
}

for name, values in FIXTURES.items():
    mean = statistics.fmean(values)
    sd = statistics.stdev(values)
    cov = 0.0 if mean == 0 else sd / mean * 100
    print(f"{name}: min={min(values)!r} max={max(values)!r} mean={mean!r} sd={sd!r} "
          f"n={len(values)} cov={cov!r} rng={max(values) - min(values)!r}")

# What the one-pass sum-of-squares formula gives for the same data, for comparison.
for name, values in FIXTURES.items():
    n, s, ss = len(values), sum(values), sum(v * v for v in values)
    radicand = (ss - s * s / n) / (n - 1)
    print(f"{name}: one-pass radicand={radicand!r}")
