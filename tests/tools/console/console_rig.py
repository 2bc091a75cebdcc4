"""What the fleet console's tests share: demo folders, a running `tqc-admin serve`, plain HTTP."""

import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import time
import urllib.error
import urllib.parse
import urllib.request

ADMIN = os.environ["TQC_ADMIN"]
RELAY = os.environ.get("TQC_RELAY", "")
DEMO_SEED = os.environ["TQC_DEMO_SEED"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def seed(folder):
    """A demo folder: target.db, kc-source.db and TravenorQC.ini naming both."""
    subprocess.run([DEMO_SEED, folder], check=True, capture_output=True)
    return folder


def ini_path(folder):
    return os.path.join(folder, "TravenorQC.ini")


def edit_ini(folder, replacements, to=None):
    """Copies the settings file (to `to`, else in place) with lines replaced by pattern."""
    with open(ini_path(folder), encoding="utf-8") as f:
        text = f.read()
    for pattern, line in replacements:
        text, count = re.subn(pattern, line, text, flags=re.M)
        assert count == 1, pattern
    target = to or folder
    os.makedirs(target, exist_ok=True)
    with open(ini_path(target), "w", encoding="utf-8") as f:
        f.write(text)
    return target


def target_db(folder):
    return sqlite3.connect(os.path.join(folder, "target.db"), timeout=30)


def db_time(seconds_from_now=0):
    return time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(time.time() + seconds_from_now))


class Console:
    """`tqc-admin --folder FOLDER serve` on a free loopback port, until stop()."""

    def __init__(self, folder, *arguments):
        self.port = free_port()
        self.process = subprocess.Popen(
            [ADMIN, "--folder", folder, "serve", "--listen", f"127.0.0.1:{self.port}", *arguments],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.banner = self.process.stdout.readline()
        assert f"http://127.0.0.1:{self.port}/" in self.banner, self.banner + self.process.stderr.read()
        self.token = None
        if "commands allowed" in self.banner and "--token-file" not in arguments:
            line = self.process.stdout.readline()
            assert line.startswith("command token: "), line
            self.token = line.split(": ", 1)[1].strip()
        self.url = f"http://127.0.0.1:{self.port}"

    def get(self, path, method="GET", data=None, timeout=60):
        request = urllib.request.Request(self.url + path, method=method, data=data)
        try:
            with urllib.request.urlopen(request, timeout=timeout) as reply:
                return reply.status, reply.headers, reply.read().decode("utf-8")
        except urllib.error.HTTPError as error:
            return error.code, error.headers, error.read().decode("utf-8")

    def post(self, path, fields):
        return self.get(path, "POST", urllib.parse.urlencode(fields).encode("ascii"))

    def raw(self, request, timeout=60):
        """Sends `request` (bytes) as it stands; the status of the answer, 0 when the console
        closed without one."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=timeout) as connection:
            connection.sendall(request)
            answer = b""
            while chunk := connection.recv(65536):
                answer += chunk
        return int(answer.split(b" ", 2)[1]) if answer.startswith(b"HTTP/1.1 ") else 0

    def idle_connection(self, timeout=60):
        """A connection that has sent nothing."""
        return socket.create_connection(("127.0.0.1", self.port), timeout=timeout)

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()


def remove(folder):
    shutil.rmtree(folder, ignore_errors=True)
