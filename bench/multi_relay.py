#!/usr/bin/env python3
"""Many relays, one central PostgreSQL database.

Starts N relay processes (each in its own folder, with its own settings, device and KC source file
of M samples; the relays share K machines) against one PostgreSQL target, runs them headless until
every sample is relayed or the time limit passes, stops them with SIGTERM and reports what the
target holds: machine runs per machine, day and activation, batches, lost and duplicate samples.

  bench/multi_relay.py [--relays 20] [--samples 10] [--machines 5] [--build build]
                       [--outage 60] [--hang-stop]

With --outage S the server is then stopped for S seconds and the connection-failure lines the
relays print meanwhile are counted; with --hang-stop the relays are stopped (SIGTERM) while every
process of the server is frozen (SIGSTOP), and the seconds until the last relay exits are shown.
Both need the script's own cluster.

It starts its own PostgreSQL cluster with scripts/pgtest (port TQC_PG_PORT, default 55470) unless
TQC_PG_HOST, TQC_PG_PORT and TQC_PG_USER name a running one. Needs travenor-qc, tqc-demo-seed and
tqc-createdb in the build folder.
"""

import argparse
import datetime
import os
import pathlib
import random
import shlex
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
DATABASE = "relaybench"
RODS_PER_SAMPLE = 20
# The demo's measurements (column, nominal, spread) that its settings map.
MEASURES = [("Weight", 0.7, 0.012), ("Size", 24.3, 0.06), ("PD", 420.0, 9.0),
            ("FilterVent", 28.0, 1.2), ("PDClosed", 520.0, 11.0), ("Ovality", 0.25, 0.06)]
# The look-up tables of the demo target that the relays read, in an order their keys allow.
LOOKUP_TABLES = ["xcftSystem", "xlutProductType", "xlutProduct", "xlutMachineType", "xlutMachine",
                 "xlutDevice", "xlutInspItemLib", "xlutInspItem"]


def log(message):
    print(f"multi_relay: {message}", flush=True)


class Postgres:
    """psql against the target server; statements are fixed texts, values travel as CSV."""

    def __init__(self, host, port, user):
        self.env = dict(os.environ, PGHOST=host, PGPORT=str(port), PGUSER=user)

    def run(self, sql, database=DATABASE, stdin=None):
        result = subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-At", "-F", "|",
                                 "-d", database, "-c", sql], env=self.env, input=stdin,
                                capture_output=True, text=True, check=False)
        if result.returncode != 0:
            raise RuntimeError(f"psql failed: {result.stderr.strip()}")
        return [line.split("|") for line in result.stdout.splitlines() if line]

    def copy_rows(self, table, columns, rows):
        csv_lines = []
        for row in rows:
            cells = ['' if v is None else '"' + str(v).replace('"', '""') + '"' for v in row]
            csv_lines.append(",".join(cells))
        self.run(f"COPY {table} ({', '.join(columns)}) FROM STDIN WITH (FORMAT csv)",
                 stdin="\n".join(csv_lines) + "\n")


def start_cluster(workdir):
    if all(os.environ.get(v) for v in ("TQC_PG_HOST", "TQC_PG_PORT", "TQC_PG_USER")):
        return None, os.environ["TQC_PG_HOST"], os.environ["TQC_PG_PORT"], os.environ["TQC_PG_USER"]
    folder = workdir / "pg"
    env = dict(os.environ, TQC_PG_PORT=os.environ.get("TQC_PG_PORT", "55470"))
    out = subprocess.run([str(ROOT / "scripts/pgtest"), "start", str(folder)], env=env,
                         capture_output=True, text=True, check=True).stdout
    values = dict(part.split("=", 1) for part in out.replace("export ", "").split())
    return folder, values["TQC_PG_HOST"], values["TQC_PG_PORT"], values["TQC_PG_USER"]


class Cluster:
    """The script's own server: stopped and started again, or frozen and thawed."""

    def __init__(self, folder):
        self.data = folder / "data"
        self.bin = sorted(pathlib.Path("/usr/lib/postgresql").glob("*/bin"))[-1]

    def pg_ctl(self, *arguments):
        command = [str(self.bin / "pg_ctl"), "-D", str(self.data), "-w", *arguments]
        if os.geteuid() == 0:
            command = ["runuser", "-u", "postgres", "--"] + command
        subprocess.run(command, check=True, capture_output=True)

    def stop(self):
        # The options it was started with, for the start again: all but the program and -D DIR.
        words = shlex.split((self.data / "postmaster.opts").read_text())[1:]
        at = words.index("-D")
        self.options = shlex.join(words[:at] + words[at + 2:])
        self.pg_ctl("-m", "fast", "stop")

    def start(self):
        self.pg_ctl("-l", str(self.data.parent / "server.log"), "-o", self.options, "start")

    def processes(self):
        postmaster = int((self.data / "postmaster.pid").read_text().split()[0])
        children = subprocess.run(["pgrep", "-P", str(postmaster)], capture_output=True,
                                  text=True, check=False).stdout.split()
        return [postmaster] + [int(c) for c in children]

    def signal_all(self, number):
        for pid in self.processes():
            os.kill(pid, number)


def failure_lines(folders):
    return sum(path.read_text(errors="replace").count("Connection Error")
               for path in (f / "relay.log" for f in folders))


def set_ini_values(path, values):
    """Sets keys of an INI file in place: {(section, key): value}; keeps every other line."""
    lines = path.read_text().splitlines()
    pending = dict(values)
    section = None
    out = []

    def flush(current):
        for (sec, key), value in list(pending.items()):
            if current is not None and sec.lower() == current.lower():
                out.append(f"{key}={value}")
                del pending[(sec, key)]

    for line in lines:
        stripped = line.strip()
        if stripped.startswith("[") and stripped.endswith("]"):
            flush(section)
            section = stripped[1:-1]
        elif "=" in stripped and section is not None:
            key = stripped.split("=", 1)[0].strip()
            match = next((k for k in pending if k[0].lower() == section.lower()
                          and k[1].lower() == key.lower()), None)
            if match:
                out.append(f"{match[1]}={pending.pop(match)}")
                continue
        out.append(line)
    flush(section)
    for (sec, key), value in pending.items():
        out += [f"[{sec}]", f"{key}={value}"]
    path.write_text("\r\n".join(out) + "\r\n")


def fill_source(path, machine, samples, first_time, spacing_seconds=7):
    """Replaces the demo source's samples with `samples` of the given machine, evenly apart."""
    rng = random.Random(str(path))
    with sqlite3.connect(path) as db:
        db.execute("DELETE FROM RodData")
        db.execute("DELETE FROM SampleData")
        for number in range(1, samples + 1):
            stamp = first_time + datetime.timedelta(seconds=spacing_seconds * (number - 1))
            db.execute("INSERT INTO SampleData (SampleNumber, Time, Machine, Product) "
                       "VALUES (?, ?, ?, ?)",
                       (number, stamp.strftime("%Y-%m-%d %H:%M:%S"), machine, "KS20-DEMO"))
            for rod in range(1, RODS_PER_SAMPLE + 1):
                values = [round(rng.gauss(nominal, spread), 3) for _, nominal, spread in MEASURES]
                db.execute("INSERT INTO RodData (SampleNumber, Rod, "
                           + ", ".join(c for c, _, _ in MEASURES)
                           + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?)", [number, rod] + values)


def seed_target(pg, build, template):
    """Creates the target database and copies the demo's look-up rows into it."""
    pg.run(f"DROP DATABASE IF EXISTS {DATABASE}", database="postgres")
    subprocess.run([str(build / "tools/createdb/tqc-createdb"), "target", "--postgres", DATABASE,
                    "--host", pg.env["PGHOST"], "--port", pg.env["PGPORT"],
                    "--user", pg.env["PGUSER"], "--schema-dir", str(ROOT / "schema")],
                   check=True, capture_output=True)
    with sqlite3.connect(template) as db:
        for table in LOOKUP_TABLES:
            cursor = db.execute(f"SELECT * FROM {table}")
            columns = [c[0] for c in cursor.description]
            pg.copy_rows(table, columns, cursor.fetchall())
        machine = db.execute("SELECT * FROM xlutMachine")
        return [c[0] for c in machine.description], machine.fetchone()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--relays", type=int, default=20)
    parser.add_argument("--samples", type=int, default=10, help="samples per relay")
    parser.add_argument("--machines", type=int, default=5, help="machines the relays share")
    parser.add_argument("--build", default="build", help="build folder (relative to the root)")
    parser.add_argument("--time-limit", type=int, default=300, help="seconds")
    parser.add_argument("--poll-rate", type=int, default=10, help="PollRate of the relays")
    parser.add_argument("--outage", type=int, default=0, help="seconds the server is down")
    parser.add_argument("--hang-stop", action="store_true",
                        help="stop the relays while the server is frozen")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    build = (ROOT / args.build).resolve()
    relay_binary = build / "src/app/travenor-qc"
    for binary in (relay_binary, build / "tools/demo/tqc-demo-seed",
                   build / "tools/createdb/tqc-createdb"):
        if not binary.exists():
            sys.exit(f"multi_relay: {binary} is missing: build it first")

    workdir = pathlib.Path(tempfile.mkdtemp(prefix="tqc-multi-relay-"))
    workdir.chmod(0o755)  # the cluster's own user must reach its folder inside
    cluster, host, port, user = start_cluster(workdir)
    pg = Postgres(host, port, user)
    relays = []
    folders = []
    try:
        if (args.outage or args.hang_stop) and cluster is None:
            sys.exit("multi_relay: --outage and --hang-stop need the script's own cluster")
        template = workdir / "template"
        subprocess.run([str(build / "tools/demo/tqc-demo-seed"), str(template)], check=True,
                       capture_output=True)
        names, machine_row = seed_target(pg, build, next(template.glob("*target*.db")))
        machines = [f"MK-{m + 1:02d}" for m in range(args.machines)]
        extra = []
        for machine in machines[1:]:
            row = list(machine_row)
            row[names.index("kcMachine")] = machine
            extra.append(row)
        pg.copy_rows("xlutMachine", names, extra)
        pg.copy_rows("xlutDevice", ["kcDevice", "strDeviceDesc"],
                     [(f"BENCH-{i + 1:02d}", f"Bench relay {i + 1}") for i in range(args.relays)])

        # Every sample within the age limit, the newest a few seconds old.
        first_time = datetime.datetime.now().replace(microsecond=0) - datetime.timedelta(
            seconds=7 * args.samples + 5)
        log(f"{args.relays} relays, {args.samples} samples each, {args.machines} machines, "
            f"PostgreSQL {host}:{port}, folder {workdir}")
        started = time.monotonic()
        for i in range(args.relays):
            folder = workdir / f"relay-{i + 1:02d}"
            folders.append(folder)
            shutil.copytree(template, folder)
            source = next(folder.glob("*source*.db"))
            fill_source(source, machines[i % args.machines], args.samples, first_time)
            set_ini_values(folder / "TravenorQC.ini", {
                ("Connections", "dbConnOption"): "1",
                ("Connections", "dbServerKind"): "POSTGRESQL",
                ("Connections", "dbServer"): f"{host}:{port}",
                ("Connections", "dbDatabase"): DATABASE,
                ("Connections", "dbTargetUserID"): user,
                ("Connections", "dbTargetPassword"): "",
                ("Connections", "dbSourceFile"): str(source),
                ("Data Mapping", "DeviceCode"): f"BENCH-{i + 1:02d}",
                ("Data Collection", "PollRate"): str(args.poll_rate),
                ("Data Collection", "ScanSamples"): str(max(5, args.samples)),
                ("Misc Settings", "DelayPoll"): "1",
                ("Misc Settings", "DebugWindow"): "0",
            })
            output = open(folder / "relay.log", "w")
            relays.append(subprocess.Popen(
                [str(relay_binary), "--folder", str(folder)], cwd=folder, stdout=output,
                stderr=subprocess.STDOUT, env=dict(os.environ, QT_QPA_PLATFORM="offscreen")))

        expected = args.relays * args.samples
        batches = 0
        while time.monotonic() - started < args.time_limit:
            batches = int(pg.run("SELECT count(*) FROM xdatInspBatch")[0][0])
            if batches >= expected or any(r.poll() is not None for r in relays):
                break
            time.sleep(2)
        elapsed = time.monotonic() - started
        server = Cluster(cluster) if cluster is not None else None
        outage_lines = None
        if args.outage:
            before = failure_lines(folders)
            server.stop()
            time.sleep(args.outage)
            outage_lines = failure_lines(folders) - before
            server.start()
            time.sleep(3 * args.poll_rate)  # the relays find the server again
        if args.hang_stop:
            server.signal_all(signal.SIGSTOP)
            time.sleep(2 * args.poll_rate)  # the relays' next calls hang
        stop_started = time.monotonic()
        for relay in relays:
            if relay.poll() is None:
                relay.send_signal(signal.SIGTERM)
        exits = [relay.wait(timeout=120) for relay in relays]
        stop_seconds = time.monotonic() - stop_started
        if args.hang_stop:
            server.signal_all(signal.SIGCONT)

        runs = pg.run("SELECT count(*), count(DISTINCT (kcMachine, dtRunDate, dtActivation)),"
                      " coalesce(sum(intSamples), 0) FROM xdatMachineRun")[0]
        batches, distinct = pg.run("SELECT count(*), count(DISTINCT (kcDevice, dtBatchDate))"
                                   " FROM xdatInspBatch")[0]
        miscounted = pg.run("SELECT count(*) FROM xdatMachineRun r WHERE r.intSamples <>"
                            " (SELECT count(*) FROM xdatInspBatch b WHERE b.kcRun = r.kcRun)")[0][0]
        values = pg.run("SELECT count(*) FROM xdatInspBatchIndv")[0][0]
        batches, distinct = int(batches), int(distinct)
        print(f"relays                  {args.relays} ({args.machines} machines)")
        print(f"samples in the sources  {expected}")
        print(f"seconds until done      {elapsed:.0f}")
        print(f"relay exit codes        {sorted(set(exits))}")
        print(f"machine runs            {runs[0]} for {runs[1]} machine/day/activation "
              f"(extra runs: {int(runs[0]) - int(runs[1])}), intSamples total {runs[2]}, "
              f"runs whose intSamples differs from their batches: {miscounted}")
        print(f"batches                 {batches}, value rows {values}")
        print(f"lost samples            {expected - distinct}")
        print(f"duplicate samples       {batches - distinct}")
        if outage_lines is not None:
            print(f"server down {args.outage} s        {outage_lines} connection-failure lines from "
                  f"{args.relays} relays ({outage_lines / args.relays:.1f} per relay)")
        print(f"seconds to stop         {stop_seconds:.1f}"
              + (" (server frozen)" if args.hang_stop else ""))
        return 0 if (expected == distinct == batches and runs[0] == runs[1]
                     and miscounted == "0") else 1
    finally:
        for relay in relays:
            if relay.poll() is None:
                relay.kill()
        if cluster is not None:
            subprocess.run([str(ROOT / "scripts/pgtest"), "stop", str(cluster)], check=False)
        if args.keep:
            log(f"kept {workdir}")
        else:
            shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
