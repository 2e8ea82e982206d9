#!/usr/bin/env python3
"""The web view end to end: Debian's mosquitto with the shipped listener, two real displays fed
by the gateway simulator, and the page in headless Chromium, read through data-winch/data-field.
Usage: web_view_test.py --bin BIN --web WEB --conf-dir packaging/mosquitto [--shots DIR]"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webview import (CARD_FIELDS, Broker, Browser, Display, Processes, Sim, Subscriber,  # noqa: E402
                     display_forms, wait_for)

ARGS = None

# One status frame, sent over and over: speed 350, tension 5200 (over the default alarm of
# 5000; the display then shows the alarm, not the warning of 4400 below it), depth 123456.
AFT_FRAME = '{"evt":"rx","id":256,"data":"015E14500001E240"}'

# Every colour of the night look, alarms and warnings aside, and every pixel of the trend's
# canvas, at or below 40 % of white in luminance.
NIGHT_CHECK = """
const lum = (r, g, b) => 0.2126 * r + 0.7152 * g + 0.0722 * b;
const parse = (c) => { const m = c.match(/rgba?\\(([\\d.]+), ([\\d.]+), ([\\d.]+)(?:, ([\\d.]+))?/);
  return m && (m[4] === undefined || +m[4] > 0) ? lum(+m[1], +m[2], +m[3]) : 0; };
const bright = [];
for (const node of document.querySelectorAll('body *')) {
  if (node.closest('.banner') || node.offsetParent === null) continue;
  const s = getComputedStyle(node);
  const colours = [s.backgroundColor];
  if (node.childNodes.length && [...node.childNodes].some((c) => c.nodeType === 3 && c.textContent.trim()))
    colours.push(s.color);
  for (const side of ['Top', 'Right', 'Bottom', 'Left'])
    if (parseFloat(s[`border${side}Width`]) > 0) colours.push(s[`border${side}Color`]);
  for (const c of colours) if (parse(c) > 102) bright.push(`${node.tagName}.${node.className} ${c}`);
}
for (const canvas of document.querySelectorAll('canvas')) {
  // Each pixel as seen: composed over the card behind the canvas.
  const back = getComputedStyle(canvas.closest('.detail')).backgroundColor.match(/\d+/g).map(Number);
  const d = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let max = 0;
  for (let i = 0; i < d.length; i += 4) {
    const a = d[i + 3] / 255, mix = (k) => d[i + k] * a + back[k] * (1 - a);
    max = Math.max(max, lum(mix(0), mix(1), mix(2)));
  }
  if (max > 102) bright.push(`canvas ${max}`);
}
return bright;
"""

# A client of the test's own, in the page's browser, that tries to publish through the web
# listener with hand-made MQTT packets: the ACL must refuse it.
INTRUDER = """
const done = arguments[arguments.length - 1];
const str = (s) => { const b = new TextEncoder().encode(s); return [b.length >> 8, b.length & 255, ...b]; };
const packet = (type, body) => new Uint8Array([type, body.length, ...body]);
const ws = new WebSocket(`ws://${location.host}/mqtt`, 'mqtt');
ws.binaryType = 'arraybuffer';
ws.onopen = () => ws.send(packet(0x10, [...str('MQTT'), 4, 2, 0, 60, ...str('kestrow-web-intruder')]));
ws.onmessage = (e) => {
  const b = new Uint8Array(e.data);
  if (b[0] !== 0x20) return;
  ws.send(packet(0x30, [...str('kestrow/aft/state'), ...new TextEncoder().encode('intruder')]));
  setTimeout(() => { ws.close(); done(b[3]); }, 500);
};
ws.onerror = () => done('error');
"""


class WebView(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kestrow-web-")
        cls.procs = Processes()
        try:
            cls.start()
        except BaseException:
            cls.procs.stop_all()
            raise

    @classmethod
    def start(cls):
        work, b = cls.work, ARGS.bin
        cls.broker = Broker(cls.procs, work, ARGS.conf_dir, ARGS.web)
        cls.everything = Subscriber(cls.procs, work, cls.broker.mqtt_port, "#", "everything")
        replay = os.path.join(work, "aft.jsonl")
        with open(replay, "w") as f:
            f.write(AFT_FRAME + "\n")
        cls.aft_sim = Sim(cls.procs, work, b, "aft",
                          ["--rate", "20", "--replay", replay, "--count", "100000000"])
        cls.fwd_sim = Sim(cls.procs, work, b, "fwd", ["--rate", "20"])
        cls.aft = Display(cls.procs, work, b, "aft", "Aft CTD winch", cls.aft_sim.port,
                          cls.broker.mqtt_port)
        cls.fwd = Display(cls.procs, work, b, "fwd", "Fwd winch", cls.fwd_sim.port,
                          cls.broker.mqtt_port)
        cls.browser = Browser(cls.procs, work)
        cls.url = f"http://127.0.0.1:{cls.broker.web_port}/"
        cls.browser.get(cls.url)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.procs.stop_all()

    def card(self, winch):
        return self.browser.js(CARD_FIELDS, winch)

    def wait_card(self, winch, check, what, timeout=20):
        last = {}

        def ok():
            last["card"] = self.card(winch)
            return last["card"] is not None and check(last["card"])
        try:
            wait_for(ok, timeout, what, step=0.1)
        except AssertionError:
            self.fail(f"{what}; the card showed {last.get('card')}")
        return last["card"]

    def shot(self, name):
        os.makedirs(ARGS.shots, exist_ok=True)
        return self.browser.screenshot(os.path.join(ARGS.shots, name))

    def telemetry(self, winch):
        return [p for _, t, p in self.everything.messages() if t == f"kestrow/{winch}/telemetry"]

    def test_1_two_winches_show_the_displays_values_names_and_alarm(self):
        aft = self.wait_card("aft", lambda c: c["speed"] == "350" and c["status"] == "在线"
                             and "张力过高 5200 kg" in c["alarms"], "aft live with its alarm", 30)
        self.assertEqual(aft["name"], "Aft CTD winch")
        self.assertEqual((aft["tension"], aft["depth"]), ("5200", "123456.0"))
        # The display's own words for what it published, in its number forms.
        self.assertEqual(display_forms(self.telemetry("aft")[-1]),
                         {k: aft[k] for k in ("speed", "tension", "depth")})
        # Red and flashing while not acknowledged, as the display's retained alarms say.
        self.assertEqual(aft["alarmItems"], [{"text": "张力过高 5200 kg",
                                              "cls": "banner alarm flash"}])
        alarms = [p for _, t, p in self.everything.messages() if t == "kestrow/aft/alarms"]
        self.assertEqual([(a["kind"], a["acknowledged"], a["value"])
                          for a in json.loads(alarms[-1])["active"]],
                         [("tension_alarm", False, 5200)])
        self.assertFalse(aft["stale"])
        self.assertIsNone(aft["swl_percent"])  # no wire in use: hidden
        self.assertIsNone(aft["safety_factor"])

        fwd = self.wait_card("fwd", lambda c: c["status"] == "在线" and c["speed"] != "—",
                             "fwd live")
        self.assertEqual(fwd["name"], "Fwd winch")
        shown = {k: fwd[k] for k in ("speed", "tension", "depth")}
        time.sleep(0.5)
        # A moving winch: what the page shows is one of the display's frames, all three of it.
        self.assertIn(shown, [display_forms(p) for p in self.telemetry("fwd")])
        self.assertEqual(self.browser.js(
            "return [...document.querySelectorAll('.card')].map((c) => c.dataset.winch)"),
            ["aft", "fwd"])
        self.shot("overview-two-winches-alarm.png")

    def test_2_the_wire_s_figures_show_while_the_display_names_them(self):
        port = str(self.broker.mqtt_port)

        def pub(leaf, payload, retain=False):
            subprocess.run(["mosquitto_pub", "-p", port, "-t", f"kestrow/lab/{leaf}", "-m",
                            json.dumps(payload)] + (["-r"] if retain else []), check=True)
        pub("state", {"online": True, "link": "live", "name": "Lab", "version": "0.1.0"}, True)
        pub("alarms", {"active": [
            {"kind": "speed_alarm", "acknowledged": True, "value": 10250.5, "limit": 10000,
             "since": "2026-12-18T08:00:00Z"},
            {"kind": "tension_warning", "acknowledged": False, "value": 4499.6, "limit": 4400,
             "since": "2026-12-18T08:00:00Z"}]}, True)
        cases = [
            ({"fs": 2.74, "swl_percent": 93.4}, "93% SWL", "安全系数 2.7"),
            ({"fs": None, "swl_percent": 0.4}, "0% SWL", "安全系数 —"),
            ({}, None, None),
        ]
        try:
            for extra, swl, fs in cases:
                frame = {"time": "2026-12-18T08:00:00.000Z", "speed": 1, "tension": 2,
                         "depth": 3, **extra}
                pub("telemetry", frame)
                card = self.wait_card("lab", lambda c: c["tension"] == "2" and
                                      c["swl_percent"] == swl and c["safety_factor"] == fs,
                                      f"the wire's figures for {extra}", 10)
                self.assertEqual(card["depth"], "3.0")
            # An acknowledged alarm is steady red; a warning amber and steady.
            self.assertEqual(card["alarmItems"], [
                {"text": "速度过高 10251", "cls": "banner alarm"},
                {"text": "张力预警 4500 kg", "cls": "banner warning"}])
            # The last casts on the winch's page, in the display's forms and the browser's time.
            pub("casts/recent", {"casts": [{
                "number": 3, "start": "2026-12-18T07:00:00.000Z", "end": "2026-12-18T07:40:05.000Z",
                "max_depth": 1520.25, "max_tension": 3100, "max_tension_depth": 1490,
                "max_payout_speed": 80, "max_haul_speed": 95.5}]})
            self.browser.get(self.url + "#/winch/lab")
            row = self.browser.wait_js(
                "return [...document.querySelectorAll('.casts tbody td')].map((c) => c.innerText)",
                10, "the lab winch's casts")
            start = self.browser.js("const d = new Date(Date.UTC(2026, 11, 18, 7));"
                                    "const p = (n) => String(n).padStart(2, '0');"
                                    "return `${d.getFullYear()}-${p(d.getMonth() + 1)}-"
                                    "${p(d.getDate())} ${p(d.getHours())}:00:00`")
            self.assertEqual(row, ["#3", start, "0:40:05", "1520.3 m", "3100 kg", "80", "96"])
            self.browser.get(self.url)
        finally:
            for leaf in ("state", "alarms"):
                subprocess.run(["mosquitto_pub", "-p", port, "-t", f"kestrow/lab/{leaf}", "-r",
                                "-n"], check=True)

    def test_2b_a_lab_screen_shows_four_winches_at_once(self):
        port, b = str(self.broker.mqtt_port), self.browser
        extra = ("lab", "deck")
        try:
            for winch in extra:
                subprocess.run(["mosquitto_pub", "-p", port, "-t", f"kestrow/{winch}/state", "-r",
                                "-m", json.dumps({"online": True, "link": "live",
                                                  "name": f"{winch} winch", "version": "0.1.0"})],
                               check=True)
            b.phone(1920, 1080, mobile=False)
            b.wait_js("return document.querySelectorAll('.card').length === 4", 10, "four cards")
            time.sleep(0.5)
            rects = b.js("return [...document.querySelectorAll('.card')].map((c) => {"
                         "const r = c.getBoundingClientRect(); return [c.dataset.winch, r.top,"
                         " r.bottom, r.right, parseFloat(getComputedStyle(c.querySelector("
                         "'[data-field=tension]')).fontSize)]; })")
            self.assertEqual([r[0] for r in rects], ["aft", "deck", "fwd", "lab"])
            for winch, top, bottom, right, size in rects:
                self.assertLessEqual(bottom, 1080, winch)  # all four without scrolling
                self.assertLessEqual(right, 1920, winch)
                self.assertGreaterEqual(size, 32, winch)  # readable across a lab
            self.assertEqual(len({r[1] for r in rects}), 1)  # side by side, in one row
            self.shot("lab-screen-1920x1080.png")
        finally:
            b.phone(None, None)
            for winch in extra:
                subprocess.run(["mosquitto_pub", "-p", port, "-t", f"kestrow/{winch}/state", "-r",
                                "-n"], check=True)
            b.get(self.url + "?reload")

    def test_3_a_phone_reads_it_without_sideways_scrolling(self):
        b = self.browser
        b.phone(390, 844)
        try:
            for route in ("#/", "#/winch/aft"):
                b.get(self.url + route)
                b.wait_js("return document.querySelector('[data-field=speed]')?.innerText === '350'",
                          15, f"values at phone size on {route}")
                time.sleep(0.5)
                width, height, scroll = b.js(
                    "return [innerWidth, innerHeight, document.documentElement.scrollWidth]")
                self.assertEqual((width, height), (390, 844))
                self.assertLessEqual(scroll, width, route)
                overflow = b.js("return [...document.querySelectorAll('[data-winch], [data-field]')]"
                                ".filter((n) => n.getBoundingClientRect().right > innerWidth + 0.5)"
                                ".map((n) => n.dataset.field || n.dataset.winch)")
                self.assertEqual(overflow, [], route)
                if route == "#/":
                    self.shot("phone-390x844.png")
        finally:
            b.phone(None, None)
            b.get(self.url)

    def test_4_a_winch_s_page_at_night_lists_alarms_limits_and_casts(self):
        b = self.browser
        b.get(self.url + "#/winch/aft")
        b.wait_js("return document.querySelector('section.detail[data-winch=aft] "
                  "[data-field=tension]')?.innerText === '5200'", 15, "the winch's page")
        # The display's retained list of its last casts: none yet on a fresh wire log.
        b.wait_js("return document.querySelector('.casts')?.innerText === '暂无作业记录'", 15,
                  "the display's casts/recent")
        rows = b.js("return [...document.querySelectorAll('.alarm-table tbody tr')]"
                    ".map((r) => [...r.cells].map((c) => c.innerText))")
        self.assertEqual(len(rows), 1)
        self.assertEqual(rows[0][:3], ["张力过高 5200 kg", "5200", "5000"])
        self.assertRegex(rows[0][3], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")
        self.assertEqual(rows[0][4], "未确认")
        b.js("document.querySelector('#look').click()")
        try:
            b.wait_js("return document.documentElement.dataset.look === 'night'", 5, "night")
            time.sleep(2.5)  # the trend has drawn in the night colours
            self.assertTrue(b.js("return document.querySelectorAll('.trend canvas').length > 0"))
            self.assertEqual(b.js(NIGHT_CHECK), [])
            self.shot("winch-page-night.png")
        finally:
            b.js("document.querySelector('#look').click()")
            b.get(self.url)

    def test_5_a_silent_feed_says_data_interrupted_and_keeps_the_last_values_grey(self):
        self.wait_card("fwd", lambda c: c["status"] == "在线", "fwd live")
        self.fwd_sim.pause()  # the gateway holds its connection and sends nothing
        try:
            card = self.wait_card("fwd", lambda c: re.fullmatch(r"数据中断 \d+ 秒", c["status"]),
                                  "数据中断 on fwd", 10)
            self.assertTrue(card["stale"])
            self.assertNotEqual(card["speed"], "—")
            first = int(re.search(r"\d+", card["status"]).group())
            later = self.wait_card("fwd", lambda c: re.fullmatch(r"数据中断 \d+ 秒", c["status"])
                                   and int(re.search(r"\d+", c["status"]).group()) >= first + 2,
                                   "the seconds counting", 6)
            self.assertEqual(later["speed"], card["speed"])  # the last values stay
        finally:
            self.fwd_sim.resume()
        self.wait_card("fwd", lambda c: c["status"] == "在线" and not c["stale"], "fwd live again")

    def test_6_a_killed_display_shows_offline(self):
        self.fwd.kill()
        self.wait_card("fwd", lambda c: c["status"] == "主显示离线" and c["stale"],
                       "主显示离线 on fwd", 10)
        self.assertEqual(self.card("aft")["status"], "在线")

    def test_7_the_page_published_nothing_and_the_listener_refuses_a_publish(self):
        answer = self.browser.js_async(INTRUDER)
        self.assertEqual(answer, 0)  # the listener took the connection (CONNACK accepted)
        time.sleep(1)
        allowed = re.compile(r"kestrow/(aft|fwd)/(telemetry|state|alarms|calibration|casts|"
                             r"casts/recent)|kestrow/lab/(state|telemetry|alarms|casts/recent)|kestrow/deck/state")
        topics = {t for _, t, _ in self.everything.messages()}
        self.assertTrue(topics)
        self.assertEqual({t for t in topics if not allowed.fullmatch(t)}, set())
        self.assertNotIn("intruder", [p for _, _, p in self.everything.messages()])
        log = self.broker.log_text()
        # The broker's own record (log_type all) of every packet, by client id.
        self.assertTrue(re.search(r"New client connected from \S+ as kestrow-web-[0-9a-f]+ ", log),
                        "the page's client is not in the broker's log")
        self.assertIsNone(re.search(r"Received PUBLISH from kestrow-web-[0-9a-f]+ ", log),
                          "the page published")
        self.assertTrue(re.search(r"Denied PUBLISH from kestrow-web-intruder ", log),
                        "the listener let a browser publish")

    def test_8_a_lost_broker_is_named(self):
        self.broker.process.kill()
        self.browser.wait_js("return document.querySelector('#notice')?.innerText === "
                             "'消息服务器未连接'", 15, "the page's notice")
        card = self.card("aft")
        self.assertEqual(card["status"], "消息服务器未连接")
        self.assertTrue(card["stale"])
        self.assertEqual(card["speed"], "350")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--web", required=True)
    parser.add_argument("--conf-dir", required=True)
    parser.add_argument("--shots", default=tempfile.gettempdir())
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
