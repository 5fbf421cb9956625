#!/usr/bin/env python3
"""Open every page of the built site in headless Chromium and fail on what a
reader would see broken: a console error or uncaught exception, a resource
that did not load (an image, a script, a style sheet), an image that did not
render, or an internal link to a page or anchor that is not there.

    python3 tools/site-check.py DOCS_DIR SCREENSHOT.png

The pages are the home page and the other pages beside it (authors,
license, CONTRIBUTING), NEWS, the reference index, every reference page,
the articles' index and every article; each is one check. The site is served from
127.0.0.1 by this script (a file:// page may not fetch its own search
index). Chromium is driven through the DevTools protocol over a pipe
(--remote-debugging-pipe), so nothing beyond Python's standard library is
needed. A screenshot of the home page is saved. The last line is
"site: N passed, N failed".

Environment: CHROMIUM, the browser to run (default: chromium on PATH).
"""

import functools
import html.parser
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import base64

TIMEOUT = 30  # seconds for one page to load


class Browser:
    """Chromium over --remote-debugging-pipe: it reads commands, each JSON
    text ended by a NUL byte, on fd 3 and writes replies and events on
    fd 4."""

    def __init__(self, exe, profile):
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()
        flags = [
            "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--disable-extensions", "--hide-scrollbars",
            "--remote-debugging-pipe", "--user-data-dir=" + profile,
            "--window-size=1280,900",
        ]
        # Chromium will not start as root with its sandbox; users are not root.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")

        def fds():
            os.dup2(to_child_r, 3)
            os.dup2(from_child_w, 4)

        self.proc = subprocess.Popen(
            [exe] + flags + ["about:blank"], pass_fds=(3, 4), preexec_fn=fds,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(to_child_r)
        os.close(from_child_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def _read(self, deadline):
        while b"\0" not in self.buffer:
            if time.time() > deadline:
                raise TimeoutError("no answer from the browser")
            chunk = os.read(self.from_child, 1 << 16)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(text)

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_child, json.dumps(message).encode() + b"\0")
        deadline = time.time() + TIMEOUT
        while True:
            reply = self._read(deadline)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def wait_for(self, method, session, deadline):
        while True:
            for i, event in enumerate(self.events):
                if event.get("method") == method and event.get("sessionId") == session:
                    return self.events.pop(i)
            self.events.append(self._read(deadline))

    def close(self):
        try:
            self.send("Browser.close")
        except Exception:
            pass
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


class Anchors(html.parser.HTMLParser):
    """The ids and names a page defines, its link targets and images."""

    def __init__(self):
        super().__init__()
        self.ids = set()
        self.links = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        for key in ("id", "name"):
            if a.get(key):
                self.ids.add(a[key])
        if tag == "a" and a.get("href"):
            self.links.append(a["href"])


def parse(path):
    p = Anchors()
    with open(path, encoding="utf-8") as f:
        p.feed(f.read())
    return p


def serve(root):
    handler = functools.partial(Quiet, directory=root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def pages(root):
    found = ["index.html"] + sorted(
        f for f in os.listdir(root) if f.endswith(".html") and f not in ("index.html", "404.html"))
    for sub in ("news", "reference", "articles"):
        d = os.path.join(root, sub)
        if os.path.isdir(d):
            found += sorted(f"{sub}/{f}" for f in os.listdir(d) if f.endswith(".html"))
    return found


def broken_links(root, page, cache):
    """Internal links of page (a path under root) whose target file or
    anchor is missing."""
    problems = []
    base = urllib.parse.urljoin("http://site/", page)
    for href in parse(os.path.join(root, page)).links:
        url = urllib.parse.urlparse(urllib.parse.urljoin(base, href))
        if url.scheme != "http" or url.netloc != "site":
            continue  # outside the site: not followed (no network here)
        target = urllib.parse.unquote(url.path).lstrip("/") or "index.html"
        if target.endswith("/"):
            target += "index.html"
        path = os.path.join(root, target)
        if not os.path.isfile(path):
            problems.append(f"link to a missing page: {href}")
            continue
        if url.fragment and target.endswith(".html"):
            if target not in cache:
                cache[target] = parse(path).ids
            if urllib.parse.unquote(url.fragment) not in cache[target]:
                problems.append(f"link to a missing anchor: {href}")
    return problems


# What the page itself reports after loading: images that did not render.
IMAGES_JS = """
JSON.stringify(Array.from(document.images)
  .filter(i => !i.complete || i.naturalWidth === 0)
  .map(i => i.getAttribute('src')))
"""


def favicon(event):
    """The browser's own request for /favicon.ico, which a page without an
    icon never asked for."""
    p = event.get("params", {})
    url = p.get("response", {}).get("url") or p.get("entry", {}).get("url") or ""
    return urllib.parse.urlparse(url).path == "/favicon.ico"


def check_page(browser, session, url):
    """Load url in the tab of session; return the problems seen."""
    problems = []
    browser.events = [e for e in browser.events if e.get("sessionId") != session]
    browser.send("Page.navigate", {"url": url}, session)
    browser.wait_for("Page.loadEventFired", session, time.time() + TIMEOUT)
    time.sleep(0.3)  # let scripts run that start on load
    found = browser.send("Runtime.evaluate", {"expression": IMAGES_JS, "returnByValue": True},
                         session)
    for src in json.loads(found["result"]["value"]):
        problems.append(f"image not shown: {src}")
    # Drain what arrived with the page.
    try:
        browser.send("Runtime.evaluate", {"expression": "1"}, session)
    except Exception as e:
        problems.append(str(e))
    for e in browser.events:
        if e.get("sessionId") != session or favicon(e):
            continue
        m, p = e.get("method"), e.get("params", {})
        if m == "Runtime.consoleAPICalled" and p.get("type") in ("error", "assert"):
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in p.get("args", []))
            problems.append(f"console error: {text}")
        elif m == "Runtime.exceptionThrown":
            d = p.get("exceptionDetails", {})
            text = d.get("exception", {}).get("description") or d.get("text", "")
            problems.append(f"uncaught exception: {text}")
        elif m == "Log.entryAdded" and p.get("entry", {}).get("level") == "error":
            entry = p["entry"]
            problems.append(f"console error: {entry.get('text')} {entry.get('url', '')}".strip())
        elif m == "Network.loadingFailed" and not p.get("canceled"):
            problems.append(f"failed to load: {p.get('errorText')} ({p.get('type')})")
        elif m == "Network.responseReceived" and p.get("response", {}).get("status", 200) >= 400:
            r = p["response"]
            problems.append(f"HTTP {r['status']}: {r['url']}")
    return problems


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    root, shot = os.path.abspath(sys.argv[1]), sys.argv[2]
    exe = os.environ.get("CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    if not exe:
        print("site: FAIL (no chromium found: set CHROMIUM, or install it)")
        print("site: 0 passed, 1 failed")
        sys.exit(1)
    server = serve(root)
    origin = f"http://127.0.0.1:{server.server_address[1]}/"
    profile = tempfile.mkdtemp()
    browser = Browser(exe, profile)
    passed = failed = 0
    try:
        target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = browser.send("Target.attachToTarget",
                               {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log", "Network"):
            browser.send(f"{domain}.enable", {}, session)
        anchors = {}
        for page in pages(root):
            try:
                problems = check_page(browser, session, origin + page)
            except Exception as e:  # a page that hangs or kills the browser
                problems = [f"{type(e).__name__}: {e}"]
            problems += broken_links(root, page, anchors)
            if page == "index.html":
                png = browser.send("Page.captureScreenshot", {"format": "png"}, session)
                with open(shot, "wb") as f:
                    f.write(base64.b64decode(png["data"]))
            if problems:
                failed += 1
                print(f"site: FAIL {page}")
                for p in dict.fromkeys(problems):
                    print(f"site:   {p}")
            else:
                passed += 1
                print(f"site: ok {page}")
        if not os.path.isfile(shot):
            failed += 1
            print("site: FAIL no screenshot of the home page")
    finally:
        browser.close()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)
    print(f"site: {passed} passed, {failed} failed")
    sys.exit(1 if failed or not passed else 0)


if __name__ == "__main__":
    main()
