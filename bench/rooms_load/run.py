#!/usr/bin/env python3
"""The rooms' load on loopback: ROOMS rooms of 4 scripted WebSocket devices,
one key every 100 ms per room, for SECONDS (bounded), against one
quillmarsh-server. Prints p50 and p99 latency from a key to its arrival at
all four devices, and the server's CPU (every process of it: the server, the
spawner and the rooms' games) and memory (their summed PSS, the most seen).
With --nodes 2, two servers share the rooms through one redis-server of the
bench's own (appendonly yes, appendfsync always, on a unix socket); CPU and
memory are then both servers' and Redis's. --placement says where a room's
devices go: `room` (the default) puts all four on one server, half the rooms
on each, as a balancer that keeps a room on one server does; `device` spreads
each room's four over both servers, so both run every room's game.
Rooms start at moments spread over the first --start-over ms and pause up to
--between-games ms between games; with both 0, every room plays the same game
in lockstep, all ending in the same moment (see client.cpp).

    bench/rooms_load/run.py BUILD [--rooms 1000] [--seconds 40] [--nodes 1|2]
                            [--placement room|device]
                            [--between-games 2000] [--start-over 10000]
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


def thread_cpu(pid):
    """Each thread of the process: its name and CPU seconds, by thread id."""
    out = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return out
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            out[int(tid)] = (name, (int(fields[11]) + int(fields[12])) / TICKS)
        except OSError:
            pass
    return out


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            m = re.search(r"^Pss:\s+(\d+) kB", f.read(), re.M)
        return int(m.group(1)) if m else 0
    except OSError:
        return 0


class Sampler(threading.Thread):
    """Every half second: each process's CPU time and the tree's PSS (and,
    at the most seen, how it splits into the servers' own processes and
    Redis, the spawners, and the games); the load client's CPU time too."""

    def __init__(self, roots, client):
        super().__init__(daemon=True)
        self.roots = roots
        self.client = client
        self.first, self.last = {}, {}
        self.first_thread, self.last_thread = {}, {}
        self.peak_kib = 0
        self.peak = {}
        self.processes = 0
        self.stopping = threading.Event()

    def run(self):
        while not self.stopping.is_set():
            depth = {}
            for r in self.roots:
                for p in tree(r):
                    depth[p] = 0 if p == r else 1 if parent(p) == r else 2
            for p in [*depth, self.client]:
                c = cpu_seconds(p)
                if c is not None:
                    self.first.setdefault(p, c)
                    self.last[p] = c
            for r in self.roots:
                for tid, (name, c) in thread_cpu(r).items():
                    self.first_thread.setdefault(tid, c)
                    self.last_thread[tid] = (name, c)
            pss = {p: pss_kib(p) for p in depth}
            total = sum(pss.values())
            if total > self.peak_kib:
                self.peak_kib = total
                self.peak = {d: sum(v for p, v in pss.items() if depth[p] == d) for d in (0, 1, 2)}
                self.peak["games"] = sum(1 for p in depth if depth[p] == 2)
            self.processes = max(self.processes, len(depth))
            self.stopping.wait(0.5)

    def cpu(self, pids=None):
        return sum(self.last[p] - self.first[p] for p in self.last
                   if p != self.client and (pids is None or p in pids))

    def threads(self, elapsed):
        """The servers' own threads by name: the % of a core of each, busiest first."""
        by_name = {}
        for tid, (name, c) in self.last_thread.items():
            by_name.setdefault(name, []).append(round(100 * (c - self.first_thread[tid]) / elapsed, 1))
        return {name: sorted(v, reverse=True) for name, v in sorted(by_name.items())}

    def client_cpu(self):
        return self.last.get(self.client, 0) - self.first.get(self.client, 0)


def parent(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except OSError:
        return None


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


def start_redis(folder):
    """redis-server on a unix socket in folder, keeping every write on its disk
    before it answers; returns the process and the socket."""
    socket = os.path.join(folder, "redis.sock")
    proc = subprocess.Popen(["redis-server", "--port", "0", "--unixsocket", socket, "--unixsocketperm", "700",
                             "--dir", folder, "--appendonly", "yes", "--appendfsync", "always", "--save", "",
                             "--loglevel", "warning"],
                            stdout=subprocess.DEVNULL)
    for _ in range(500):
        if subprocess.run(["redis-cli", "-s", socket, "PING"], capture_output=True).returncode == 0:
            return proc, socket
        time.sleep(0.02)
    proc.kill()
    sys.exit("redis-server did not start")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rooms", type=int, default=1000)
    parser.add_argument("--seconds", type=int, default=40)
    parser.add_argument("--between-games", type=int, default=2000,
                        help="a room's pause after a game, drawn up to this many ms")
    parser.add_argument("--start-over", type=int, default=10000,
                        help="rooms' first games start at moments drawn over this many ms")
    parser.add_argument("--threads", type=int, default=4, help="the load client's threads")
    parser.add_argument("--server-threads", type=int, default=None, help="each server's network threads")
    parser.add_argument("--room-threads", type=int, default=None,
                        help="each server's rooms' threads (hubs; the server's own default if not given)")
    parser.add_argument("--data-in", default=None,
                        help="the folder to keep the journals (or Redis's log) under (a disk, by default /tmp)")
    parser.add_argument("--nodes", type=int, choices=(1, 2), default=1)
    parser.add_argument("--placement", choices=("room", "device"), default="room",
                        help="with --nodes 2: a room's devices on one server, or spread over both")
    args = parser.parse_args()
    load_before = os.getloadavg()[0]  # the machine's other work, before ours
    server = os.path.join(args.build, "server", "quillmarsh-server")
    client = os.path.join(args.build, "bench", "rooms_load", "rooms_load_client")
    with tempfile.TemporaryDirectory(prefix="quill-load-", dir=args.data_in) as data:
        processes, ports = [], []
        flags = ["--threads", str(args.server_threads)] if args.server_threads else []
        if args.room_threads:
            flags += ["--room-threads", str(args.room_threads)]
        # Every room of the load is made from this one address, a new one each game.
        flags += ["--creations-per-minute", "1000000", "--max-games", str(max(2000, 2 * args.rooms))]
        if args.nodes == 1:
            proc, port = start_server(server, 0, data, flags)
            processes.append(proc)
            ports.append(port)
        else:
            redis, socket = start_redis(data)
            processes.append(redis)
            for _ in range(args.nodes):
                proc, port = start_server(server, 0, data, ["--redis", socket, *flags])
                processes.append(proc)
                ports.append(port)
        sampler = None
        try:
            load = subprocess.Popen([client, "127.0.0.1", ",".join(map(str, ports)), str(args.rooms),
                                     str(args.seconds), str(args.threads), args.placement,
                                     str(args.between_games), str(args.start_over)],
                                    stdout=subprocess.PIPE, text=True)
            assert json.loads(load.stdout.readline())["phase"] == "measuring"
            sampler = Sampler([p.pid for p in processes], load.pid)
            started = time.monotonic()
            sampler.start()
            result = json.loads(load.stdout.readline())
            elapsed = time.monotonic() - started
            sampler.stopping.set()
            sampler.join()
            load.wait(timeout=60)
        finally:
            for p in reversed(processes):
                p.terminate()
                p.wait(timeout=30)
    peak = sampler.peak
    result.update({
        "nodes": args.nodes,
        "placement": args.placement if args.nodes > 1 else None,
        "room_threads": args.room_threads,
        "store": "redis" if args.nodes > 1 else "disk",
        "server_cpu_percent_of_a_core": round(100 * sampler.cpu() / elapsed, 1),
        "server_cpu_us_per_key": round(1e6 * sampler.cpu() / elapsed / max(1, result["keys_per_second"])),
        "servers_own_cpu_percent": round(100 * sampler.cpu({p.pid for p in processes}) / elapsed, 1),
        "server_threads_percent_of_a_core": sampler.threads(elapsed),
        "client_cpu_percent": round(100 * sampler.client_cpu() / elapsed, 1),
        "server_memory_mib": round(sampler.peak_kib / 1024, 1),
        "servers_own_memory_mib": round(peak.get(0, 0) / 1024, 1),
        "memory_per_game_kib": round(peak.get(2, 0) / max(1, peak.get("games", 0))),
        "server_processes": sampler.processes,
        "load_average_before": round(load_before, 1),
        "load_average_after": round(os.getloadavg()[0], 1),
    })
    print(json.dumps(result))


if __name__ == "__main__":
    main()
