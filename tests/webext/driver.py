"""Drives the extension in a real headless browser: Chromium over the DevTools protocol,
Firefox over WebDriver BiDi. Each run gets its own folder with copies of the native host,
numyx and the library (so the stores are its own), its own HOME, profile and ports."""
import base64
import http.server
import itertools
import json
import os
import queue
import shutil
import socket
import socketserver
import subprocess
import tempfile
import threading
import time
import urllib.request

import websocket  # Debian's python3-websocket

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get('DV_SOURCE_DIR', os.path.dirname(os.path.dirname(HERE)))
BIN = os.environ.get('DV_BIN_DIR', os.path.join(SOURCE, 'build', 'test', 'bin'))
EXTENSION = os.path.join(SOURCE, 'webext')
CHROMIUM_ID = 'khjneanjegpknfepohocogbfnojepmhb'
GECKO_ID = 'toolbar@dodevavovo.org'
HOST_NAME = 'org.dodevavovo.toolbar'
# Fixed in the profile, so the popup's address is known before the browser starts.
FIREFOX_UUID = '3c1f4e0a-6b2d-4d8e-9a7f-1e2d3c4b5a69'


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def wait_for(fn, timeout=30, step=0.02, what='condition'):
    """fn() until it gives something true, for at most timeout seconds."""
    end = time.monotonic() + timeout
    last = None
    while time.monotonic() < end:
        try:
            last = fn()
            if last:
                return last
        except (RuntimeError, OSError, ValueError) as e:
            last = e
        time.sleep(step)
    raise TimeoutError('timed out waiting for %s (last: %r)' % (what, last))


def serve_page():
    """Serves page/ on 127.0.0.1; returns (server, port)."""
    root = os.path.join(HERE, 'page')

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *a, **k):
            super().__init__(*a, directory=root, **k)

        def log_message(self, *a):
            pass

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True

    srv = Server(('127.0.0.1', 0), Handler)
    srv.daemon_threads = True
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    return srv, srv.server_address[1]


class Install:
    """The host, numyx and the library in a folder of their own, a HOME and a config folder;
    the host registered with numyx register-browsers, as a user does."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix='dv-webext-')
        self.bin = os.path.join(self.root, 'bin')
        self.home = os.path.join(self.root, 'home')
        self.config = os.path.join(self.home, '.config')
        os.makedirs(self.bin)
        os.makedirs(self.config)
        for f in ('dodevavovo-native-host', 'numyx', 'libombrel.so'):
            shutil.copy2(os.path.join(BIN, f), os.path.join(self.bin, f))
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.config)
        self.env.pop('XDG_DATA_HOME', None)
        # The test grants the extension the test page's origin: the user's click on the
        # toolbar button grants it through activeTab, which no driver can give.
        self.extension = os.path.join(self.root, 'extension')
        shutil.copytree(EXTENSION, self.extension)
        manifest_path = os.path.join(self.extension, 'manifest.json')
        with open(manifest_path) as f:
            manifest = json.load(f)
        manifest['host_permissions'] = ['http://127.0.0.1/*']
        with open(manifest_path, 'w') as f:
            json.dump(manifest, f)

    def numyx(self, *args):
        return subprocess.run([os.path.join(self.bin, 'numyx'), *args], env=self.env,
                              capture_output=True, text=True, timeout=60)

    def archive(self):
        path = os.path.join(self.bin, 'Gematria.xml')
        if not os.path.exists(path):
            return ''
        with open(path, encoding='utf-8') as f:
            return f.read()

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Connection:
    """JSON messages with ids over a websocket, replies matched to their requests."""

    def __init__(self, url, is_reply):
        self.ws = websocket.create_connection(url, suppress_origin=True, timeout=60)
        self.ids = itertools.count(1)
        self.pending = {}
        self.lock = threading.Lock()
        self.is_reply = is_reply
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                m = json.loads(self.ws.recv())
            except Exception:
                for q in list(self.pending.values()):
                    q.put({'error': {'message': 'connection closed'}})
                return
            if self.is_reply(m) and m.get('id') in self.pending:
                self.pending.pop(m['id']).put(m)

    def call(self, message, timeout=60):
        i = next(self.ids)
        q = queue.Queue()
        self.pending[i] = q
        with self.lock:
            self.ws.send(json.dumps(dict(message, id=i)))
        try:
            return q.get(timeout=timeout)
        except queue.Empty:
            raise RuntimeError('no reply to %s' % message.get('method'))

    def close(self):
        try:
            self.ws.close()
        except Exception:
            pass


def stop(proc):
    """Ends the browser we started, by its pid."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(15)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Chromium:
    """Headless Chromium with the unpacked extension; pages driven over CDP."""

    def __init__(self, install):
        self.install = install
        self.port = free_port()
        profile = os.path.join(install.config, 'chromium')
        flags = ['/usr/lib/chromium/chromium', '--headless=new', '--user-data-dir=' + profile,
                 '--no-first-run', '--no-default-browser-check', '--disable-gpu',
                 '--remote-debugging-port=%d' % self.port,
                 '--load-extension=' + install.extension,
                 '--disable-extensions-except=' + install.extension, 'about:blank']
        if os.geteuid() == 0:
            flags.insert(1, '--no-sandbox')
        self.log = open(os.path.join(install.root, 'chromium.log'), 'w')
        self.proc = subprocess.Popen(flags, stdout=self.log, stderr=self.log, env=install.env)
        ws = wait_for(self._browser_ws, 60, 0.1, 'the DevTools port')
        self.cdp = Connection(ws, lambda m: 'id' in m)
        self.ext = 'chrome-extension://%s/' % CHROMIUM_ID

    def _browser_ws(self):
        with urllib.request.urlopen('http://127.0.0.1:%d/json/version' % self.port, timeout=2) as r:
            return json.load(r)['webSocketDebuggerUrl']

    def send(self, method, params=None, session=None, timeout=60):
        m = {'method': method, 'params': params or {}}
        if session:
            m['sessionId'] = session
        r = self.cdp.call(m, timeout)
        if 'error' in r:
            raise RuntimeError('%s: %s' % (method, r['error']))
        return r['result']

    def open(self, url):
        """A new tab at url; returns its page handle."""
        target = self.send('Target.createTarget', {'url': url})['targetId']
        session = self.send('Target.attachToTarget', {'targetId': target, 'flatten': True})['sessionId']
        return {'target': target, 'session': session}

    def evaluate(self, page, expression, timeout=60):
        r = self.send('Runtime.evaluate', {'expression': expression, 'awaitPromise': True,
                                           'returnByValue': True}, page['session'], timeout)
        if 'exceptionDetails' in r:
            raise RuntimeError('script failed: %s' % json.dumps(r['exceptionDetails'])[:600])
        return r['result'].get('value')

    def type_text(self, page, text):
        self.send('Input.insertText', {'text': text}, page['session'])

    def tab_id(self, url):
        """The id of the tab at url, as the extension knows it."""
        if not hasattr(self, 'tabs_page'):
            self.tabs_page = self.open(self.ext + 'popup.html')
        return wait_for(lambda: self.evaluate(
            self.tabs_page, "chrome.tabs.query({}).then(ts => (ts.find(t => t.url === %s) || {}).id)"
            % json.dumps(url)), what='the tab id')

    def screenshot(self, page, path):
        data = self.send('Page.captureScreenshot', {'format': 'png'}, page['session'])['data']
        with open(path, 'wb') as f:
            f.write(base64.b64decode(data))

    def service_worker(self):
        url = self.ext + 'background.js'
        info = wait_for(lambda: next((t for t in self.send('Target.getTargets')['targetInfos']
                                      if t['type'] == 'service_worker' and t['url'] == url), None),
                        what='the service worker')
        session = self.send('Target.attachToTarget', {'targetId': info['targetId'], 'flatten': True})['sessionId']
        return {'target': info['targetId'], 'session': session}

    def close(self):
        try:
            self.send('Browser.close', timeout=5)
            self.proc.wait(10)
        except Exception:
            pass
        stop(self.proc)
        self.cdp.close()
        self.log.close()


class Firefox:
    """Headless Firefox ESR with the extension installed temporarily; pages driven over
    WebDriver BiDi."""

    def __init__(self, install):
        self.install = install
        self.port = free_port()
        profile = os.path.join(install.root, 'firefox-profile')
        os.makedirs(profile)
        prefs = {
            'extensions.webextensions.uuids': json.dumps({GECKO_ID: FIREFOX_UUID}),
            'browser.shell.checkDefaultBrowser': False,
            'browser.startup.homepage_override.mstone': 'ignore',
            'datareporting.policy.dataSubmissionEnabled': False,
            'toolkit.telemetry.reportingpolicy.firstRun': False,
            'app.update.disabledForTesting': True,
            'browser.aboutwelcome.enabled': False,
        }
        with open(os.path.join(profile, 'user.js'), 'w') as f:
            for k, v in prefs.items():
                f.write('user_pref(%s, %s);\n' % (json.dumps(k), json.dumps(v)))
        cmd = ['/usr/bin/firefox-esr', '--headless', '--no-remote', '--profile', profile,
               '--remote-debugging-port', str(self.port), '--remote-allow-system-access',
               'about:blank']
        self.log = open(os.path.join(install.root, 'firefox.log'), 'w')
        env = dict(install.env, MOZ_CRASHREPORTER_DISABLE='1')
        self.proc = subprocess.Popen(cmd, stdout=self.log, stderr=self.log, env=env)
        self.bidi = wait_for(self._connect, 60, 0.1, 'the remote agent')
        self.send('session.new', {'capabilities': {}})
        self.send('webExtension.install', {'extensionData': {'type': 'path', 'path': install.extension}})
        self.ext = 'moz-extension://%s/' % FIREFOX_UUID

    def _connect(self):
        try:
            return Connection('ws://127.0.0.1:%d/session' % self.port,
                              lambda m: m.get('type') in ('success', 'error'))
        except (OSError, websocket.WebSocketException):
            return None

    def send(self, method, params=None, timeout=60):
        r = self.bidi.call({'method': method, 'params': params or {}}, timeout)
        if r.get('type') != 'success':
            raise RuntimeError('%s: %s: %s' % (method, r.get('error'), r.get('message')))
        return r['result']

    def open(self, url):
        context = self.send('browsingContext.create', {'type': 'tab'})['context']
        self.send('browsingContext.navigate', {'context': context, 'url': url, 'wait': 'complete'})
        return {'context': context}

    def evaluate(self, page, expression, timeout=60):
        r = self.send('script.evaluate', {
            'expression': '(async () => JSON.stringify(await (%s)))()' % expression,
            'target': {'context': page['context']}, 'awaitPromise': True,
            'resultOwnership': 'none'}, timeout)
        if r.get('type') == 'exception':
            raise RuntimeError('script failed: %s' % json.dumps(r['exceptionDetails'])[:600])
        v = r['result'].get('value')
        return None if v is None else json.loads(v)

    def type_text(self, page, text):
        keys = []
        for ch in text:
            keys += [{'type': 'keyDown', 'value': ch}, {'type': 'keyUp', 'value': ch}]
        self.send('input.performActions', {'context': page['context'], 'actions': [
            {'type': 'key', 'id': 'keyboard', 'actions': keys}]})

    def tab_id(self, url):
        """The id of the tab at url, as the extension knows it."""
        if not hasattr(self, 'tabs_page'):
            self.tabs_page = self.open(self.ext + 'popup.html')
        return wait_for(lambda: self.evaluate(
            self.tabs_page, "browser.tabs.query({}).then(ts => (ts.find(t => t.url === %s) || {}).id)"
            % json.dumps(url)), what='the tab id')

    def screenshot(self, page, path):
        data = self.send('browsingContext.captureScreenshot', {'context': page['context']})['data']
        with open(path, 'wb') as f:
            f.write(base64.b64decode(data))

    def close(self):
        try:
            self.send('browser.close', timeout=10)
            self.proc.wait(15)
        except Exception:
            pass
        stop(self.proc)
        self.bidi.close()
        self.log.close()


BROWSERS = {'chromium': Chromium, 'firefox': Firefox}
