"""The fleet console's HTTP layer against a running `tqc-admin serve` on a live SQLite target."""

import os
import sys
import tempfile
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


if __name__ == "__main__":
    unittest.main()
