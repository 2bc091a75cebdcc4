"""The fleet console's HTTP layer against a running `tqc-admin serve` on a live SQLite target."""

import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

from prometheus_client.parser import text_string_to_metric_families

sys.path.insert(0, os.path.dirname(__file__))
import console_rig as rig  # noqa: E402

HOSTILE = "<script>alert(1)</script>"
READ = {"command": "Read Value", "section": "Data Collection", "key": "PollRate", "third": "30"}


def relay_query(workstation, device):
    return "/relay?" + urllib.parse.urlencode({"workstation": workstation, "device": device})


class ConsoleHttp(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.mkdtemp(prefix="tqc-console-")
        cls.folder = rig.seed(os.path.join(cls.temp, "site"))
        with rig.target_db(cls.folder) as db:
            db.executemany(
                "INSERT INTO xlogAppStatus (strWorkstation, strSoftwareCode, strVersion, dtStartup,"
                " dtServer, dtLocal, strMode, strRecent) VALUES (?, ?, '0.1.0', ?, ?, ?, ?, ?)",
                [("WS1", "DEV1", rig.db_time(-3600), rig.db_time(-5), rig.db_time(-5), "Running",
                  "Last Batch ID: 0"),
                 (HOSTILE, "DEV\"2", rig.db_time(-3600), rig.db_time(-900), rig.db_time(-900),
                  HOSTILE, HOSTILE)])
        cls.token_file = os.path.join(cls.temp, "token")
        with open(cls.token_file, "w") as f:
            f.write("correct-horse-battery-staple\n")
        os.chmod(cls.token_file, 0o600)

    @classmethod
    def tearDownClass(cls):
        rig.remove(cls.temp)

    def status_row(self, workstation="WS1"):
        with rig.target_db(self.folder) as db:
            return db.execute("SELECT strMode, strRecent FROM xlogAppStatus WHERE strWorkstation = ?",
                              (workstation,)).fetchone()

    def leave_row(self, mode, recent):
        with rig.target_db(self.folder) as db:
            db.execute("UPDATE xlogAppStatus SET strMode = ?, strRecent = ? WHERE strWorkstation = 'WS1'",
                       (mode, recent))

    def test_read_only_console(self):
        console = rig.Console(self.folder)
        try:
            self.assertIn("read-only", console.banner)
            for path, method, status in [
                ("/", "GET", 200), ("/healthz", "GET", 200), ("/fleet-table", "GET", 200),
                ("/static/console.css", "GET", 200), ("/static/console.js", "GET", 200),
                (relay_query("WS1", "DEV1"), "GET", 200), (relay_query("WS9", "DEV1"), "GET", 404),
                ("/relay?workstation=WS1", "GET", 400), (relay_query("WS1", "DEV1") + "&item=x", "GET", 400),
                ("/static/../main.cpp", "GET", 404), ("/nothing", "GET", 404),
                ("/", "PUT", 405), ("/command", "GET", 405),
            ]:
                with self.subTest(path=path, method=method):
                    self.assertEqual(console.get(path, method)[0], status)

            status, headers, page = console.get("/")
            self.assertIn("text/html", headers["Content-Type"])
            self.assertIn("default-src 'self'", headers["Content-Security-Policy"])
            self.assertEqual(headers["Referrer-Policy"], "no-referrer")
            self.assertNotIn(HOSTILE, page)
            self.assertIn("&lt;script&gt;alert(1)&lt;/script&gt;", page)
            self.assertIn("DEV&quot;2", page)
            self.assertLess(page.index("not reporting"), page.index(">WS1<"))
            status, _, page = console.get(relay_query(HOSTILE, "DEV\"2"))
            self.assertEqual(status, 200)
            self.assertNotIn(HOSTILE, page)
            self.assertIn("Read-only console", page)

            status, _, reply = console.post("/command", {**READ, "workstation": "WS1", "device": "DEV1",
                                                         "token": "anything"})
            self.assertEqual(status, 403)
            self.assertIn("Read-only console", reply)
            self.assertEqual(self.status_row()[0], "Running")

            status, headers, text = console.get("/metrics")
            self.assertTrue(headers["Content-Type"].startswith("text/plain; version=0.0.4"))
            samples = {(s.name, s.labels.get("workstation"), s.labels.get("device")): s.value
                       for family in text_string_to_metric_families(text) for s in family.samples}
            self.assertEqual(samples[("travenor_console_database_up", None, None)], 1)
            self.assertEqual(samples[("travenor_relay_up", "WS1", "DEV1")], 1)
            self.assertEqual(samples[("travenor_relay_up", HOSTILE, "DEV\"2")], 0)
            self.assertEqual(samples[("travenor_device_batches_last_hour", None, "DEV1")], 0)
        finally:
            console.stop()

    def test_commands_need_the_token(self):
        console = rig.Console(self.folder, "--allow-commands", "--token-file", self.token_file)
        try:
            self.assertIn("commands allowed", console.banner)
            self.assertNotIn("correct-horse", console.banner)
            target = {"workstation": "WS1", "device": "DEV1"}
            for token in [None, "", "correct-horse-battery-stapl", "correct-horse-battery-staplex",
                          "CORRECT-HORSE-BATTERY-STAPLE"]:
                with self.subTest(token=token):
                    fields = {**READ, **target, **({} if token is None else {"token": token})}
                    status, _, reply = console.post("/command", fields)
                    self.assertEqual(status, 403)
                    self.assertIn("Wrong or missing command token", reply)
                    self.assertEqual(self.status_row()[0], "Running")

            status, _, reply = console.post("/command", {**READ, **target, "command": "Format Disk",
                                                         "token": "correct-horse-battery-staple"})
            self.assertEqual(status, 400)

            status, _, reply = console.post("/command", {**READ, **target,
                                                         "token": "correct-horse-battery-staple"})
            self.assertEqual(status, 202, reply)
            self.assertEqual(self.status_row(), ("Read Value (xRem)", "[Data Collection]{PollRate}<30>"))
            answer = "/answer?" + urllib.parse.urlencode(
                {**target, "command": "Read Value", "request": "[Data Collection]{PollRate}<30>"})
            self.assertIn('"state":"waiting"', console.get(answer)[2])
            self.leave_row("Read Value (Proc)", "10")  # as the relay answers
            self.assertIn('"recent":"10"', console.get(answer)[2])
            self.assertIn('"state":"done"', console.get(answer)[2])
            self.leave_row("Running", "Last Batch ID: 0")

            # A pending password write never shows its value.
            self.leave_row("Write Value (xRem)", "[Connections]{dbTargetPassword}(n3w-secret)")
            self.assertNotIn("n3w-secret", console.get("/")[2])
            self.assertNotIn("n3w-secret", console.get(relay_query("WS1", "DEV1"))[2])
            self.leave_row("Running", "Last Batch ID: 0")
        finally:
            console.stop()

    def test_generated_token(self):
        console = rig.Console(self.folder, "--allow-commands")
        try:
            self.assertGreaterEqual(len(console.token), 32)
            status, _, reply = console.post("/command", {"command": "Sync Local DT", "workstation": "WS1",
                                                         "device": "DEV1", "token": console.token})
            self.assertEqual(status, 202, reply)
            self.assertEqual(self.status_row()[0], "Sync Local DT (xRem)")
        finally:
            console.stop()
            self.leave_row("Running", "Last Batch ID: 0")

    def test_absent_database_gives_a_clear_page(self):
        folder = rig.edit_ini(self.folder, [(r"^dbConnOption=.*$",
                                             "dbConnOption=1\ndbServerKind=POSTGRESQL\ndbServer=127.0.0.1:1\n"
                                             "dbLoginTimeout=3")],
                              to=os.path.join(self.temp, "absent"))
        console = rig.Console(folder)
        try:
            started = time.monotonic()
            status, _, page = console.get("/")
            self.assertEqual(status, 503)
            self.assertLess(time.monotonic() - started, 10)
            self.assertIn("Central database unavailable", page)
            self.assertIn("cannot connect to the central database", page)
            self.assertEqual(console.get("/healthz")[0], 200)
            _, _, text = console.get("/metrics")
            self.assertIn("travenor_console_database_up 0", text.splitlines())
        finally:
            console.stop()

    def test_hostile_requests(self):
        console = rig.Console(self.folder, "--allow-host", "qc-console.plant.example")
        port = console.port
        get = b"GET /healthz HTTP/1.1\r\nHost: %s\r\n\r\n"
        try:
            for name, request, status in [
                ("listening address", get % b"127.0.0.1:%d" % port, 200),
                ("localhost", get % b"localhost:%d" % port, 200),
                ("name given with --allow-host", get % b"QC-Console.plant.example", 200),
                ("another name resolving here", get % b"rebind.attacker.example:%d" % port, 421),
                ("no host", b"GET /healthz HTTP/1.1\r\n\r\n", 421),
                ("body too large, announced", b"POST /command HTTP/1.1\r\nHost: localhost\r\n"
                 b"Content-Length: 400000000\r\n\r\n", 413),
                ("head too large", b"GET / HTTP/1.1\r\nHost: localhost\r\nX-Pad: " + b"a" * 20000, 431),
                ("request line too long", b"GET /" + b"a" * 9000, 414),
                ("chunked body", b"POST /command HTTP/1.1\r\nHost: localhost\r\n"
                 b"Transfer-Encoding: chunked\r\n\r\n", 411),
                ("smuggling fold", b"GET / HTTP/1.1\r\nHost: localhost\r\n folded\r\n\r\n", 400),
            ]:
                with self.subTest(name):
                    self.assertEqual(console.raw(request), status)

            # A crowd of idle connections, more than the console keeps open, locks nobody out:
            # the oldest idle ones make room.
            crowd = [console.idle_connection() for _ in range(300)]
            try:
                self.assertEqual(console.get("/healthz")[0], 200)
                self.assertEqual(crowd[0].recv(1), b"")  # dropped for a newer one
            finally:
                for connection in crowd:
                    connection.close()

            # A request that never ends is dropped at its deadline, unanswered.
            with console.idle_connection() as slow:
                slow.sendall(b"GET / HTTP/1.1\r\nHost: localhost\r\n")
                self.assertEqual(slow.recv(1), b"")
        finally:
            console.stop()

    def test_token_file_must_be_private_and_regular(self):
        cases = os.path.join(self.temp, "token-cases")
        os.makedirs(cases, exist_ok=True)
        os.mkfifo(os.path.join(cases, "fifo"), 0o600)  # would block a plain open
        for name, mode in [("readable", 0o644), ("writable", 0o602), ("open", 0o666)]:
            with open(os.path.join(cases, name), "w") as f:
                f.write("correct-horse-battery-staple\n")
            os.chmod(os.path.join(cases, name), mode)
        shared = "can be read or written by every user"
        for name, reason in [("readable", shared), ("writable", shared), ("open", shared),
                             ("fifo", "is not a regular file"), ("", "is not a regular file"),
                             ("absent", "cannot read the token file")]:
            path = os.path.join(cases, name)
            with self.subTest(name or "folder"):
                run = subprocess.run([rig.ADMIN, "--folder", self.folder, "serve", "--listen",
                                      f"127.0.0.1:{rig.free_port()}", "--allow-commands",
                                      "--token-file", path],
                                     capture_output=True, text=True, timeout=60)
                self.assertEqual(run.returncode, 1, run.stdout)
                self.assertIn(reason, run.stderr)
                self.assertEqual(run.stdout, "")

    def test_frozen_database_leaves_health_and_metrics_answering(self):
        console = rig.Console(self.folder)
        lock = sqlite3.connect(os.path.join(self.folder, "target.db"), isolation_level=None)
        page = {}
        reader = threading.Thread(target=lambda: page.update(reply=console.get(relay_query("WS1", "DEV1"))))
        try:
            self.assertEqual(console.get("/")[0], 200)  # the first read is in
            lock.execute("BEGIN EXCLUSIVE")
            reader.start()
            while "a read has been waiting" not in console.get("/healthz")[2]:
                time.sleep(0.2)
            status, _, health = console.get("/healthz")
            self.assertEqual(status, 200)
            self.assertRegex(health, r"database: last read succeeded \d+ s ago")
            status, _, text = console.get("/metrics")
            self.assertEqual(status, 200)
            self.assertRegex(text, r'travenor_relay_up\{workstation="WS1",device="DEV1"\} [01]')
            self.assertEqual(console.get("/")[0], 200)
            self.assertTrue(reader.is_alive())  # the relay's page still waits for the database
        finally:
            lock.execute("ROLLBACK")
            lock.close()
            if reader.is_alive() or reader.ident:
                reader.join(120)
            console.stop()
        self.assertEqual(page["reply"][0], 200)

    def test_codes_compare_without_case(self):
        with rig.target_db(self.folder) as db:
            db.execute("INSERT INTO xlogAppStatus (strWorkstation, strSoftwareCode, strVersion, dtStartup,"
                       " dtServer, dtLocal, strMode, strRecent) VALUES ('WS3', 'dev3', '0.1', ?, ?, ?,"
                       " 'Running', 'Last Batch ID: 0')",
                       (rig.db_time(-7200), rig.db_time(-5), rig.db_time(-5)))
            db.execute("INSERT INTO xdatInspBatch (dtBatchDate, kcDevice) VALUES (?, 'DEV3')",
                       (rig.db_time(-600),))
        console = rig.Console(self.folder)
        try:
            self.assertEqual(console.get("/")[0], 200)  # waits for the first read
            _, _, text = console.get("/metrics")
            devices = [s.labels["device"] for family in text_string_to_metric_families(text)
                       for s in family.samples if s.name == "travenor_device_batches_last_hour"]
            self.assertEqual(devices.count("dev3") + devices.count("DEV3"), 1)
            state = re.search(r'<td[^>]*>([^<]*)</td><td><a href="/relay\?workstation=WS3&',
                              console.get("/")[2])
            self.assertEqual(state.group(1), "ok")  # its batches found: no "no recent batch"
            self.assertEqual(console.get(relay_query("ws3", "DEV3"))[0], 200)
        finally:
            console.stop()
            with rig.target_db(self.folder) as db:
                db.execute("DELETE FROM xlogAppStatus WHERE strWorkstation = 'WS3'")
                db.execute("DELETE FROM xdatInspBatch WHERE kcDevice = 'DEV3'")


if __name__ == "__main__":
    unittest.main()
