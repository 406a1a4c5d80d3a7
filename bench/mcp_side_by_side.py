#!/usr/bin/env python3
"""tarvo mcp with calls side by side, against the local shop on loopback.

Three figures, each from one `tarvo mcp` session:
  1. with a 1 s latency fault at the shop: one search alone, then four
     searches sent at once; the ratio of the two totals (1.0 would be
     four calls fully side by side, 4.0 one after another);
  2. without the fault: 200 searches one after another (each sent once the
     previous answer is in);
  3. without the fault: 1,000 searches sent at once; the session's peak
     resident memory (VmHWM) against its memory after the first call.
Figures are printed, never asserted.

Usage: bench/mcp_side_by_side.py TARVO TARVO_SHOP
"""
import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.request

SEARCH = {"query": "drill"}


def start_shop(shop_binary):
    shop = subprocess.Popen([shop_binary, "--host", "127.0.0.1", "--port", "0", "--enable-faults", "--quiet"],
                            stdout=subprocess.PIPE, text=True)
    base_url = shop.stdout.readline().strip()
    if not base_url.startswith("http://127.0.0.1:"):
        sys.exit("bench: the local shop did not start on loopback")
    return shop, base_url


def set_fault(base_url, fault):
    origin = base_url.split("/api/")[0]
    request = urllib.request.Request(origin + "/__admin/fault", data=json.dumps(fault).encode(),
                                     headers={"Content-Type": "application/json"}, method="POST")
    urllib.request.urlopen(request, timeout=5).read()


class Session:
    """One tarvo mcp process, initialized, its answers read by id."""

    def __init__(self, tarvo, env):
        self.proc = subprocess.Popen([tarvo, "mcp", "--no-telemetry", "--no-audit-log"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env,
                                     bufsize=1)
        self.next_id = 1
        self.send({"jsonrpc": "2.0", "id": 0, "method": "initialize",
                   "params": {"protocolVersion": "2025-11-25", "capabilities": {},
                              "clientInfo": {"name": "bench", "version": "1"}}})
        self.wait_for({0})
        self.send({"jsonrpc": "2.0", "method": "notifications/initialized"})

    def send(self, message):
        self.proc.stdin.write(json.dumps(message) + "\n")
        self.proc.stdin.flush()

    def call(self, count):
        """Sends `count` searches at once; returns their ids."""
        ids = set()
        lines = []
        for _ in range(count):
            ids.add(self.next_id)
            lines.append(json.dumps({"jsonrpc": "2.0", "id": self.next_id, "method": "tools/call",
                                     "params": {"name": "search", "arguments": SEARCH}}))
            self.next_id += 1
        self.proc.stdin.write("\n".join(lines) + "\n")
        self.proc.stdin.flush()
        return ids

    def wait_for(self, ids):
        pending = set(ids)
        while pending:
            line = self.proc.stdout.readline()
            if not line:
                sys.exit("bench: tarvo mcp ended early")
            answer = json.loads(line)
            if answer.get("id") in pending:
                if "result" in answer and answer["result"].get("isError"):
                    sys.exit("bench: a call failed: " + line[:300])
                pending.discard(answer["id"])

    def memory_kib(self, field):
        with open(f"/proc/{self.proc.pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        return 0

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=60)


def timed(session, count):
    started = time.monotonic()
    session.wait_for(session.call(count))
    return (time.monotonic() - started) * 1000


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    tarvo, shop_binary = sys.argv[1], sys.argv[2]
    shop, base_url = start_shop(shop_binary)
    home = tempfile.mkdtemp(prefix="tarvo-bench-")
    try:
        os.makedirs(os.path.join(home, ".tarvo"))
        with open(os.path.join(home, ".tarvo", "config.json"), "w") as config:
            json.dump({"base_url": base_url, "token": ""}, config)
        env = dict(os.environ, HOME=home, TARVO_TELEMETRY="0", no_proxy="127.0.0.1")
        for name in ("http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            env.pop(name, None)

        set_fault(base_url, {"latency_ms": 1000})
        session = Session(tarvo, env)
        one = timed(session, 1)
        four = timed(session, 4)
        session.close()

        set_fault(base_url, {"reset": True})
        session = Session(tarvo, env)
        sequential = sum(timed(session, 1) for _ in range(200))
        session.close()

        session = Session(tarvo, env)
        timed(session, 1)
        after_first = session.memory_kib("VmRSS")
        burst = timed(session, 1000)
        peak = session.memory_kib("VmHWM")
        session.close()
    finally:
        shop.terminate()
        shop.wait()
        subprocess.run(["rm", "-rf", home], check=False)

    print(f"{'':52} {'value':>10}")
    print(f"{'one search, shop latency 1 s (ms)':52} {one:10.0f}")
    print(f"{'four searches sent at once, shop latency 1 s (ms)':52} {four:10.0f}")
    print(f"{'  ratio four / one (1.0: side by side; goal <= 1.3)':52} {four / one:10.2f}")
    print(f"{'200 searches one after another (ms)':52} {sequential:10.0f}")
    print(f"{'  per call (ms)':52} {sequential / 200:10.2f}")
    print(f"{'1,000 searches sent at once (ms)':52} {burst:10.0f}")
    print(f"{'  RSS after the first call (KiB)':52} {after_first:10d}")
    print(f"{'  peak RSS of the session (KiB)':52} {peak:10d}")


if __name__ == "__main__":
    main()
