#!/usr/bin/python3
# A TDS capture endpoint for tests: it speaks just enough of the SQL Server wire protocol for an
# ODBC driver to log in and send its requests, records every request (batch text, RPC with its
# parameters' wire types and bytes, transaction-manager requests, the transaction each one ran
# in) as one JSON line, and answers from a table of canned replies. It is NOT a database: it
# evaluates nothing, stores nothing, and answers a request no rule names with a bare "done".
#
# It runs as a child process of the test rather than inside it because the test's driver calls
# block its thread until the reply arrives, and because its replies are easiest to read and
# extend as a short table in a script.
#
# An RPC's record names the procedure, the statement it runs (given or prepared before), the
# parameter declarations, every parameter ("params") and the statement's own values ("values").
#
# Usage: capture_endpoint.py RULES_JSON CAPTURE_JSONL
# Prints the listening port (127.0.0.1) on its first line of output, then serves until killed.
#
# A rule: {"kind": "batch" | "rpc" | "begin" | "commit" | "rollback",
#          "match": regular expression searched in the statement text (batch and rpc),
#          "times": how many matching requests it answers (absent: all),
#          "errors": [[number, class, message], ...] (class 10 or below goes as an info message),
#          "columns": [[name, "int" | "bigint" | "nvarchar" | "float" | "datetime"], ...],
#          "rows": [[value, ...], ...], "count": rows affected,
#          "drop": true to close the connection instead of answering}
# The first rule that matches answers; each request is recorded before its reply is sent.
import datetime
import json
import re
import socket
import socketserver
import struct
import sys
import threading

PRELOGIN, LOGIN7, BATCH, RPC, ATTENTION, TRANSACTION = 0x12, 0x10, 0x01, 0x03, 0x06, 0x0E
REPLY = 0x04
PACKET_SIZE = 4096
# Latin1_General code page 1252, case-insensitive: the usual default of a plant's server.
COLLATION = bytes([0x09, 0x04, 0xD0, 0x00, 0x34])
PROCEDURES = {1: "sp_cursor", 2: "sp_cursoropen", 3: "sp_cursorprepare", 4: "sp_cursorexecute",
              5: "sp_cursorprepexec", 6: "sp_cursorunprepare", 7: "sp_cursorfetch",
              8: "sp_cursoroption", 9: "sp_cursorclose", 10: "sp_executesql", 11: "sp_prepare",
              12: "sp_execute", 13: "sp_prepexec", 14: "sp_prepexecrpc", 15: "sp_unprepare"}
TM_REQUESTS = {5: "begin", 7: "commit", 8: "rollback"}
# How many leading parameters are the procedure's own (handle, declarations, statement) before
# the statement's values.
OWN_PARAMETERS = {"sp_executesql": 2, "sp_prepare": 3, "sp_execute": 1, "sp_prepexec": 3,
                  "sp_unprepare": 1}

rules = []
rules_lock = threading.Lock()
capture_lock = threading.Lock()
capture_file = None
connection_counter = 0


def record(entry):
    with capture_lock:
        capture_file.write(json.dumps(entry) + "\n")
        capture_file.flush()


def pick_rule(kind, text):
    with rules_lock:
        for rule in rules:
            if rule.get("kind") != kind or rule.get("times", 1) <= 0:
                continue
            if "match" in rule and not re.search(rule["match"], text or "", re.S | re.I):
                continue
            if "times" in rule:
                rule["times"] -= 1
            return rule
    return {}


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        chunk = self.data[self.at:self.at + n]
        if len(chunk) != n:
            raise ValueError("request ends early")
        self.at += n
        return chunk

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def u64(self):
        return struct.unpack("<Q", self.take(8))[0]

    def text(self, chars):
        return self.take(chars * 2).decode("utf-16-le")

    def b_varchar(self):
        return self.text(self.u8())

    def done(self):
        return self.at >= len(self.data)


def read_all_headers(reader):
    """Returns the transaction descriptor the request runs in (0: none)."""
    total = reader.u32()
    end = reader.at - 4 + total
    descriptor = 0
    while reader.at < end:
        length = reader.u32()
        kind = reader.u16()
        body = reader.take(length - 6)
        if kind == 2:
            descriptor = struct.unpack("<Q", body[:8])[0]
    return descriptor


# Wire type codes by family.
FIXED = {0x30: ("tinyint", 1), 0x32: ("bit", 1), 0x34: ("smallint", 2), 0x38: ("int", 4),
         0x3A: ("smalldatetime", 4), 0x3B: ("real", 4), 0x3C: ("money", 8),
         0x3D: ("datetime", 8), 0x3E: ("float", 8), 0x7A: ("smallmoney", 4),
         0x7F: ("bigint", 8), 0x1F: ("null", 0)}
BYTELEN = {0x24: "uniqueidentifier", 0x26: "intn", 0x68: "bitn", 0x6D: "floatn", 0x6E: "moneyn",
           0x6F: "datetimen", 0x6A: "decimal", 0x6C: "numeric", 0x28: "date", 0x29: "time",
           0x2A: "datetime2", 0x2B: "datetimeoffset", 0x2F: "char", 0x27: "varchar",
           0x2D: "binary", 0x25: "varbinary"}
USHORTLEN = {0xA5: "varbinary", 0xA7: "varchar", 0xAD: "binary", 0xAF: "char",
             0xE7: "nvarchar", 0xEF: "nchar"}
LONGLEN = {0x23: "text", 0x63: "ntext", 0x22: "image"}


def read_type_info(reader):
    code = reader.u8()
    info = {"code": code}
    if code in FIXED:
        info["type"], info["size"] = FIXED[code]
    elif code in BYTELEN:
        info["type"] = BYTELEN[code]
        if code in (0x29, 0x2A, 0x2B):
            info["scale"] = reader.u8()
        elif code != 0x28:
            info["maxlen"] = reader.u8()
            if code in (0x6A, 0x6C):
                info["precision"], info["scale"] = reader.u8(), reader.u8()
    elif code in USHORTLEN:
        info["type"] = USHORTLEN[code]
        info["maxlen"] = reader.u16()
        if code in (0xA7, 0xAF, 0xE7, 0xEF):
            info["collation"] = reader.take(5).hex()
    elif code in LONGLEN:
        info["type"] = LONGLEN[code]
        info["maxlen"] = reader.u32()
        if code in (0x23, 0x63):
            info["collation"] = reader.take(5).hex()
    else:
        raise ValueError("unknown wire type 0x%02x" % code)
    return info


def read_value(reader, info):
    """The value's bytes as sent, or None for NULL."""
    code = info["code"]
    if code in FIXED:
        return reader.take(info["size"])
    if code in BYTELEN:
        length = reader.u8()
        return reader.take(length) if length else None
    if code in USHORTLEN:
        if info["maxlen"] == 0xFFFF:  # sent in chunks
            total = reader.u64()
            if total == 0xFFFFFFFFFFFFFFFF:
                return None
            data = b""
            while True:
                chunk = reader.u32()
                if chunk == 0:
                    return data
                data += reader.take(chunk)
        length = reader.u16()
        return None if length == 0xFFFF else reader.take(length)
    length = reader.u32()
    return None if length == 0xFFFFFFFF else reader.take(length)


def decode(info, raw):
    """A readable form of a value, for the test's checks."""
    if raw is None:
        return None
    kind = info["type"]
    if kind in ("nvarchar", "nchar", "ntext"):
        return raw.decode("utf-16-le")
    if kind in ("varchar", "char", "text"):
        return raw.decode("cp1252", errors="replace")
    if kind in ("int", "intn", "bigint", "smallint", "tinyint", "bit", "bitn"):
        return int.from_bytes(raw, "little", signed=kind not in ("tinyint", "bit", "bitn"))
    if kind in ("float", "floatn"):
        return struct.unpack("<d" if len(raw) == 8 else "<f", raw)[0]
    if kind in ("datetime", "datetimen") and len(raw) == 8:
        days, ticks = struct.unpack("<iI", raw)
        moment = datetime.datetime(1900, 1, 1) + datetime.timedelta(days=days,
                                                                    milliseconds=ticks * 10 / 3)
        return moment.isoformat(sep=" ", timespec="milliseconds")
    if kind == "datetime2":
        time_bytes = raw[:-3]
        units = int.from_bytes(time_bytes, "little")
        days = int.from_bytes(raw[-3:], "little")
        seconds = units / (10 ** info["scale"])
        moment = datetime.datetime(1, 1, 1) + datetime.timedelta(days=days, seconds=seconds)
        return moment.isoformat(sep=" ", timespec="microseconds")
    return raw.hex()


def read_rpc(reader):
    length = reader.u16()
    if length == 0xFFFF:
        number = reader.u16()
        name = PROCEDURES.get(number, "procedure %d" % number)
    else:
        name = reader.text(length)
    reader.u16()  # option flags
    params = []
    while not reader.done() and reader.data[reader.at] not in (0x80, 0xFF):
        param_name = reader.b_varchar()
        status = reader.u8()
        info = read_type_info(reader)
        raw = read_value(reader, info)
        params.append({"name": param_name, "output": bool(status & 1), "type": info["type"],
                       "maxlen": info.get("maxlen"), "scale": info.get("scale"),
                       "bytes": None if raw is None else raw.hex(),
                       "value": decode(info, raw)})
    return name, params


# Reply tokens.
def b_varchar(text):
    encoded = text.encode("utf-16-le")
    return bytes([len(text)]) + encoded


def us_varchar(text):
    return struct.pack("<H", len(text)) + text.encode("utf-16-le")


def envchange(kind, new, old):
    body = bytes([kind]) + new + old
    return b"\xE3" + struct.pack("<H", len(body)) + body


def b_varbyte(data):
    return bytes([len(data)]) + data


def done_token(token, status, count=0):
    return bytes([token]) + struct.pack("<HHQ", status, 0, count)


DONE, DONEPROC, DONEINPROC = 0xFD, 0xFE, 0xFF
DONE_MORE, DONE_ERROR, DONE_COUNT, DONE_ATTN = 0x01, 0x02, 0x10, 0x20


def message_token(number, level, text):
    body = (struct.pack("<iBB", number, 1, level) + us_varchar(text) + b_varchar("capture") +
            b_varchar("") + struct.pack("<i", 1))
    return bytes([0xAA if level > 10 else 0xAB]) + struct.pack("<H", len(body)) + body


COLUMN_TYPES = {"int": (0x26, 4), "bigint": (0x26, 8), "float": (0x6D, 8),
                "datetime": (0x6F, 8), "nvarchar": (0xE7, 8000)}


def column_value(kind, value):
    code, size = COLUMN_TYPES[kind]
    if value is None:
        return b"\xFF\xFF" if code == 0xE7 else b"\x00"
    if kind == "nvarchar":
        encoded = str(value).encode("utf-16-le")
        return struct.pack("<H", len(encoded)) + encoded
    if kind == "float":
        return bytes([8]) + struct.pack("<d", float(value))
    if kind == "datetime":
        moment = datetime.datetime.fromisoformat(value)
        since = moment - datetime.datetime(1900, 1, 1)
        ticks = round((since.seconds + since.microseconds / 1e6) * 300)
        return bytes([8]) + struct.pack("<iI", since.days, ticks)
    return bytes([size]) + int(value).to_bytes(size, "little", signed=True)


def result_set(columns, rows):
    meta = b"\x81" + struct.pack("<H", len(columns))
    for name, kind in columns:
        code, size = COLUMN_TYPES[kind]
        meta += struct.pack("<IH", 0, 0x0001) + bytes([code])
        meta += struct.pack("<H", size) + COLLATION if code == 0xE7 else bytes([size])
        meta += b_varchar(name)
    body = meta
    for row in rows:
        body += b"\xD1" + b"".join(column_value(kind, value)
                                   for (_, kind), value in zip(columns, row))
    return body


def answer(rule, final_token):
    """The tokens of one statement's answer; final_token closes it."""
    body = b""
    failed = False
    for number, level, text in rule.get("errors", []):
        body += message_token(number, level, text)
        failed = failed or level > 10
    if rule.get("columns") and not failed:
        body += result_set(rule["columns"], rule.get("rows", []))
    status = DONE_ERROR if failed else DONE_COUNT
    return body, status, rule.get("count", len(rule.get("rows", [])) if rule.get("columns") else 1)


class Connection(socketserver.BaseRequestHandler):
    def setup(self):
        global connection_counter
        with capture_lock:
            connection_counter += 1
            self.number = connection_counter
        self.next_handle = 1
        self.prepared = {}
        self.next_descriptor = self.number << 32

    def receive(self):
        kind, payload = None, b""
        while True:
            header = self.read_exactly(8)
            if header is None:
                return None, None
            kind, status, length = header[0], header[1], struct.unpack(">H", header[2:4])[0]
            payload += self.read_exactly(length - 8) or b""
            if status & 0x01:
                return kind, payload

    def read_exactly(self, n):
        data = b""
        while len(data) < n:
            chunk = self.request.recv(n - len(data))
            if not chunk:
                return None
            data += chunk
        return data

    def send(self, payload, kind=REPLY):
        room = PACKET_SIZE - 8
        chunks = [payload[i:i + room] for i in range(0, len(payload), room)] or [b""]
        for index, chunk in enumerate(chunks):
            last = index == len(chunks) - 1
            header = struct.pack(">BBHHBB", kind, 1 if last else 0, len(chunk) + 8, 0,
                                 (index + 1) % 256, 0)
            self.request.sendall(header + chunk)

    def log(self, entry):
        entry["connection"] = self.number
        record(entry)

    def handle(self):
        while True:
            kind, payload = self.receive()
            if kind is None:
                self.log({"kind": "closed"})
                return
            if kind == PRELOGIN:
                self.log({"kind": "prelogin"})
                self.send(self.prelogin_reply())
            elif kind == LOGIN7:
                self.log(dict(kind="login", **self.read_login(payload)))
                self.send(self.login_reply())
            elif kind == ATTENTION:
                self.log({"kind": "attention"})
                self.send(done_token(DONE, DONE_ATTN))
            elif not self.serve(kind, payload):
                self.log({"kind": "dropped"})
                self.request.shutdown(socket.SHUT_RDWR)
                return

    def serve(self, kind, payload):
        reader = Reader(payload)
        descriptor = read_all_headers(reader)
        entry = {"transaction": descriptor}
        if kind == BATCH:
            text = reader.text((len(payload) - reader.at) // 2)
            entry.update(kind="batch", text=text)
            rule = pick_rule("batch", text)
            self.log(entry)
            if rule.get("drop"):
                return False
            body, status, count = answer(rule, DONE)
            self.send(body + done_token(DONE, status, count))
        elif kind == RPC:
            name, params = read_rpc(reader)
            text = self.statement_of(name, params)
            own = OWN_PARAMETERS.get(name, 0)
            entry.update(kind="rpc", procedure=name, text=text, params=params,
                         values=params[own:], declarations=self.declarations_of(name, params))
            rule = pick_rule("rpc", text)
            self.log(entry)
            if rule.get("drop"):
                return False
            self.send(self.rpc_reply(name, params, rule))
        elif kind == TRANSACTION:
            request = TM_REQUESTS.get(reader.u16(), "other")
            entry.update(kind=request)
            rule = pick_rule(request, "")
            self.log(entry)
            if rule.get("drop"):
                return False
            self.send(self.transaction_reply(request, descriptor, rule))
        else:
            self.log({"kind": "unknown", "type": kind})
            self.send(done_token(DONE, 0))
        return True

    def statement_of(self, name, params):
        """The statement an RPC runs: named in its parameters or prepared before."""
        if name in ("sp_prepexec", "sp_prepare"):
            return params[2]["value"] if len(params) > 2 else None
        if name == "sp_executesql":
            return params[0]["value"] if params else None
        if name == "sp_cursoropen":
            return params[1]["value"] if len(params) > 1 else None
        if name in ("sp_execute", "sp_unprepare") and params:
            return self.prepared.get(params[0]["value"])
        return name

    @staticmethod
    def declarations_of(name, params):
        """The parameter declarations ("@P1 NVARCHAR(4000),@P2 INT") an RPC carries."""
        at = {"sp_executesql": 1, "sp_prepare": 1, "sp_prepexec": 1}.get(name)
        return params[at]["value"] if at is not None and len(params) > at else None

    def rpc_reply(self, name, params, rule):
        body = b""
        if name in ("sp_prepexec", "sp_prepare"):
            handle = self.next_handle
            self.next_handle += 1
            self.prepared[handle] = self.statement_of(name, params)
            body += (b"\xAC" + struct.pack("<H", 0) + b_varchar(params[0]["name"]) + b"\x01" +
                     struct.pack("<IH", 0, 0x0001) + bytes([0x26, 4]) + bytes([4]) +
                     struct.pack("<i", handle))
        if name == "sp_prepare":
            return body + b"\x79" + struct.pack("<i", 0) + done_token(DONEPROC, 0)
        tokens, status, count = answer(rule, DONEINPROC)
        body += tokens + done_token(DONEINPROC, status | DONE_MORE, count)
        return body + b"\x79" + struct.pack("<i", 0) + done_token(DONEPROC, status & DONE_ERROR)

    def transaction_reply(self, request, descriptor, rule):
        tokens, status, _ = answer(rule, DONE)
        if status & DONE_ERROR:
            return tokens + done_token(DONE, DONE_ERROR)
        zero = b_varbyte(b"")
        if request == "begin":
            self.next_descriptor += 1
            new = struct.pack("<Q", self.next_descriptor)
            return envchange(8, b_varbyte(new), zero) + done_token(DONE, 0)
        old = b_varbyte(struct.pack("<Q", descriptor))
        return envchange(9 if request == "commit" else 10, zero, old) + done_token(DONE, 0)

    @staticmethod
    def read_login(payload):
        def field(offset_at):
            offset, chars = struct.unpack("<HH", payload[offset_at:offset_at + 4])
            return payload[offset:offset + chars * 2].decode("utf-16-le")
        return {"tds_version": payload[4:8][::-1].hex(), "user": field(36 + 4),
                "application": field(36 + 12), "language": field(36 + 28),
                "database": field(36 + 32)}

    @staticmethod
    def prelogin_reply():
        options = [(0x00, struct.pack(">IH", 0x10000000, 0)), (0x01, b"\x02"), (0x02, b"\x00"),
                   (0x03, b""), (0x04, b"\x00")]
        offset = len(options) * 5 + 1
        head, data = b"", b""
        for token, value in options:
            head += struct.pack(">BHH", token, offset + len(data), len(value))
            data += value
        return head + b"\xFF" + data

    @staticmethod
    def login_reply():
        program = "Microsoft SQL Server"  # the name the protocol expects of a server
        ack = (b"\x01" + struct.pack(">I", 0x74000004) + b_varchar(program) +
               bytes([16, 0, 0, 0]))
        return (envchange(1, b_varchar("capture"), b_varchar("master")) +
                envchange(7, b_varbyte(COLLATION), b_varbyte(b"")) +
                b"\xAD" + struct.pack("<H", len(ack)) + ack +
                envchange(4, b_varchar(str(PACKET_SIZE)), b_varchar(str(PACKET_SIZE))) +
                done_token(DONE, 0))


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    global capture_file
    with open(sys.argv[1], encoding="utf-8") as source:
        rules.extend(json.load(source))
    capture_file = open(sys.argv[2], "a", encoding="utf-8")
    server = Server(("127.0.0.1", 0), Connection)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
