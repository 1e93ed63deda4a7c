#!/usr/bin/env python3
"""The rooms' load on loopback: ROOMS rooms of 4 scripted WebSocket devices,
one key every 100 ms per room, for SECONDS (bounded), against one
quillmarsh-server. Prints p50 and p99 latency from a key to its arrival at
all four devices, and the server's CPU (every process of it: the server, the
spawner and the rooms' games) and memory (their summed PSS, the most seen).

    bench/rooms_load/run.py BUILD [--rooms 1000] [--seconds 30]
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

TICKS = os.sysconf("SC_CLK_TCK")


def tree(root):
    """The pids of root and all its descendants."""
    children = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(pid))
        except OSError:
            pass
    out, todo = [], [root]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS
    except OSError:
        return None


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            m = re.search(r"^Pss:\s+(\d+) kB", f.read(), re.M)
        return int(m.group(1)) if m else 0
    except OSError:
        return 0


class Sampler(threading.Thread):
    """Every half second: each process's CPU time and the tree's PSS."""

    def __init__(self, roots):
        super().__init__(daemon=True)
        self.roots = roots
        self.first, self.last = {}, {}
        self.peak_kib = 0
        self.processes = 0
        self.stopping = threading.Event()

    def run(self):
        while not self.stopping.is_set():
            pids = [p for r in self.roots for p in tree(r)]
            for p in pids:
                c = cpu_seconds(p)
                if c is not None:
                    self.first.setdefault(p, c)
                    self.last[p] = c
            self.peak_kib = max(self.peak_kib, sum(pss_kib(p) for p in pids))
            self.processes = max(self.processes, len(pids))
            self.stopping.wait(0.5)

    def cpu(self):
        return sum(self.last[p] - self.first[p] for p in self.last)


def start_server(server, port, data, extra=()):
    proc = subprocess.Popen([server, "--listen", f"127.0.0.1:{port}", "--data", data, *extra],
                            stderr=subprocess.PIPE, text=True)
    line = proc.stderr.readline()
    m = re.search(r"listening on http://[^ ]*:(\d+)/", line)
    if not m:
        proc.kill()
        sys.exit(f"quillmarsh-server did not start: {line}")
    threading.Thread(target=proc.stderr.read, daemon=True).start()
    return proc, int(m.group(1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rooms", type=int, default=1000)
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--data-in", default=None, help="the folder to keep the journals under (a disk, by default /tmp)")
    args = parser.parse_args()
    server = os.path.join(args.build, "server", "quillmarsh-server")
    client = os.path.join(args.build, "bench", "rooms_load", "rooms_load_client")
    with tempfile.TemporaryDirectory(prefix="quill-load-", dir=args.data_in) as data:
        proc, port = start_server(server, 0, data)
        sampler = None
        try:
            load = subprocess.Popen([client, "127.0.0.1", str(port), str(args.rooms), str(args.seconds),
                                     str(args.threads)], stdout=subprocess.PIPE, text=True)
            assert json.loads(load.stdout.readline())["phase"] == "measuring"
            sampler = Sampler([proc.pid])
            started = time.monotonic()
            sampler.start()
            result = json.loads(load.stdout.readline())
            elapsed = time.monotonic() - started
            sampler.stopping.set()
            sampler.join()
            load.wait(timeout=60)
        finally:
            proc.terminate()
            proc.wait(timeout=30)
    result.update({
        "nodes": 1,
        "server_cpu_percent_of_a_core": round(100 * sampler.cpu() / elapsed, 1),
        "server_memory_mib": round(sampler.peak_kib / 1024, 1),
        "server_processes": sampler.processes,
    })
    print(json.dumps(result))


if __name__ == "__main__":
    main()
