"""End to end in headless Chromium: two demo relays on one target, the fleet page lists both,
marks the one killed with SIGKILL as not reporting, and a Read Value sent from a relay's page
reaches the running relay and its answer shows. Screenshots at 1366x768 land in the working
folder (console-fleet.png, console-command.png, console-relay.png)."""

import base64
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

from prometheus_client.parser import text_string_to_metric_families

sys.path.insert(0, os.path.dirname(__file__))
import console_rig as rig  # noqa: E402

STATUS_PERIOD = 30
CHROMEDRIVER = "/usr/bin/chromedriver"
CHROMIUM = "/usr/bin/chromium"


def wait_for(what, condition, seconds, every=1.0):
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"{what}: not within {seconds} seconds")
        time.sleep(every)


class Browser:
    """Chromium through chromedriver's WebDriver HTTP interface."""

    def __init__(self, profile):
        self.port = rig.free_port()
        self.driver = subprocess.Popen([CHROMEDRIVER, f"--port={self.port}"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.base = f"http://127.0.0.1:{self.port}"
        wait_for("chromedriver", lambda: self._ready(), 30, 0.2)
        arguments = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--window-size=1366,768", f"--user-data-dir={profile}"]
        session = self._call("POST", "/session", {"capabilities": {"alwaysMatch": {
            "browserName": "chrome", "goog:chromeOptions": {"binary": CHROMIUM, "args": arguments}}}})
        self.session = f"/session/{session['sessionId']}"

    def _ready(self):
        try:
            return self._call("GET", "/status")["ready"]
        except OSError:
            return False

    def _call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=120) as reply:
            return json.loads(reply.read())["value"]

    def go(self, url):
        self._call("POST", self.session + "/url", {"url": url})

    def script(self, code, *arguments):
        return self._call("POST", self.session + "/execute/sync", {"script": code, "args": list(arguments)})

    def text(self, css):
        return self.script("const e = document.querySelector(arguments[0]); return e ? e.textContent : '';",
                           css)

    def fleet_row(self, device):
        """The text of the fleet table's row of `device`."""
        return self.script("""for (const row of document.querySelectorAll('#fleet tr'))
                                if (row.cells[2] && row.cells[2].textContent === arguments[0])
                                  return row.textContent;
                              return '';""", device)

    def fill(self, css, value):
        self.script("document.querySelector(arguments[0]).value = arguments[1];", css, value)

    def click(self, css):
        element = self._call("POST", self.session + "/element", {"using": "css selector", "value": css})
        self._call("POST", f"{self.session}/element/{next(iter(element.values()))}/click", {})

    def screenshot(self, path):
        with open(path, "wb") as f:
            f.write(base64.b64decode(self._call("GET", self.session + "/screenshot")))

    def quit(self):
        try:
            self._call("DELETE", self.session)
        finally:
            self.driver.terminate()
            self.driver.wait(10)


def start_relay(folder):
    with open(os.path.join(folder, "relay.log"), "w") as log:
        return subprocess.Popen([rig.RELAY, "--folder", folder], cwd=folder, stdout=log,
                                stderr=subprocess.STDOUT, env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})


class ConsoleInBrowser(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="tqc-console-e2e-")
        self.processes = []

    def tearDown(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(30)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        rig.remove(self.temp)

    def status_rows(self, folder):
        with rig.target_db(folder) as db:
            return dict(db.execute("SELECT strSoftwareCode, strWorkstation FROM xlogAppStatus").fetchall())

    def test_fleet_and_a_command_end_to_end(self):
        first = rig.seed(os.path.join(self.temp, "relay1"))
        second = rig.edit_ini(first, [(r"^DeviceCode=.*$", "DeviceCode=DEMO-02")],
                              to=os.path.join(self.temp, "relay2"))
        instrument = subprocess.Popen([os.environ["TQC_DEMO_INSTRUMENT"], "--every", "5",
                                       os.path.join(first, "kc-source.db")], stdout=subprocess.DEVNULL)
        relay1, relay2 = start_relay(first), start_relay(second)
        self.processes += [instrument, relay1, relay2]
        # The console's own settings give the charted weight average limits, which it must not
        # take for the relays': those live in each relay's settings file.
        console_folder = rig.edit_ini(first, [(r"^1Desc=Weight$", "1Desc=Weight\n1AvgH=0.705\n1AvgL=0.695")],
                                      to=os.path.join(self.temp, "console"))
        rows = wait_for("both relays' status rows", lambda: len(self.status_rows(first)) == 2
                        and self.status_rows(first), 90)
        workstation = rows["DEMO-01"]

        console = rig.Console(console_folder, "--allow-commands")
        browser = Browser(os.path.join(self.temp, "profile"))
        try:
            browser.go(console.url + "/")
            wait_for("both relays listed", lambda: "DEMO-01" in browser.text("#fleet")
                     and "DEMO-02" in browser.text("#fleet"), 30)
            for device in ["DEMO-01", "DEMO-02"]:
                self.assertIn("ok", browser.fleet_row(device))

            relay2.send_signal(signal.SIGKILL)
            relay2.wait()
            killed = time.monotonic()

            browser.go(console.url + "/relay?" + urllib.parse.urlencode(
                {"workstation": workstation, "device": "DEMO-01"}))
            browser.script("document.getElementById('command-name').value = 'Read Value';")
            browser.fill("#command-section", "Data Collection")
            browser.fill("#command-key", "PollRate")
            browser.fill("#command-third", "30")
            browser.fill("#command-token", console.token)
            browser.click("#command-send")
            answer = wait_for("the relay's answer on the page", lambda: "done" in browser.script(
                "return document.getElementById('command-outcome').className;") and
                browser.text("#command-outcome"), STATUS_PERIOD + 15)
            self.assertEqual(answer, "Read Value (Proc): 10")  # the demo's PollRate
            browser.screenshot("console-command.png")
            browser.go(browser.script("return location.href;"))  # with the batches since
            self.assertIn("Batch time", browser.text("svg.chart[aria-label='Averages of Weight']"))
            self.assertNotIn("AvgH", browser.text("svg.chart[aria-label='Averages of Weight']"))
            self.assertIn("the central database holds none", browser.text("main"))
            browser.screenshot("console-relay.png")

            # The fleet page refreshes itself until the killed relay shows as not reporting.
            browser.go(console.url + "/")
            loaded = browser.script("return performance.timeOrigin;")
            wait_for("the killed relay marked", lambda: "not reporting" in browser.fleet_row("DEMO-02"),
                     3 * STATUS_PERIOD + STATUS_PERIOD + 15, 2)
            marked_after = time.monotonic() - killed
            self.assertEqual(browser.script("return performance.timeOrigin;"), loaded)  # no reload
            self.assertNotIn("not reporting", browser.fleet_row("DEMO-01"))
            browser.screenshot("console-fleet.png")
            print(f"killed relay marked not reporting {marked_after:.0f} s after SIGKILL")

            _, _, text = console.get("/metrics")
            up = {s.labels["device"]: s.value for family in text_string_to_metric_families(text)
                  for s in family.samples if s.name == "travenor_relay_up"}
            self.assertEqual(up, {"DEMO-01": 1, "DEMO-02": 0})
        finally:
            browser.quit()
            console.stop()


if __name__ == "__main__":
    unittest.main()
