"""The web view's test bench: Debian's mosquitto with the shipped kestrow-web.conf (on free
loopback ports, in a temporary folder), real kestrow displays fed by kestrow-gateway-sim, and
headless Chromium driven through chromedriver (WebDriver over HTTP). Every wait is bounded and
every process is stopped by its own id."""

import base64
import json
import os
import pwd
import re
import signal
import socket
import subprocess
import time
import urllib.error
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(condition, timeout, what, step=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(step)


def wait_port(port, timeout=10):
    def open_():
        with socket.socket() as s:
            s.settimeout(0.2)
            return s.connect_ex(("127.0.0.1", port)) == 0
    wait_for(open_, timeout, f"port {port}")


class Processes:
    """Started processes, each stopped by its id at the end."""

    def __init__(self):
        self.started = []

    def start(self, args, log, env=None):
        out = open(log, "wb")
        process = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT, env=env,
                                   stdin=subprocess.DEVNULL)
        self.started.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.started):
            if process.poll() is None:
                try:
                    os.kill(process.pid, signal.SIGCONT)
                except ProcessLookupError:
                    pass
                process.terminate()
        for process in self.started:
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(5)


def adapt_web_conf(conf_dir, work, web_dir, web_port):
    """The shipped listener with the test's port, page folder and ACL path; fails if the shipped
    file no longer has the lines a technician's copy would have."""
    text = open(os.path.join(conf_dir, "kestrow-web.conf")).read()
    acl = os.path.join(work, "kestrow-web.acl")
    with open(acl, "w") as f:
        f.write(open(os.path.join(conf_dir, "kestrow-web.acl")).read())
    replacements = [
        (r"^listener 9001$", f"listener {web_port} 127.0.0.1"),
        (r"^http_dir /usr/share/kestrow/web$", f"http_dir {web_dir}"),
        (r"^acl_file /etc/kestrow/mosquitto/kestrow-web.acl$", f"acl_file {acl}"),
    ]
    for pattern, line in replacements:
        text, n = re.subn(pattern, line, text, flags=re.M)
        if n != 1:
            raise AssertionError(f"kestrow-web.conf: no line {pattern}")
    return text


class Broker:
    """A ship's broker: its own listener for the displays (anonymous, read-write), and the web
    listener taken in exactly as README tells a technician (per_listener_settings, include_dir)."""

    def __init__(self, procs, work, conf_dir, web_dir, log_types=("all",)):
        self.work = work
        self.mqtt_port = free_port()
        self.web_port = free_port()
        include = os.path.join(work, "conf.d")
        os.makedirs(include, exist_ok=True)
        with open(os.path.join(include, "kestrow-web.conf"), "w") as f:
            f.write(adapt_web_conf(conf_dir, work, web_dir, self.web_port))
        self.log = os.path.join(work, "mosquitto.log")
        conf = os.path.join(work, "mosquitto.conf")
        with open(conf, "w") as f:
            f.write("per_listener_settings true\n")
            f.write("persistence false\n")
            # As root the broker would drop to a "mosquitto" user that cannot read the test's files.
            f.write(f"user {pwd.getpwuid(os.getuid()).pw_name}\n")
            f.write(f"log_dest file {self.log}\nconnection_messages true\n")
            f.writelines(f"log_type {t}\n" for t in log_types)
            f.write(f"listener {self.mqtt_port} 127.0.0.1\nallow_anonymous true\n")
            f.write(f"include_dir {include}\n")
        self.process = procs.start(["mosquitto", "-c", conf], os.path.join(work, "mosquitto.out"))
        wait_port(self.mqtt_port)
        wait_port(self.web_port)

    def log_text(self):
        with open(self.log, errors="replace") as f:
            return f.read()


class Subscriber:
    """mosquitto_sub on the displays' listener: every message as (time, topic, payload)."""

    def __init__(self, procs, work, port, topic="#", name="sub"):
        self.path = os.path.join(work, f"{name}.txt")
        self.process = procs.start(
            ["mosquitto_sub", "-h", "127.0.0.1", "-p", str(port), "-t", topic,
             "-F", "%U %t %p"], self.path)

    def messages(self):
        out = []
        with open(self.path, errors="replace") as f:
            for line in f:
                parts = line.rstrip("\n").split(" ", 2)
                if len(parts) == 3:
                    try:
                        out.append((float(parts[0]), parts[1], parts[2]))
                    except ValueError:
                        pass
        return out


class Sim:
    """kestrow-gateway-sim on a free port."""

    def __init__(self, procs, work, bin_dir, name, args=()):
        log = os.path.join(work, f"{name}-sim.out")
        self.process = procs.start([os.path.join(bin_dir, "kestrow-gateway-sim"), "--port", "0",
                                    *args], log)
        text = wait_for(lambda: "listening" in open(log).read() and open(log).read(), 10,
                        "the simulator")
        self.port = int(re.search(r"listening on 127\.0\.0\.1:(\d+)", text).group(1))

    def pause(self):
        os.kill(self.process.pid, signal.SIGSTOP)

    def resume(self):
        os.kill(self.process.pid, signal.SIGCONT)


class Display:
    """A real kestrow display as its own user would run it, publishing through the broker."""

    def __init__(self, procs, work, bin_dir, winch_id, name, gateway_port, mqtt_port,
                 extra_args=(), follow=None, platform="offscreen", env_extra=None):
        home = os.path.join(work, f"user-{winch_id}-{follow or 'display'}")
        os.makedirs(os.path.join(home, "config", "kestrow"), exist_ok=True)
        os.makedirs(os.path.join(home, "home"), exist_ok=True)
        if follow:
            conf = f"[follow]\nwinch = {follow}\n[mqtt]\nport = {mqtt_port}\n"
        else:
            conf = (f"[gateway]\nhost = 127.0.0.1\nport = {gateway_port}\n"
                    f"[winch]\nid = {winch_id}\nname = {name}\n"
                    f"[mqtt]\nenabled = true\nport = {mqtt_port}\n")
        with open(os.path.join(home, "config", "kestrow", "kestrow.conf"), "w") as f:
            f.write(conf)
        env = dict(os.environ, HOME=os.path.join(home, "home"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"),
                   KESTROW_SYSTEM_CONFIG=os.path.join(work, "none"))
        if platform:
            env["QT_QPA_PLATFORM"] = platform
        env.update(env_extra or {})
        self.log = os.path.join(work, f"{winch_id}-{follow or 'display'}.out")
        self.process = procs.start([os.path.join(bin_dir, "kestrow"), *extra_args], self.log, env)

    def output(self):
        return open(self.log, errors="replace").read()

    def kill(self):
        self.process.kill()
        self.process.wait(5)


CHROMIUM_ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--hide-scrollbars"]


class Browser:
    """Headless Chromium through chromedriver; a fresh profile each time."""

    def __init__(self, procs, work, width=1280, height=900, nice=0):
        self.port = free_port()
        # nice: the browser's priority against the machine's other work (its processes inherit it)
        prefix = ["nice", "-n", str(nice)] if nice else []
        procs.start(prefix + ["chromedriver", f"--port={self.port}", "--allowed-ips=127.0.0.1"],
                    os.path.join(work, "chromedriver.out"))
        wait_port(self.port)
        profile = os.path.join(work, f"chromium-profile-{self.port}")
        self.profile = profile
        caps = {"capabilities": {"alwaysMatch": {
            "browserName": "chrome",
            "goog:loggingPrefs": {"browser": "ALL"},
            "goog:chromeOptions": {"binary": "/usr/bin/chromium",
                                   "args": CHROMIUM_ARGS + [f"--user-data-dir={profile}",
                                                            f"--window-size={width},{height}"]},
        }}}
        self.session = self.call("POST", "/session", caps)["sessionId"]

    def call(self, method, path, body=None, timeout=60):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data,
                                         method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.loads(response.read())["value"]
        except urllib.error.HTTPError as error:
            raise AssertionError(f"WebDriver {method} {path}: {error.read()[:500]!r}")

    def s(self, path):
        return f"/session/{self.session}{path}"

    def get(self, url):
        self.call("POST", self.s("/url"), {"url": url})

    def js(self, script, *args):
        return self.call("POST", self.s("/execute/sync"), {"script": script, "args": list(args)})

    def js_async(self, script, *args):
        return self.call("POST", self.s("/execute/async"), {"script": script, "args": list(args)})

    def wait_js(self, script, timeout, what, *args):
        return wait_for(lambda: self.js(script, *args), timeout, what, step=0.1)

    def console(self):
        """The page's console lines since the last call."""
        return [e["message"] for e in self.call("POST", self.s("/se/log"), {"type": "browser"})]

    def phone(self, width, height, mobile=True):
        """The page in a viewport of this size (CSS pixels; a phone's, with its viewport meta
        honoured, unless mobile is False); None ends it."""
        if width is None:
            self.call("POST", self.s("/goog/cdp/execute"),
                      {"cmd": "Emulation.clearDeviceMetricsOverride", "params": {}})
            return
        self.call("POST", self.s("/goog/cdp/execute"), {
            "cmd": "Emulation.setDeviceMetricsOverride",
            "params": {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile}})

    def window(self, width, height):
        self.call("POST", self.s("/window/rect"), {"width": width, "height": height})

    def screenshot(self, path):
        png = base64.b64decode(self.call("GET", self.s("/screenshot")))
        with open(path, "wb") as f:
            f.write(png)
        return path

    def pids(self):
        """Every process of this browser: those started with its own profile folder."""
        out = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/cmdline", "rb") as f:
                        if f"--user-data-dir={self.profile}".encode() in f.read():
                            out.append(int(entry))
                except OSError:
                    pass
        return out

    def quit(self):
        try:
            self.call("DELETE", self.s(""), timeout=20)
        except Exception:
            pass


# The texts of one card, by data-field; null where a field is hidden.
CARD_FIELDS = """
const card = document.querySelector(`[data-winch="${arguments[0]}"]`);
if (!card || card.offsetParent === null) return null;
const out = {stale: card.classList.contains('stale')};
for (const node of card.querySelectorAll('[data-field]'))
  out[node.dataset.field] = node.hidden ? null : node.innerText.trim();
out.alarmItems = [...card.querySelectorAll('[data-field="alarms"] > *')].map(
  (n) => ({text: n.innerText.trim(), cls: n.className}));
return out;
"""


def display_forms(payload):
    """A telemetry payload as the display shows it: the gauges' truncated integers, the depth by
    the number text rule (JavaScript's shortest form, with ".0" on integral values)."""
    def number_text(v):
        if v == int(v) and abs(v) < 1e21:
            return f"{int(v)}.0"
        return repr(float(v))
    t = json.loads(payload)
    return {"speed": str(int(t["speed"])), "tension": str(int(t["tension"])),
            "depth": number_text(t["depth"])}
