"""A small stand-in for Google's OAuth device flow and the Drive API, for the host's tests.

It listens on 127.0.0.1 at a free port, prints the port on its first line, and keeps its
state in memory. The test steers it through /__set (JSON merged into the settings), reads
what it received at /__log and /__files, and deletes the Drive folder at /__delete-folder."""
import base64
import json
import re
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

lock = threading.Lock()
settings = {
    "interval": 5,
    "expires_in": 1800,
    "access_expires_in": 3600,
    "poll_answers": [],  # errors answered to the device-code polls, in order, before success
    "refresh_error": "",  # e.g. "invalid_grant"
    "delay": 0,  # seconds before any OAuth or Drive answer
}
log = []
folders = {}  # id -> name
files = []
tokens = set()
counter = [0]


def next_id(prefix):
    counter[0] += 1
    return f"{prefix}{counter[0]}"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def authorised(self):
        auth = self.headers.get("Authorization", "")
        with lock:
            return auth.startswith("Bearer ") and auth[7:] in tokens

    def do_GET(self):
        url = urlparse(self.path)
        if url.path == "/__log":
            with lock:
                return self.answer(200, log)
        if url.path == "/__files":
            with lock:
                return self.answer(200, {"files": files, "folders": folders})
        self.record(url, b"")
        if not self.authorised():
            return self.answer(401, {"error": "unauthorized"})
        if url.path == "/drive/v3/about":
            return self.answer(200, {"user": {"emailAddress": "ecole@example.org"}})
        if url.path == "/drive/v3/files":
            q = parse_qs(url.query).get("q", [""])[0]
            name = re.search(r"name='([^']*)'", q)
            with lock:
                found = [{"id": i} for i, n in folders.items() if name and n == name.group(1)]
            return self.answer(200, {"files": found})
        self.answer(404, {"error": "not found"})

    def record(self, url, body):
        fields = parse_qs(body.decode(errors="replace")) if body and b"=" in body[:200] else {}
        with lock:
            log.append({"path": url.path, "t": time.time(),
                        "grant": fields.get("grant_type", [""])[0],
                        "scope": fields.get("scope", [""])[0]})
            delay = settings["delay"]
        if delay:
            time.sleep(delay)
        return fields

    def do_POST(self):
        url = urlparse(self.path)
        body = self.body()
        if url.path == "/__set":
            with lock:
                settings.update(json.loads(body))
            return self.answer(200, settings)
        if url.path == "/__delete-folder":
            with lock:
                folders.clear()
            return self.answer(200, {})
        if url.path == "/__expire-access":
            with lock:
                tokens.clear()
            return self.answer(200, {})
        fields = self.record(url, body)
        if url.path == "/device/code":
            with lock:
                return self.answer(200, {"device_code": "dc-" + next_id(""), "user_code": "QVTE-STOK",
                                         "verification_url": "https://www.google.com/device",
                                         "interval": settings["interval"], "expires_in": settings["expires_in"]})
        if url.path == "/token":
            grant = fields.get("grant_type", [""])[0]
            with lock:
                if grant.endswith("device_code"):
                    if settings["poll_answers"]:
                        return self.answer(428, {"error": settings["poll_answers"].pop(0)})
                    access = next_id("at-")
                    tokens.add(access)
                    return self.answer(200, {"access_token": access, "refresh_token": "rt-1",
                                             "expires_in": settings["access_expires_in"]})
                if grant == "refresh_token":
                    if settings["refresh_error"]:
                        return self.answer(400, {"error": settings["refresh_error"]})
                    access = next_id("at-")
                    tokens.add(access)
                    return self.answer(200, {"access_token": access, "expires_in": settings["access_expires_in"]})
            return self.answer(400, {"error": "unsupported_grant_type"})
        if url.path == "/revoke":
            return self.answer(200, {})
        if not self.authorised():
            return self.answer(401, {"error": "unauthorized"})
        if url.path == "/drive/v3/files":
            meta = json.loads(body)
            with lock:
                fid = next_id("folder-")
                folders[fid] = meta.get("name", "")
            return self.answer(200, {"id": fid})
        if url.path == "/upload/drive/v3/files":
            boundary = re.search(r"boundary=(\S+)", self.headers.get("Content-Type", "")).group(1).encode()
            parts = body.split(b"--" + boundary)
            meta = json.loads(parts[1].split(b"\r\n\r\n", 1)[1])
            content = parts[2].split(b"\r\n\r\n", 1)[1][:-2]
            with lock:
                if not all(p in folders for p in meta.get("parents", [])):
                    return self.answer(404, {"error": "notFound"})
                files.append({"name": meta["name"], "parents": meta["parents"],
                              "data": base64.b64encode(content).decode()})
            return self.answer(200, {"id": next_id("file-")})
        self.answer(404, {"error": "not found"})


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
