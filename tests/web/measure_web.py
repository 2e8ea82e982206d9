#!/usr/bin/env python3
"""The web view's figures, on loopback: a status frame at the display's gateway socket to the new
value in the browser's page (20 Hz), the page's weight as served (gzip), the time from opening
the address to the first values, and the browser's CPU against a follower display's for the same
winch at 20 Hz, side by side in one run.
Usage: measure_web.py --bin BIN --web WEB --conf-dir packaging/mosquitto [--seconds S]"""

import argparse
import gzip
import json
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webview import Broker, Browser, Display, Processes, free_port, wait_for  # noqa: E402

# Every change of the winch's depth on the page, with the time it was written.
OBSERVE = """
window.__seen = [];
const node = document.querySelector('[data-winch="aft"] [data-field="depth"]');
new MutationObserver(() => window.__seen.push([node.textContent, Date.now()]))
  .observe(node, {childList: true, characterData: true, subtree: true});
return true;
"""


class Gateway(threading.Thread):
    """A stand-in gateway: 20 status frames a second, each with its own depth; sent[depth] is
    when its line was written to the socket."""

    def __init__(self):
        super().__init__(daemon=True)
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(1)
        self.server.settimeout(60)
        self.port = self.server.getsockname()[1]
        self.sent = {}
        self.stop = False

    def run(self):
        conn, _ = self.server.accept()
        start, i = time.time(), 0
        while not self.stop:
            time.sleep(max(0, start + i / 20 - time.time()))
            depth = 1000 + i
            data = "%04X%04X%08X" % (100 + i % 5000, 1000 + i % 3000, depth)
            self.sent[depth] = time.time()
            try:
                conn.sendall((json.dumps({"evt": "rx", "id": 256, "data": data}) + "\n").encode())
            except OSError:
                return
            i += 1


def ticks(pids):
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--web", required=True)
    parser.add_argument("--conf-dir", required=True)
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--nice", type=int, default=0,
                        help="the browser's nice value (negative: ahead of the machine's other work)")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="kestrow-web-measure-")
    procs = Processes()
    try:
        run(args, work, procs)
    finally:
        procs.stop_all()


def run(args, work, procs):
    # The broker as a ship runs it: errors and warnings only in its log.
    broker = Broker(procs, work, args.conf_dir, args.web, log_types=("error", "warning"))
    gateway = Gateway()
    gateway.start()
    # The display and the follower each on a virtual X display of their own, as on a ship.
    screens = []
    for _ in range(2):
        n = next(n for n in range(170, 260) if not os.path.exists(f"/tmp/.X11-unix/X{n}")
                 and n not in screens)
        procs.start(["Xvfb", f":{n}", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                    os.path.join(work, f"xvfb{n}.out"))
        wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{n}"), 10, "Xvfb")
        screens.append(n)
    Display(procs, work, args.bin, "aft", "Aft winch", gateway.port, broker.mqtt_port,
            platform=None, env_extra={"DISPLAY": f":{screens[0]}"})
    follower = Display(procs, work, args.bin, "aft", "", 0, broker.mqtt_port, follow="aft",
                       platform=None, env_extra={"DISPLAY": f":{screens[1]}"})
    browser = Browser(procs, work, nice=args.nice)
    url = f"http://127.0.0.1:{broker.web_port}/"

    # Open to first values: a fresh load each time, the page's own mark since navigation start.
    time.sleep(3)
    opened, parts = [], []
    for _ in range(5):
        browser.get("about:blank")
        browser.get(url)
        mark = browser.wait_js("return performance.getEntriesByName('kestrow-first-values')[0]"
                               "?.startTime", 10, "first values")
        opened.append(mark)
        parts.append(browser.js(
            "const n = performance.getEntriesByType('navigation')[0];"
            "const at = (name) => performance.getEntriesByName(name)[0].startTime;"
            "const js = performance.getEntriesByType('resource').find((e) =>"
            " e.name.endsWith('/kestrow-web.js'));"
            "return [n.responseEnd, js.responseEnd, at('kestrow-script-start'), at('kestrow-main'),"
            " at('kestrow-connected')]"))

    # Weight: what the page loaded, fetched again as served and compressed with gzip -9.
    loaded = [url] + browser.js("return performance.getEntriesByType('resource')"
                                ".map((e) => e.name).filter((n) => n.startsWith(location.origin))")
    raw = packed = 0
    for resource in sorted(set(loaded)):
        body = urllib.request.urlopen(resource, timeout=10).read()
        raw += len(body)
        packed += len(gzip.compress(body, 9))

    # Latency and CPU over the same seconds.
    browser.wait_js("return document.querySelector('[data-winch=\"aft\"] [data-field=depth]')",
                    10, "the card")
    browser.js(OBSERVE)
    chromium = browser.pids()
    hz = os.sysconf("SC_CLK_TCK")
    b0, f0, t0 = ticks(chromium), ticks([follower.process.pid]), time.monotonic()
    time.sleep(args.seconds)
    b1, f1, t1 = ticks(chromium), ticks([follower.process.pid]), time.monotonic()
    seen = browser.js("return window.__seen")
    gateway.stop = True
    shown = {}
    for text, at in seen:
        try:
            shown.setdefault(int(float(text)), at / 1000)
        except ValueError:
            pass
    lags = sorted((shown[d] - gateway.sent[d]) * 1000 for d in shown if d in gateway.sent)
    frames = sum(1 for d in gateway.sent if gateway.sent[d] >= time.time() - args.seconds - 1)
    p95 = lags[max(0, int(len(lags) * 0.95) - 1)] if lags else float("nan")
    print(f"status frame at the display's socket to the page, 20 Hz: {len(lags)} values shown "
          f"(of about {frames} frames; two within one browser frame show as one), "
          f"median {statistics.median(lags):.1f} ms, 95th percentile {p95:.1f} ms")
    if args.nice:
        print(f"(the browser ran at nice {args.nice})")
    print(f"page weight as served: {raw} bytes, {packed} bytes gzip-compressed "
          f"({len(set(loaded))} files)")
    print("opening the address to the first values: " +
          ", ".join(f"{m:.0f}" for m in opened) + f" ms (median {statistics.median(opened):.0f}); "
          "page, script loaded; script compiled, run; broker connected at: " +
          "; ".join("/".join(f"{v:.0f}" for v in p) for p in parts) + " ms")
    span = (t1 - t0) * hz
    print(f"CPU for one winch at 20 Hz: the browser (chromedriver's Chromium, every process) "
          f"{100 * (b1 - b0) / span:.1f} % of a core, a follower display "
          f"{100 * (f1 - f0) / span:.1f} % ({len(chromium)} browser processes)")


if __name__ == "__main__":
    main()
