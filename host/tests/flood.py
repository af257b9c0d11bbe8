#!/usr/bin/env python3
"""What a hostile local program throws at the host on 127.0.0.1:47831, for flood_test.sh.

flood.py connections PID SECONDS IDLE SLOW READY
    opens IDLE connections that never send a byte and SLOW senders that send a head one byte at
    a time, creates the file READY once they are all open, then holds them for SECONDS, reopening
    each one the host closes; prints the host's growth of resident memory and what the host did.
flood.py bodies PID SIZE CALLERS PATH [HEADER...]
    CALLERS at once post a body of SIZE bytes to PATH as fast as the host takes it, without
    waiting for leave to send; prints each answer's status line, the bytes each got out before
    the host stopped reading, and the growth of resident memory.
"""
import json
import os
import select
import selectors
import socket
import sys
import threading
import time

ADDRESS = ("127.0.0.1", 47831)
HOST_LINE = b"Host: 127.0.0.1:47831\r\n"
SLOW_HEAD = b"GET /__ping HTTP/1.1\r\n" + HOST_LINE + b"X-Lent: " + b"a" * 100000
SLOW_PERIOD = 0.5  # one byte per slow sender this often


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def descriptors(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return 0


def alive(pid):
    try:
        rss_kb(pid)
        return True
    except OSError:
        return False


def connections(pid, seconds, idle, slow, ready):
    sel = selectors.DefaultSelector()
    stats = {"opened": 0, "closedByHost": 0, "connectFailures": 0}

    def open_one(kind):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        s.connect_ex(ADDRESS)
        sel.register(s, selectors.EVENT_READ, {"kind": kind, "sent": 0})
        stats["opened"] += 1

    def reopen(key):
        sel.unregister(key.fileobj)
        key.fileobj.close()
        stats["closedByHost"] += 1
        open_one(key.data["kind"])

    before = rss_kb(pid)
    peak = before
    for _ in range(idle):
        open_one("idle")
    for _ in range(slow):
        open_one("slow")
    # Every connection accepted by the system before the hold counts.
    pending = select.poll()
    left = {key.fileobj.fileno() for key in sel.get_map().values()}
    for fd in left:
        pending.register(fd, select.POLLOUT)
    opened_by = time.monotonic() + 10
    while left and time.monotonic() < opened_by:
        for fd, _ in pending.poll(100):
            pending.unregister(fd)
            left.discard(fd)
    stats["notOpened"] = len(left)
    # Open for this side is not yet taken by the host: wait until it holds them.
    while time.monotonic() < opened_by and descriptors(pid) < idle + slow:
        time.sleep(0.05)
    stats["heldByHost"] = descriptors(pid)
    open(ready, "w").close()
    end = time.monotonic() + seconds
    next_trickle = time.monotonic()
    next_sample = time.monotonic()
    while time.monotonic() < end and alive(pid):
        for key, _ in sel.select(timeout=0.05):
            try:
                data = key.fileobj.recv(65536)
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                data = b""
            if not data:
                reopen(key)
        now = time.monotonic()
        if now >= next_trickle:
            next_trickle = now + SLOW_PERIOD
            for key in list(sel.get_map().values()):
                if key.data["kind"] != "slow":
                    continue
                i = key.data["sent"]
                try:
                    key.data["sent"] += key.fileobj.send(SLOW_HEAD[i:i + 1])
                except (BlockingIOError, InterruptedError):
                    pass
                except OSError:
                    reopen(key)
        if now >= next_sample:
            next_sample = now + 0.5
            peak = max(peak, rss_kb(pid))
    stats["alive"] = alive(pid)
    stats["rssGrowthKb"] = peak - before if stats["alive"] else -1
    for key in list(sel.get_map().values()):
        key.fileobj.close()
    print(json.dumps(stats))


def post(path, headers, size, out):
    """One caller: the head, then the body as fast as the host reads it; the answer read meanwhile."""
    s = socket.create_connection(ADDRESS)
    head = f"POST {path} HTTP/1.1\r\n".encode() + HOST_LINE + f"Content-Length: {size}\r\n".encode()
    head += b"".join(h.encode() + b"\r\n" for h in headers) + b"\r\n"
    s.sendall(head)
    s.setblocking(False)
    chunk = b"x" * 65536
    sent, answer = 0, b""
    sel = selectors.DefaultSelector()
    sel.register(s, selectors.EVENT_READ | selectors.EVENT_WRITE)
    deadline = time.monotonic() + 60
    writing = True
    while time.monotonic() < deadline:
        events = sel.select(timeout=1)
        readable = any(mask & selectors.EVENT_READ for _, mask in events)
        writable = any(mask & selectors.EVENT_WRITE for _, mask in events)
        if readable:
            try:
                data = s.recv(65536)
            except (BlockingIOError, InterruptedError):
                data = None
            except OSError:
                break
            if data == b"":
                break
            if data:
                answer += data
        if writing and writable:
            try:
                sent += s.send(chunk[: min(len(chunk), size - sent)])
            except (BlockingIOError, InterruptedError):
                pass
            except OSError:
                writing = False  # the host closed: it reads no more
            if sent >= size:
                writing = False
            if not writing:
                sel.modify(s, selectors.EVENT_READ)
    s.close()
    out.append({"status": answer.split(b"\r\n", 1)[0].decode(errors="replace"), "sent": sent,
                "body": answer.split(b"\r\n\r\n", 1)[-1].decode(errors="replace")})


def bodies(pid, size, callers, path, headers):
    before = rss_kb(pid)
    peak = [before]
    results = []
    threads = [threading.Thread(target=post, args=(path, headers, size, results)) for _ in range(callers)]
    for t in threads:
        t.start()
    while any(t.is_alive() for t in threads):
        if alive(pid):
            peak[0] = max(peak[0], rss_kb(pid))
        time.sleep(0.02)
    for t in threads:
        t.join()
    print(json.dumps({"answers": results, "alive": alive(pid), "rssGrowthKb": peak[0] - before}))


if __name__ == "__main__":
    if sys.argv[1] == "connections":
        connections(int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6])
    elif sys.argv[1] == "bodies":
        bodies(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], sys.argv[6:])
