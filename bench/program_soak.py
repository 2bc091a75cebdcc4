#!/usr/bin/env python3
"""Memory of the whole program over a long run.

Seeds the demo folder (its SQLite target and KC source), fills the source with N samples of 20
rods one second apart, all within the age limit, and starts the relay headless (offscreen, with its main window, event box,
debug window and logs as the demo sets them) to relay them all through its own polling cycle.
Reads the relay's resident set size from /proc beside the target's batch count and prints it at
the start and every --every batches; `last_half_kb` is what the second half of the samples added
(target: under 1 MB, a plateau).

  bench/program_soak.py [--samples 20000] [--every 5000] [--build build-bench]

Needs travenor-qc and tqc-demo-seed in the build folder; its figures mean something only in a
build without sanitizers.
"""

import argparse
import datetime
import os
import pathlib
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

from multi_relay import ROOT, fill_source, set_ini_values


def resident_kib(pid):
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return -1


def batches_in(target):
    # Read while the relay writes: a busy moment only delays the reading.
    with sqlite3.connect(f"file:{target}?mode=ro", uri=True, timeout=30) as db:
        return db.execute("SELECT count(*) FROM xdatInspBatch").fetchone()[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--samples", type=int, default=20000)
    parser.add_argument("--every", type=int, default=5000, help="batches between two readings")
    parser.add_argument("--build", default="build-bench", help="build folder (relative to the root)")
    parser.add_argument("--stall", type=int, default=120,
                        help="seconds without a new batch that end the run")
    args = parser.parse_args()
    build = (ROOT / args.build).resolve()
    relay_binary = build / "src/app/travenor-qc"
    seed = build / "tools/demo/tqc-demo-seed"
    for binary in (relay_binary, seed):
        if not binary.exists():
            sys.exit(f"program_soak: {binary} is missing: build it first")

    folder = pathlib.Path(tempfile.mkdtemp(prefix="tqc-program-soak-"))
    subprocess.run([str(seed), str(folder)], check=True, capture_output=True)
    source = next(folder.glob("*source*.db"))
    target = next(folder.glob("*target*.db"))
    machine = sqlite3.connect(target).execute("SELECT kcMachine FROM xlutMachine").fetchone()[0]
    first_time = datetime.datetime.now().replace(microsecond=0) - datetime.timedelta(
        seconds=args.samples + 5)
    fill_source(source, machine, args.samples, first_time, spacing_seconds=1)
    set_ini_values(folder / "TravenorQC.ini", {
        ("Data Collection", "PollRate"): "1",
        ("Data Collection", "MaxAge"): str(args.samples // 60 + 60),
        ("Misc Settings", "DelayPoll"): "1",
    })

    relay = subprocess.Popen([str(relay_binary), "--folder", str(folder)], cwd=folder,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    readings = []
    try:
        started = last_progress = time.monotonic()
        next_reading = 0
        batches = 0
        while time.monotonic() - last_progress < args.stall and relay.poll() is None:
            counted = batches_in(target)
            if counted > batches:
                batches, last_progress = counted, time.monotonic()
            if batches >= next_reading:
                readings.append((batches, resident_kib(relay.pid), time.monotonic() - started))
                print(f"program_soak: {batches:6d} batches  RSS {readings[-1][1] / 1024:6.1f} MB"
                      f"  at {readings[-1][2]:5.0f} s", flush=True)
                next_reading = (batches // args.every + 1) * args.every
            if batches >= args.samples:
                break
            time.sleep(0.5)
    finally:
        relay.send_signal(signal.SIGTERM)
        relay.wait(timeout=60)
    half = next((r for r in readings if r[0] >= args.samples // 2), None)
    if readings[-1][0] < args.samples or half is None:
        sys.exit(f"program_soak: only {readings[-1][0]} of {args.samples} samples relayed "
                 f"(folder {folder})")
    print(f"last_half_kb {readings[-1][1] - half[1]}  (from {half[0]} to {readings[-1][0]} "
          f"batches)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
