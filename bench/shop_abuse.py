#!/usr/bin/env python3
"""Measures the local shop under abuse, one fresh shop process per scenario.

Usage: python3 bench/shop_abuse.py [--shop build/tarvo-shop] [--tarvo build/tarvo] [SCENARIO ...]
  bodies     peak RSS of the shop after a gzip bomb, a 32 MiB chunked body
             and a 32 MiB plain body, with the status each got
  slow       latency of normal requests while 128 clients each send one byte
             of a request a second
  telemetry  what the collector keeps after 30 posts of 100 events of 10 kB,
             and of 4 kB
  signin     latency of normal requests alone, while 8 clients fail to sign
             in as fast as they can, and while 8 clients make as many plain
             requests, with the temporary database and with a database file
  sessions   session.php's median latency on a fresh shop and after 30,000
             more anonymous sessions (at most 5 minutes of them), with the
             temporary database: with a file, each session's commit is
             most of its time
  telemetry-cost
             `tarvo search drill` with telemetry on and off (--no-telemetry),
             in alternating pairs, with the temporary database and with a
             database file; --tarvo names the client
Without a scenario, all run. Every connection goes to 127.0.0.1; nothing is
asserted, the figures are printed.
"""

import argparse
import http.client
import json
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import zlib

API = "/api/v1/cli"


class Shop:
    """A tarvo-shop process on a free loopback port; its database is the
    default temporary one, or a file in its own folder with `db_file`."""

    def __init__(self, binary, db_file=False):
        self.dir = tempfile.TemporaryDirectory(prefix="shop-abuse-")
        database = ["--db", os.path.join(self.dir.name, "shop.db")] if db_file else []
        self.proc = subprocess.Popen(
            [binary, "--port", "0", "--quiet", "--enable-faults", *database], stdout=subprocess.PIPE, text=True)
        base = self.proc.stdout.readline().strip()
        self.port = int(base.split(":")[2].split("/")[0])

    def status(self, field):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) / 1024  # MiB
        return 0.0

    def request(self, method, path, body=None, headers=None, timeout=120):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            conn.request(method, path, body=body, headers=headers or {})
            reply = conn.getresponse()
            return reply.status, reply.read()
        except OSError as error:
            return 0, str(error).encode()
        finally:
            conn.close()

    def stop(self):
        self.proc.terminate()
        self.proc.wait()

    def close(self):
        self.dir.cleanup()


def timed(shop, path="/api/v1/cli/categories.php", timeout=120):
    started = time.monotonic()
    status, _ = shop.request("GET", path, timeout=timeout)
    return status, time.monotonic() - started


def raw_exchange(port, head, body_parts):
    """Sends a head and body parts over one connection; returns the status
    line of the answer (or what went wrong) and the bytes sent."""
    sock = socket.create_connection(("127.0.0.1", port))
    sock.settimeout(60)
    sent = 0
    try:
        sock.sendall(head)
        for part in body_parts:
            sock.sendall(part)
            sent += len(part)
    except OSError:
        pass  # the shop refused and closed; its answer is still readable
    try:
        answer = sock.recv(4096).split(b"\r\n", 1)[0].decode(errors="replace")
    except OSError as error:
        answer = f"no answer ({error})"
    sock.close()
    return answer, sent


def gzip_bomb(inflated_mib):
    packer = zlib.compressobj(9, zlib.DEFLATED, 31)
    zeros = bytes(1 << 20)
    packed = b"".join(packer.compress(zeros) for _ in range(inflated_mib))
    return packed + packer.flush()


def chunked(total_mib):
    piece = b"x" * 65536
    frame = b"%x\r\n" % len(piece) + piece + b"\r\n"
    for _ in range(total_mib * 16):
        yield frame
    yield b"0\r\n\r\n"


def plain(total_mib):
    piece = b" " * 65536
    for _ in range(total_mib * 16):
        yield piece


def scenario_bodies(binary):
    bomb = gzip_bomb(256)
    path = f"{API}/telemetry.php"
    forms = [
        ("gzip bomb (%d kB -> 256 MiB)" % (len(bomb) // 1000),
         f"POST {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         f"Content-Encoding: gzip\r\nContent-Length: {len(bomb)}\r\n\r\n", [bomb]),
        ("32 MiB chunked",
         f"POST {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Transfer-Encoding: chunked\r\n\r\n", chunked(32)),
        ("32 MiB plain",
         f"POST {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         f"Content-Length: {32 << 20}\r\n\r\n", plain(32)),
    ]
    for name, head, parts in forms:
        shop = Shop(binary)
        before = shop.status("VmRSS")
        answer, sent = raw_exchange(shop.port, head.encode(), parts)
        time.sleep(0.2)
        print(f"bodies: {name}: answer '{answer}', body bytes sent {sent}, "
              f"shop RSS before {before:.1f} MiB, peak {shop.status('VmHWM'):.1f} MiB")
        shop.stop()
        shop.close()


def scenario_slow(binary, clients=128, seconds=20):
    shop = Shop(binary)
    request = b"GET /api/v1/cli/categories.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + b"x" * 64
    done = threading.Event()
    reconnects = [0]

    # Sends the byte and waits a second; false once the shop hung up.
    def send_and_wait(sock, byte):
        try:
            sock.send(byte)
            if done.wait(1.0):
                return False
            return sock.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) != b""
        except BlockingIOError:
            return True  # nothing to read: still connected
        except OSError:
            return False

    # One byte a second, from the first byte on; a client the shop drops
    # connects again at once, as a patient attacker would.
    def trickle():
        while not done.is_set():
            try:
                sock = socket.create_connection(("127.0.0.1", shop.port))
            except OSError:
                continue
            reconnects[0] += 1
            for at in range(len(request)):
                if not send_and_wait(sock, request[at:at + 1]):
                    break
            sock.close()

    threads = [threading.Thread(target=trickle, daemon=True) for _ in range(clients)]
    for thread in threads:
        thread.start()
    time.sleep(2)
    latencies = []
    failures = 0
    started = time.monotonic()
    while time.monotonic() - started < seconds:
        status, took = timed(shop, timeout=60)
        if status != 200:
            failures += 1
        latencies.append(took)
        time.sleep(0.25)
    done.set()
    print(f"slow: {clients} one-byte-a-second clients ({reconnects[0]} connections in all): "
          f"{len(latencies)} normal requests, {failures} not answered 200, "
          f"latency median {statistics.median(latencies) * 1000:.0f} ms, max {max(latencies) * 1000:.0f} ms")
    shop.stop()
    shop.close()


def scenario_telemetry(binary, posts=30):
    for payload in (10000, 4000):
        shop = Shop(binary, db_file=True)
        event = {"event_name": "command_run", "payload": "p" * payload}
        body = json.dumps({"events": [event] * 100}).encode()
        statuses = set()
        for _ in range(posts):
            status, _ = shop.request("POST", f"{API}/telemetry.php", body, {"Content-Type": "application/json"})
            statuses.add(status)
        _, listed = shop.request("GET", "/__admin/telemetry")
        events = json.loads(listed).get("events", [])
        kept = sum(len(json.dumps(e, separators=(",", ":"))) for e in events)
        rss = shop.status("VmRSS")
        shop.stop()
        size = sum(os.path.getsize(os.path.join(shop.dir.name, f)) for f in os.listdir(shop.dir.name))
        print(f"telemetry: {posts} posts of 100 events of {payload // 1000} kB (statuses {sorted(statuses)}): "
              f"{len(events)} events kept, {kept / 1e6:.2f} MB of events, database files {size / 1e6:.1f} MB, "
              f"shop RSS {rss:.1f} MiB")
        shop.close()


def scenario_signin(binary, clients=8, samples=60):
    for db_file in (False, True):
        signin_once(binary, db_file, clients, samples)


def signin_once(binary, db_file, clients, samples):
    shop = Shop(binary, db_file)
    outcomes = {}
    lock = threading.Lock()

    def search_median():
        times = []
        for _ in range(samples):
            status, took = timed(shop, f"{API}/search.php?q=drill")
            if status == 200:
                times.append(took)
        return statistics.median(times) * 1000

    # The search's median while `clients` threads each run `step` over and over.
    def under_load(step):
        done = threading.Event()
        threads = [threading.Thread(target=lambda: [step() for _ in iter(done.is_set, True)]) for _ in range(clients)]
        for thread in threads:
            thread.start()
        time.sleep(0.5)
        median = search_median()
        done.set()
        for thread in threads:
            thread.join()
        return median

    def fail_to_sign_in():
        _, session = shop.request("GET", f"{API}/session.php")
        token = json.loads(session or b"{}").get("token", "")
        status, _ = shop.request("POST", f"{API}/login.php",
                                 json.dumps({"email": "demo@lumendra.test", "password": "wrong-one"}),
                                 {"Authorization": f"Bearer {token}", "Content-Type": "application/json"})
        with lock:
            outcomes[status] = outcomes.get(status, 0) + 1

    # As many requests, none of them a sign-in: what busy clients cost alone.
    def stay_busy():
        shop.request("GET", f"{API}/session.php")
        shop.request("GET", f"{API}/categories.php")

    alone = search_median()
    busy = under_load(stay_busy)
    failing = under_load(fail_to_sign_in)
    print(f"signin ({'database file' if db_file else 'temporary database'}): search median alone {alone:.1f} ms; "
          f"with {clients} clients failing to sign in {failing:.1f} ms ({failing / alone:.1f}x), their answers "
          f"{dict(sorted(outcomes.items()))}; with {clients} clients getting a session and the categories instead "
          f"{busy:.1f} ms ({busy / alone:.1f}x)")
    shop.stop()
    shop.close()


def scenario_sessions(binary, flood=30000, samples=300, seconds=300):
    shop = Shop(binary)
    conn = [None]

    # One GET session.php on a kept-alive connection; its time, or None when
    # it was not answered 200.
    def one_session():
        started = time.monotonic()
        try:
            if conn[0] is None:
                conn[0] = http.client.HTTPConnection("127.0.0.1", shop.port, timeout=60)
            conn[0].request("GET", f"{API}/session.php")
            reply = conn[0].getresponse()
            reply.read()
            ok = reply.status == 200
        except (OSError, http.client.HTTPException):
            conn[0].close()
            conn[0] = None
            ok = False
        return time.monotonic() - started if ok else None

    def median_ms():
        times = [t for t in (one_session() for _ in range(samples)) if t is not None]
        return statistics.median(times) * 1000

    fresh = median_ms()
    made = 0
    deadline = time.monotonic() + seconds
    while made < flood and time.monotonic() < deadline:
        one_session()
        made += 1
    flooded = median_ms()
    if conn[0] is not None:
        conn[0].close()
    shop.stop()
    print(f"sessions: session.php median on a fresh shop {fresh:.2f} ms; after {made} more sessions "
          f"{flooded:.2f} ms ({flooded / fresh:.1f}x)")
    shop.close()


def scenario_telemetry_cost(binary, tarvo, pairs=200):
    for db_file in (False, True):
        telemetry_cost_once(binary, tarvo, db_file, pairs)


def telemetry_cost_once(binary, tarvo, db_file, pairs):
    shop = Shop(binary, db_file)
    home = tempfile.TemporaryDirectory(prefix="shop-abuse-home-")
    os.makedirs(os.path.join(home.name, ".tarvo"))
    with open(os.path.join(home.name, ".tarvo", "config.json"), "w") as f:
        json.dump({"base_url": f"http://127.0.0.1:{shop.port}{API}", "token": "", "telemetry_enabled": True}, f)
    env = dict(os.environ, HOME=home.name)
    env.pop("TARVO_TELEMETRY", None)
    commands = {"on": [tarvo, "search", "drill"], "off": [tarvo, "--no-telemetry", "search", "drill"]}

    def run(which):
        started = time.monotonic()
        subprocess.run(commands[which], env=env, stdout=subprocess.DEVNULL, check=True)
        return time.monotonic() - started

    for which in ("on", "off") * 5:
        run(which)  # warm-up
    times = {"on": [], "off": []}
    differences = []
    for index in range(pairs):
        order = ("on", "off") if index % 2 == 0 else ("off", "on")
        taken = {which: run(which) for which in order}
        for which in taken:
            times[which].append(taken[which])
        differences.append(taken["on"] - taken["off"])
    _, listed = shop.request("GET", "/__admin/telemetry")
    print(f"telemetry-cost ({'database file' if db_file else 'temporary database'}): {pairs} pairs of "
          f"`tarvo search drill`, order alternating: median with telemetry "
          f"{statistics.median(times['on']) * 1000:.1f} ms, without {statistics.median(times['off']) * 1000:.1f} ms, "
          f"median difference within a pair {statistics.median(differences) * 1000:+.2f} ms; "
          f"{len(json.loads(listed).get('events', []))} events collected")
    shop.stop()
    shop.close()
    home.cleanup()


SCENARIOS = {
    "bodies": scenario_bodies,
    "slow": scenario_slow,
    "telemetry": scenario_telemetry,
    "signin": scenario_signin,
    "sessions": scenario_sessions,
    "telemetry-cost": scenario_telemetry_cost,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--shop", default="build/tarvo-shop")
    parser.add_argument("--tarvo", default="build/tarvo", help="the client, for telemetry-cost")
    parser.add_argument("scenarios", nargs="*", metavar="SCENARIO", help=", ".join(SCENARIOS))
    args = parser.parse_args()
    unknown = [name for name in args.scenarios if name not in SCENARIOS]
    if unknown:
        parser.error("unknown scenario: " + ", ".join(unknown))
    for name in args.scenarios or SCENARIOS:
        if name == "telemetry-cost":
            scenario_telemetry_cost(args.shop, args.tarvo)
        else:
            SCENARIOS[name](args.shop)
    return 0


if __name__ == "__main__":
    sys.exit(main())
