#!/usr/bin/env python3
"""The hurried user: rounds of random steps against the real application on a private X server,
with the real X keyboard and pointer (xdotool), then a check that every text typed is where it
was typed, once.

Steps: type a unique marker into the file shown, click another file's row, end the editor's or the
diagram's page process (kill -9), hold one (kill -STOP, let go a few seconds later while the user
goes on), have the assistant propose a change to the file shown, Accept or Reject it (the review
bar's buttons, the assistant's), Paste from the Edit menu, Save, and Ctrl+Q (the application is
started again on the same settings and folder). The assistant also sends every other message
that changes or opens a document: code for the file it read (getSequenceCode, then aiCodeHandler,
with the user clicking another row in between now and then), a proposal for a file not shown
(setFileContent), an opening (selectFileAndShowCodeEditor) and a new file (createNewFile); and
another program appends a line to a file on disk (a new file renamed over it, as editors and sync
tools save). Each such line must still be on disk at the end: the hunt never answers a question
with Overwrite, so nothing may have written over it. At the end the application is quit and started
again, every file is opened and each marker must be in the file it was typed into exactly once
(or gone with a review that was rejected, or dropped from a review by a newer proposal as the
window said), never doubled, never in another file. The file a marker is typed into is the file
shown: a proposal that lands late may open another file than the row clicked last, and its review
may come after a Reject.

Not run by ctest (it takes minutes and its steps are random). Run it from the repository after a
build, with its seed to repeat a run:

    python3 tests/tools/hunt.py --rounds 90 --seed 7

It makes its own X server, home folder and assistant page server; it keeps everything (its step
log, the application's output, screenshots of unexpected windows) in the folder it prints, and
ends with status 1 when a marker was lost, moved or doubled.
"""

import argparse
import base64
import json
import os
import random
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

FILES = {
    'a.msd': 'sequenceDiagram\n  A->>B: hello a\n',
    'b.msd': 'sequenceDiagram\n  A->>B: hello b\n',
    'c.puml': '@startuml\nA -> B: hello c\n@enduml\n',
    'd.puml': '@startuml\nA -> B: hello d\n@enduml\n',
}
LAYOUT = 'Code Editor on Left, Main Area and File List (Right)'
MARKER = re.compile(r'[KP]M\d{4}Z')
# Files the assistant made during the hunt (createNewFile), in the documents folder.
NEW_FILES = []


def log(text):
    stamp = time.strftime('%H:%M:%S') + '.%03d' % (int(time.time() * 1000) % 1000)
    line = f'{stamp} {text}'
    print(line, flush=True)
    with open(os.path.join(WORK, 'steps.log'), 'a', encoding='utf-8') as out:
        out.write(line + '\n')


# --- The browser's debugging protocol over a web socket (enough of RFC 6455 for it) -------------

class Socket:
    def __init__(self, url, timeout=10):
        parts = urllib.parse.urlparse(url)
        self.sock = socket.create_connection((parts.hostname, parts.port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f'GET {parts.path} HTTP/1.1\r\nHost: {parts.hostname}:{parts.port}\r\n'
                           f'Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n'
                           'Sec-WebSocket-Version: 13\r\n\r\n').encode())
        data = b''
        while b'\r\n\r\n' not in data:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise OSError('closed during the handshake')
            data += chunk
        head, self.buffer = data.split(b'\r\n\r\n', 1)
        if b' 101 ' not in head.split(b'\r\n')[0]:
            raise OSError('no web socket: ' + head.split(b'\r\n')[0].decode(errors='replace'))

    def send(self, text):
        data = text.encode()
        head = bytearray([0x81])
        if len(data) < 126:
            head.append(0x80 | len(data))
        elif len(data) < 65536:
            head.append(0x80 | 126)
            head += struct.pack('>H', len(data))
        else:
            head.append(0x80 | 127)
            head += struct.pack('>Q', len(data))
        mask = os.urandom(4)
        head += mask
        self.sock.sendall(bytes(head) + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def _take(self, count, deadline):
        while len(self.buffer) < count:
            left = deadline - time.time()
            if left <= 0:
                raise TimeoutError
            self.sock.settimeout(left)
            chunk = self.sock.recv(65536)
            if not chunk:
                raise OSError('closed')
            self.buffer += chunk
        taken, self.buffer = self.buffer[:count], self.buffer[count:]
        return taken

    def receive(self, deadline):
        message = b''
        while True:
            first, second = self._take(2, deadline)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack('>H', self._take(2, deadline))[0]
            elif length == 127:
                length = struct.unpack('>Q', self._take(8, deadline))[0]
            payload = self._take(length, deadline)
            opcode = first & 0x0F
            if opcode == 0x8:
                raise OSError('closed by the page')
            if opcode == 0x9:
                continue
            message += payload
            if first & 0x80:
                return message.decode(errors='replace')

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


class Page:
    """One page of the application, found again by its address whenever its socket broke."""

    def __init__(self, app, match):
        self.app, self.match, self.socket, self.next_id = app, match, None, 0

    def _connect(self):
        with urllib.request.urlopen(f'http://127.0.0.1:{self.app.port}/json', timeout=5) as answer:
            targets = json.load(answer)
        for target in targets:
            if target.get('type') == 'page' and self.match(target.get('url', '')):
                self.socket = Socket(target['webSocketDebuggerUrl'])
                return
        raise OSError('no such page')

    def evaluate(self, expression, timeout=20):
        """The expression's value; None when the page did not answer in time (a held page)."""
        deadline = time.time() + timeout
        try:
            if self.socket is None:
                self._connect()
            self.next_id += 1
            ident = self.next_id
            self.socket.send(json.dumps({'id': ident, 'method': 'Runtime.evaluate',
                                         'params': {'expression': expression, 'returnByValue': True,
                                                    'awaitPromise': True}}))
            while True:
                answer = json.loads(self.socket.receive(deadline))
                if answer.get('id') == ident:
                    return answer.get('result', {}).get('result', {}).get('value')
        except (OSError, TimeoutError, ValueError):
            if self.socket:
                self.socket.close()
            self.socket = None
            return None

    def wait_for(self, expression, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.evaluate(expression, timeout=max(1, deadline - time.time())):
                return True
            time.sleep(0.2)
        return False


# --- The X server, the pointer and the keyboard ----------------------------------------------

def xdo(*arguments, check=True):
    done = subprocess.run(['xdotool', *[str(a) for a in arguments]], capture_output=True, text=True)
    if check and done.returncode != 0:
        log(f'xdotool {" ".join(map(str, arguments))} failed: {done.stderr.strip()}')
    return done.stdout.strip()


def click(x, y):
    # No --sync: xdotool waits for a move that never comes when the pointer is there already.
    xdo('mousemove', int(x), int(y), 'click', 1)


def screenshot(name):
    path = os.path.join(WORK, f'{name}.png')
    subprocess.run(['import', '-window', 'root', path], capture_output=True)
    return path


def start_x_server():
    read, write = os.pipe()
    server = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', '1600x1000x24', '-nolisten', 'tcp',
                               '-noreset', '-ardelay', '600000', '-arinterval', '600000'], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b''
    while not number.endswith(b'\n'):
        chunk = os.read(read, 16)
        if not chunk:
            raise SystemExit('the X server did not start')
        number += chunk
    os.close(read)
    os.environ['DISPLAY'] = ':' + number.decode().strip()
    os.environ['QT_QPA_PLATFORM'] = 'xcb'
    os.environ.pop('WAYLAND_DISPLAY', None)
    return server


class Clipboard:
    """Owns the X clipboard with a text, as another program the user copied from does."""

    def __init__(self):
        self.process = None

    def hold(self, text):
        self.release()
        self.process = subprocess.Popen([sys.executable, '-c', (
            'import sys, tkinter\n'
            'root = tkinter.Tk(); root.withdraw(); root.clipboard_clear(); root.clipboard_append(sys.argv[1])\n'
            'root.update(); print("held", flush=True); root.mainloop()\n'), text], stdout=subprocess.PIPE, text=True)
        self.process.stdout.readline()

    def release(self):
        if self.process:
            self.process.kill()
            self.process.wait()
            self.process = None


# --- The application ---------------------------------------------------------------------------

def process_tree():
    children = {}
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                with open(f'/proc/{entry}/stat') as stat:
                    parent = int(stat.read().rsplit(')', 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    return children


def renderers_of(pid):
    """The page processes of the application `pid`: the engine forks them from its zygote, a
    child of the application (their command line is the zygote's)."""
    found, children = [], process_tree()
    for child in children.get(pid, []):
        try:
            with open(f'/proc/{child}/cmdline', 'rb') as line:
                if b'--type=zygote' in line.read():
                    found.extend(children.get(child, []))
        except OSError:
            pass
    return found


class App:
    def __init__(self, build, assistant_url, docs):
        self.build, self.assistant_url, self.docs = build, assistant_url, docs
        self.process, self.port, self.starts = None, 0, 0
        self.roles = {}  # renderer pid -> 'editor' / 'diagram' / other
        self.held = {}  # renderer pid -> when it is let go
        self.editor = Page(self, lambda url: url.startswith('orvinta-page://sidebar/'))
        self.diagram = Page(self, lambda url: url.startswith('orvinta-page://index/'))
        self.assistant = Page(self, lambda url: url.startswith(assistant_url.rstrip('/')))
        self.main_window = self.assistant_window = None
        self.rows = {}

    def start(self, files=()):
        probe = socket.socket()
        probe.bind(('127.0.0.1', 0))
        self.port = probe.getsockname()[1]
        probe.close()
        env = dict(os.environ, QTWEBENGINE_REMOTE_DEBUGGING=f'127.0.0.1:{self.port}')
        self.starts += 1
        self.output = open(os.path.join(WORK, f'app-{self.starts}.log'), 'w')
        self.process = subprocess.Popen([os.path.join(self.build, 'orvinta'), *files, f'--assistant={self.assistant_url}'],
                                        env=env, stdout=self.output, stderr=subprocess.STDOUT)
        for page in (self.editor, self.diagram, self.assistant):
            page.socket = None
        self.roles, self.held = {}, {}
        log(f'started the application (pid {self.process.pid}, start {self.starts})')
        if not self.editor.wait_for('!!(window.codeEditor && window.codeEditor.getModel)', 180):
            raise SystemExit('the editor page did not come up')
        if not self.assistant.wait_for('!!(window.fileUtilityAPI && window.ask && window.webViewAPI)', 120):
            raise SystemExit('the assistant page did not come up')
        self.place_windows()
        self.calibrate()

    def windows(self):
        found = []
        for wid in xdo('search', '--all', '--onlyvisible', '--pid', self.process.pid, '--name', '.', check=False).split():
            found.append((wid, xdo('getwindowname', wid, check=False)))
        return found

    def place_windows(self):
        deadline = time.time() + 60
        while time.time() < deadline:
            windows = self.windows()
            self.main_window = next((w for w, n in windows if not n.startswith('Assistant')), None)
            self.assistant_window = next((w for w, n in windows if n.startswith('Assistant')), None)
            if self.main_window and self.assistant_window:
                break
            time.sleep(0.3)
        xdo('windowsize', self.main_window, 1200, 900)
        xdo('windowmove', self.main_window, 0, 0)
        xdo('windowsize', self.assistant_window, 390, 900)
        xdo('windowmove', self.assistant_window, 1205, 0)
        time.sleep(1.5)
        self.focus_main()

    def focus_main(self):
        xdo('windowfocus', self.main_window)

    def title(self):
        return xdo('getwindowname', self.main_window, check=False)

    def titles_since(self, offset):
        """The files the window's title named since `offset` of the application's output, in order."""
        with open(self.output.name, encoding='utf-8', errors='replace') as output:
            output.seek(offset)
            return [name for name in re.findall(r'Window title: (\S+?)\*?$', output.read(), re.M)
                    if name in FILES or name in NEW_FILES]

    def output_offset(self):
        self.output.flush()
        return os.path.getsize(self.output.name)

    def page_origin(self, page, area):
        """Where the page's (0, 0) is on the screen: the pointer swept over `area` until it moves there."""
        page.evaluate("window.__huntPointer = null; if (!window.__huntListens) { window.__huntListens = true;"
                      " addEventListener('mousemove', e => { window.__huntPointer ="
                      " [e.screenX - e.clientX, e.screenY - e.clientY, e.clientX, e.clientY]; }, true); } true")
        x0, y0, x1, y1 = area
        for y in range(y0 + 20, y1, 60):
            for x in range(x0 + 20, x1, 80):
                xdo('mousemove', '--sync', x, y)
                time.sleep(0.05)
                if page.evaluate('!!window.__huntPointer', timeout=5):
                    # Once more a little further: the event that changes the point read is this move's.
                    where = 'window.__huntPointer[2] + "," + window.__huntPointer[3]'
                    before = page.evaluate(where)
                    xdo('mousemove', '--sync', x + 7, y + 5)
                    deadline = time.time() + 10
                    while time.time() < deadline:
                        now = page.evaluate(where)
                        if now and now != before:
                            cx, cy = (float(v) for v in now.split(','))
                            return [x + 7 - cx, y + 5 - cy]
                        time.sleep(0.1)
        raise SystemExit('could not find the page on the screen')

    def calibrate(self):
        # The windows are placed the same way at each start: what was found at the first holds.
        if self.rows:
            self.map_renderers()
            return
        self.editor_origin = self.page_origin(self.editor, (0, 0, 500, 900))
        size = self.editor.evaluate('[innerWidth, innerHeight]')
        self.editor_size = size
        # The review bar's buttons, measured once while it is shown for a moment.
        bar = self.editor.evaluate(
            "(function () { const bar = document.getElementById('diff-bar'); const was = bar.hidden; bar.hidden = false;"
            " const box = id => { const r = document.getElementById(id).getBoundingClientRect();"
            " return [r.left + r.width / 2, r.top + r.height / 2]; };"
            " const found = { accept: box('accept-all'), reject: box('reject-all') }; bar.hidden = was; return found; })()")
        self.bar = {k: (self.editor_origin[0] + v[0], self.editor_origin[1] + v[1]) for k, v in bar.items()}
        self.assistant_origin = self.page_origin(self.assistant, (1205, 0, 1590, 900))
        buttons = self.assistant.evaluate(
            "(function () { const box = id => { const r = document.getElementById(id).getBoundingClientRect();"
            " return [r.left + r.width / 2, r.top + r.height / 2]; };"
            " return { propose: box('propose'), accept: box('accept'), reject: box('reject') }; })()")
        self.assistant_buttons = {k: (self.assistant_origin[0] + v[0], self.assistant_origin[1] + v[1])
                                  for k, v in buttons.items()}
        self.find_rows()
        self.map_renderers()
        log(f'editor at {self.editor_origin} size {self.editor_size}, rows {self.rows}')

    def shown_file(self):
        text = self.editor.evaluate('window.codeEditor.getValue()', timeout=10)
        if text is None:
            return None
        for name in FILES:
            if f'hello {name[0]}\n' in text:
                return name
        # A file the assistant made holds no greeting: the window's title names it.
        title = self.title()
        return next((name for name in NEW_FILES if title.startswith(name)), '?')

    def find_rows(self):
        """The file list is on the right of the main window: clicks down it, watching the window's
        title name the file each click opens. A row begins where the title changes."""
        x = 1200 - 150
        starts = {}
        # The file shown before the first click opens no new title: a second pass finds its row.
        for _ in range(2):
            previous = self.title()
            for y in range(30, 700, 5):
                click(x, y)
                deadline = time.time() + 1.5
                title = previous
                while time.time() < deadline and title == previous:
                    time.sleep(0.05)
                    title = self.title()
                name = next((n for n in FILES if title.startswith(n)), None)
                if name and title != previous and (name not in starts or starts[name] > y):
                    starts[name] = y
                previous = title
                if starts and y - max(starts.values()) > 80:
                    break
            if len(starts) == len(FILES):
                break
        ordered = sorted(starts.items(), key=lambda item: item[1])
        heights = [b[1] - a[1] for a, b in zip(ordered, ordered[1:])]
        if len(starts) != len(FILES) or not heights:
            screenshot('rows-not-found')
            raise SystemExit(f'rows not found: {starts}')
        height = min(heights)
        self.rows = {name: (x, y + height / 2 - 2) for name, y in starts.items()}
        screenshot(f'start-{self.starts}')

    def map_renderers(self):
        """Which renderer process draws which page: each one unknown is held in turn, and the page
        that stops answering is its."""
        for pid in renderers_of(self.process.pid):
            if pid in self.roles or pid in self.held:
                continue
            # Both pages answer first (neither is being loaded again), else this waits for later.
            if self.editor.evaluate('1', timeout=10) is None or self.diagram.evaluate('1', timeout=10) is None:
                return
            role = 'other'
            try:
                os.kill(pid, signal.SIGSTOP)
            except ProcessLookupError:
                continue  # ended meanwhile
            try:
                for name, page in (('editor', self.editor), ('diagram', self.diagram)):
                    if page.evaluate('1', timeout=3) is None:
                        role = name
                        break
            finally:
                try:
                    os.kill(pid, signal.SIGCONT)
                except ProcessLookupError:
                    pass
            self.roles[pid] = role
        alive = set(renderers_of(self.process.pid))
        self.roles = {p: r for p, r in self.roles.items() if p in alive}

    def renderer(self, role):
        self.map_renderers()
        return next((p for p, r in self.roles.items() if r == role), None)

    def running(self):
        return self.process and self.process.poll() is None


# --- The hunt -----------------------------------------------------------------------------------

class Hunt:
    def __init__(self, app, rng, clipboard):
        self.app, self.rng, self.clipboard = app, rng, clipboard
        self.markers = {}  # marker -> {file, step, review}
        self.count = 0
        self.current = None
        self.review = {}  # file -> markers typed into its review
        self.proposed_at = {}  # file -> when the steps asked the assistant for a proposal
        self.switched_at = None  # where the application's output was when a row was clicked last
        self.landing_from = None  # where it was when an assistant step that opens a file was sent
        self.step = 0
        self.findings = []
        self.outside = {}  # marker another program wrote -> its file
        self.outside_count = 0

    def new_marker(self, kind='K'):
        self.count += 1
        return f'{kind}M{self.count:04d}Z'

    def note(self, text):
        log('  ! ' + text)
        self.findings.append(f'step {self.step}: {text}')

    def dismiss_dialogs(self):
        """A window other than the main window and the assistant's is a question or a notice: it is
        noted, photographed and answered with Escape."""
        for wid, name in self.app.windows():
            if wid in (self.app.main_window, self.app.assistant_window):
                continue
            shot = screenshot(f'window-step{self.step}')
            self.note(f'a window "{name}" came up ({shot}); Escape')
            xdo('windowfocus', wid, check=False)
            xdo('key', 'Escape', check=False)
            time.sleep(0.5)
            self.app.focus_main()

    def into_editor(self):
        """A click below the text puts the caret at its end."""
        ox, oy = self.app.editor_origin
        w, h = self.app.editor_size
        click(ox + w * 0.6, oy + h - 40)

    def hold(self, role):
        pid = self.app.renderer(role)
        if not pid:
            return
        seconds = self.rng.uniform(0.5, 4.5)
        try:
            os.kill(pid, signal.SIGSTOP)
        except ProcessLookupError:
            return
        log(f'  held the {role} page ({pid}) for {seconds:.1f} s')
        timer = threading.Timer(seconds, lambda: self.let_go(pid))
        timer.daemon = True
        self.app.held[pid] = timer
        timer.start()

    def let_go(self, pid):
        try:
            os.kill(pid, signal.SIGCONT)
        except ProcessLookupError:
            pass
        self.app.held.pop(pid, None)

    def let_all_go(self):
        for pid, timer in list(self.app.held.items()):
            timer.cancel()
            self.let_go(pid)

    def kill(self, roles):
        pids = [(role, self.app.renderer(role)) for role in roles]
        for role, pid in pids:
            if pid:
                if pid in self.app.held:
                    self.app.held.pop(pid).cancel()
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.app.roles.pop(pid, None)
                log(f'  killed the {role} page ({pid})')

    def follow_title(self):
        """Keys go into the file shown when they are pressed. A step may open another file than
        the one the steps clicked last: a proposal opens the file it is for when it lands, also
        after a later click on another row. The window's title says which file is shown, but a
        row clicked while the editor lags opens only once the editor has caught up (the keys
        typed meanwhile go into it): the title is followed only once it has named the file
        clicked last and then named another."""
        if self.landing_from is not None:
            # An assistant step that opens a file (a proposal's, one it opens or makes) shows it
            # when it lands, without the window naming the file clicked last first.
            titles = self.app.titles_since(self.landing_from)
            if titles and titles[-1] != self.current:
                log(f'  the window shows {titles[-1]}, not {self.current}: an assistant step landed')
                self.current = titles[-1]
                self.landing_from = None
        if self.switched_at is None:
            return
        titles = self.app.titles_since(self.switched_at)
        if self.current in titles and titles[-1] != self.current:
            later = titles[-1]
            log(f'  the window shows {later}, not {self.current}: a step that landed late opened it')
            self.current = later
            self.switched_at = None

    def type_marker(self):
        marker = self.new_marker()
        # From before the file shown is looked at: a title the window gives meanwhile is seen.
        began = self.app.output_offset()
        self.follow_title()
        self.into_editor()
        delay = self.rng.choice([20, 40, 60, 100])
        typing_from = time.time()
        xdo('key', 'ctrl+End')
        xdo('type', '--delay', delay, ' ' + marker)
        self.note_typed(marker)
        self.markers[marker]['from'] = typing_from
        log(f'  typed {marker} into {self.current} ({delay} ms a key)')
        self.note_typed_across(marker, began)

    def note_typed_across(self, marker, began):
        """A file a late step opened while the marker was typed takes the keys pressed after it
        showed (they go into the file shown); a question that came up meanwhile takes them."""
        # The title the window ends on: a title of the file being left given meanwhile (its
        # modified mark) is no file shown.
        titles = self.app.titles_since(began)[-1:]
        titles = [t for t in titles if t != self.current]
        if titles:
            self.markers[marker]['switched'] = titles[-1]
            log(f'  the window showed {titles[-1]} while {marker} was typed')
            self.current = titles[-1]
            self.switched_at = None
        if any(w not in (self.app.main_window, self.app.assistant_window) for w, _ in self.app.windows()):
            self.markers[marker]['question'] = True
            log(f'  a question window was open as {marker} was typed')

    def note_typed(self, marker):
        """Files the marker just typed under the file shown, and under its review when one is shown.
        A proposal asked for before a Reject may land after it (the assistant's answer was on its
        way): the editor then shows a review the steps did not expect, and the marker goes into
        that review, which a later Reject rightly takes away. The page is asked briefly; a page
        held or loading says nothing, and the steps' own account stands."""
        reviewing = self.app.editor.evaluate("document.body.classList.contains('reviewing')", timeout=2)
        if reviewing and self.current not in self.review:
            log(f'  the editor shows a review of {self.current} (a proposal landed late)')
            self.review[self.current] = []
        self.markers[marker] = {'file': self.current, 'step': self.step, 'review': self.current in self.review,
                                'at': time.time()}
        if self.current in self.review:
            self.review[self.current].append(marker)

    def paste(self):
        marker = self.new_marker('P')
        self.clipboard.hold(' ' + marker)
        self.follow_title()
        self.into_editor()
        xdo('key', 'ctrl+End')
        # The Edit menu, by its mnemonic, then its fifth item (Paste).
        xdo('key', 'alt+e')
        time.sleep(0.3)
        for _ in range(4):
            xdo('key', 'Down')
        xdo('key', 'Return')
        self.note_typed(marker)
        log(f'  pasted {marker} into {self.current} from the Edit menu')

    def switch(self):
        others = [name for name in FILES if name != self.current]
        target = self.rng.choice(others)
        self.switched_at = self.app.output_offset()
        self.landing_from = None
        click(*self.app.rows[target])
        log(f'  clicked the row of {target}')
        self.current = target

    def propose(self):
        xdo('windowfocus', self.app.assistant_window)
        click(*self.app.assistant_buttons['propose'])
        self.app.focus_main()
        self.review.setdefault(self.current, [])
        self.proposed_at.setdefault(self.current, []).append(time.time())
        log(f'  the assistant proposes a change to {self.current}')

    def assistant(self, script):
        """Runs `script` in the assistant page without waiting for what it starts."""
        return self.app.assistant.evaluate(script, timeout=10)

    def code_for_file_read(self):
        """The assistant reads the code of the file shown (getSequenceCode) and sends its edit back
        (aiCodeHandler) a moment later; the hurried user may click another row in between. The code
        is proposed for the file read, never for another."""
        code = self.app.assistant.evaluate('window.getSequenceCode().catch(function () { return null; })', timeout=15)
        read = next((name for name in FILES if code and f'hello {name[0]}\n' in code), None)
        if not read:
            log('  the assistant read no code (the editor page held or loading)')
            return
        if self.rng.random() < 0.5:
            self.switch()
        proposed = code.rstrip() + f'\n    Assistant->>User: code {self.step}\n'
        if read.endswith('.puml'):
            proposed = code.replace('@enduml', f'A -> B: code {self.step}\n@enduml')
        if read != self.current:
            self.landing_from = self.app.output_offset()
        self.assistant('window.webkit.messageHandlers.aiCodeHandler.postMessage({code: %s}), 1' % json.dumps(proposed))
        self.review.setdefault(read, [])
        self.proposed_at.setdefault(read, []).append(time.time())
        log(f'  the assistant read {read} and sent code for it (the window shows {self.current})')

    def propose_for_another_file(self):
        """The assistant proposes a change of a file not shown (setFileContent); its review opens
        that file when it lands."""
        others = [name for name in FILES if name != self.current]
        target = self.rng.choice(others)
        self.landing_from = self.app.output_offset()
        self.assistant("window.ask('getFileContent', %s).then(function (file) {"
                       " if (!file.success) { return; }"
                       " var text = file.data.indexOf('@enduml') >= 0"
                       "   ? file.data.replace('@enduml', 'A -> B: elsewhere %d\\n@enduml')"
                       "   : file.data.replace(/\\s*$/, '') + '\\n    Assistant->>User: elsewhere %d\\n';"
                       " return window.ask('setFileContent', %s, text); }), 1"
                       % (json.dumps(target), self.step, self.step, json.dumps(target)))
        self.review.setdefault(target, [])
        self.proposed_at.setdefault(target, []).append(time.time())
        log(f'  the assistant proposes a change to {target}, not shown')

    def assistant_opens(self):
        """The assistant opens a file (selectFileAndShowCodeEditor), as a click on its row would."""
        others = [name for name in list(FILES) + NEW_FILES if name != self.current]
        target = self.rng.choice(others)
        self.landing_from = self.app.output_offset()
        self.assistant("window.ask('selectFileAndShowCodeEditor', %s), 1" % json.dumps(target))
        log(f'  the assistant opens {target}')

    def assistant_makes_a_file(self):
        """The assistant makes a new file (createNewFile), which opens."""
        name = f'zz-new-{self.step}.msd'
        NEW_FILES.append(name)
        self.landing_from = self.app.output_offset()
        self.assistant("window.ask('createNewFile', %s), 1" % json.dumps(name))
        log(f'  the assistant makes {name}')

    def outside_change(self):
        """Another program adds a line to a file on disk: a new file renamed over it."""
        name = self.rng.choice(list(FILES))
        path = os.path.join(self.app.docs, name)
        self.outside_count += 1
        marker = f'OM{self.outside_count:04d}Z'
        with open(path, encoding='utf-8') as current:
            text = current.read()
        if '@enduml' in text:
            text = text.replace('@enduml', f'A -> B: {marker}\n@enduml')
        else:
            text = text.rstrip('\n') + f'\n  A->>B: {marker}\n'
        with open(path + '.outside', 'w', encoding='utf-8') as out:
            out.write(text)
        os.rename(path + '.outside', path)
        self.outside[marker] = name
        log(f'  another program added {marker} to {name} on disk')

    def end_review(self, accept, road):
        if road == 'bar':
            click(*self.app.bar['accept' if accept else 'reject'])
        else:
            xdo('windowfocus', self.app.assistant_window)
            click(*self.app.assistant_buttons['accept' if accept else 'reject'])
            self.app.focus_main()
        # The bar's button ends the review shown; the assistant's ends every review.
        for name in list(self.review) if road == 'assistant' else [self.current]:
            typed = self.review.pop(name, None)
            for marker in typed or []:
                self.markers[marker]['ended'] = time.time()
                if not accept:
                    self.markers[marker]['rejected'] = self.step
        log(f'  {"Accept" if accept else "Reject"} All ({road}) on {self.current}')

    def save(self):
        self.app.focus_main()
        xdo('key', 'ctrl+s')
        log(f'  Ctrl+S on {self.current}')

    def quit_and_start(self):
        self.app.focus_main()
        xdo('key', 'ctrl+q')
        log('  Ctrl+Q')
        deadline = time.time() + 120
        while self.app.running() and time.time() < deadline:
            time.sleep(0.3)
            others = [w for w, _ in self.app.windows() if w not in (self.app.main_window, self.app.assistant_window)]
            if others:
                self.dismiss_dialogs()
                self.let_all_go()
                time.sleep(3)
                xdo('key', 'ctrl+q')
                log('  Ctrl+Q again')
        if self.app.running():
            self.note('the application did not end after Ctrl+Q')
            self.app.process.kill()
        self.let_all_go()
        self.app.process.wait()
        self.app.start()
        self.switched_at = self.landing_from = None
        shown = self.app.shown_file()
        title = self.app.title()
        log(f'  after the start the window shows {title!r} (editor: {shown})')
        # Calibrating clicked every row; the file shown now is the last one clicked.
        self.current = shown if shown in FILES or shown in NEW_FILES else self.current
        # Reviews kept for a restart come back as reviews (the application says which).
        with open(self.app.output.name, encoding='utf-8', errors='replace') as output:
            restored = re.findall(r'Proposal under review restored for (\S+)', output.read())
        # The markers typed into a review kept for the start are in it still (a Reject takes them).
        self.review = {name: self.review.get(name, []) for name in
                       (os.path.basename(path) for path in restored) if name in FILES}
        if self.review:
            log(f'  under review again: {sorted(self.review)}')

    def round(self):
        self.step += 1
        steps = [(self.type_marker, 34), (self.switch, 20), (lambda: self.kill(['editor']), 4),
                 (lambda: self.kill(['diagram']), 3), (lambda: self.kill(['editor', 'diagram']), 2),
                 (lambda: self.hold('editor'), 6), (lambda: self.hold('diagram'), 3), (self.propose, 6),
                 (lambda: self.end_review(True, 'bar'), 3), (lambda: self.end_review(False, 'bar'), 3),
                 (lambda: self.end_review(False, 'assistant'), 2), (lambda: self.end_review(True, 'assistant'), 1),
                 (self.paste, 4), (self.save, 4), (self.quit_and_start, 3),
                 (self.code_for_file_read, 4), (self.propose_for_another_file, 3), (self.assistant_opens, 3),
                 (self.assistant_makes_a_file, 1), (self.outside_change, 3)]
        action = self.rng.choices([s for s, _ in steps], weights=[w for _, w in steps])[0]
        log(f'step {self.step}')
        action()
        time.sleep(self.rng.choice([0, 0.05, 0.15, 0.3, 0.6]))
        if self.step % 5 == 0:
            self.dismiss_dialogs()

    def final_texts(self):
        """Quits, starts again, and reads every file as the application shows it."""
        self.let_all_go()
        time.sleep(5)
        self.dismiss_dialogs()
        self.quit_and_start()
        texts = {}
        for name in FILES:
            click(*self.app.rows[name])
            deadline = time.time() + 30
            while time.time() < deadline:
                if self.app.shown_file() == name:
                    break
                time.sleep(0.2)
            time.sleep(1)
            texts[name] = self.app.editor.evaluate('window.codeEditor.getValue()')
            reviewing = self.app.editor.evaluate("document.body.classList.contains('reviewing')")
            log(f'{name}{" (under review)" if reviewing else ""}: {texts[name]!r}')
        # The files the assistant made are opened by it (their rows were not measured).
        for name in NEW_FILES:
            self.app.assistant.evaluate("window.ask('selectFileAndShowCodeEditor', %s), 1" % json.dumps(name))
            deadline = time.time() + 30
            while time.time() < deadline and not self.app.title().startswith(name):
                time.sleep(0.2)
            time.sleep(1)
            if not self.app.title().startswith(name):
                log(f'{name}: could not be opened ({self.app.title()!r})')
                continue
            texts[name] = self.app.editor.evaluate('window.codeEditor.getValue()')
            log(f'{name}: {texts[name]!r}')
        return texts

    def outside_lines_kept(self):
        """Every line another program wrote is still on disk: the hunt never answers Overwrite."""
        bad = 0
        for marker, name in sorted(self.outside.items()):
            with open(os.path.join(self.app.docs, name), encoding='utf-8') as kept:
                if marker not in kept.read():
                    bad += 1
                    log(f'{marker}: OVERWRITTEN - another program wrote it into {name}; it is no longer on disk')
        log(f'{len(self.outside)} lines of another program: {len(self.outside) - bad} kept, {bad} written over')
        return bad

    def app_said(self, pattern):
        """The lines of the application's output (every start) that match `pattern`, whose last
        group names a file: per file, the times they were written."""
        said = {}
        line_pattern = re.compile(r'\[(\d+):(\d+):(\d+):(\d+)\].*' + pattern)
        for start in range(1, self.app.starts + 1):
            path = os.path.join(WORK, f'app-{start}.log')
            if not os.path.exists(path):
                continue
            with open(path, encoding='utf-8', errors='replace') as output:
                for line in output:
                    found = line_pattern.search(line)
                    if found:
                        h, m, sec, ms = found.groups()[:4]
                        name = os.path.basename(found.groups()[-1])
                        day = time.localtime()
                        when = time.mktime((day.tm_year, day.tm_mon, day.tm_mday, int(h), int(m), int(sec), 0, 0, -1))
                        said.setdefault(name, []).append(when + int(ms) / 1000)
        return said

    def lost_keys_said(self):
        """When the window said that keys typed into a file were lost with an editor page that
        ended before it took them in, per file."""
        return self.app_said(r'key\(s\) typed into “([^”]+)” were lost')

    def dropped_review_keys(self):
        """When the window said that a newer proposal of a file replaced the one under review and
        dropped the keys typed into it, per file: the application's own account of those keys."""
        return self.app_said(r'A newer proposed change of “([^”]+)” replaced the one under review')

    def rejected_review_typed_into(self):
        """The application's own account of the reviews: per file, when a proposal came under
        review (or was restored at a start) and when one was accepted or rejected. A step's Accept
        or Reject may take no effect (clicked on a page still loading, which shows no bar; a
        proposal landing after it), so the steps' own account of a review can be off. Answers,
        for a file and the time a marker was typed, the time the application rejected the review
        that file was under then, when the next thing that happened to its reviews was that Reject."""
        events = {}
        for kind, pattern in (('review', r'(?:📝 Under review: the proposed change of|Proposal under review restored for) (\S+)\s*$'),
                              ('accepted', r'✅ Accepted the proposed change of (\S+)\s*$'),
                              ('rejected', r'↩️ Rejected the proposed change of (\S+)\s*$')):
            for name, times in self.app_said(pattern).items():
                events.setdefault(name, []).extend((when, kind) for when in times)

        def answer(name, typed_at):
            timeline = sorted(events.get(name, []))
            before = [kind for when, kind in timeline if when <= typed_at]
            after = [(when, kind) for when, kind in timeline if when > typed_at]
            if before and before[-1] == 'review' and after and after[0][1] == 'rejected':
                return after[0][0]
            return None
        self.review_events = events
        return answer

    def accepted_proposal_left_out(self, name, typed_at):
        """A marker typed into a file with no review open, after a proposal for it was asked and
        before it came under review: the proposal was made from the text read before the marker
        (the review shows the marker's removal). Answers when that review was accepted, when the
        next end of the file's reviews was an Accept."""
        asked = [t for t in self.proposed_at.get(name, []) if t < typed_at]
        timeline = sorted(getattr(self, 'review_events', {}).get(name, []))
        before = [kind for when, kind in timeline if when <= typed_at]
        after = [(when, kind) for when, kind in timeline if when > typed_at]
        if not asked or (before and before[-1] == 'review') or not after or after[0][1] != 'review':
            return None
        ends = [(when, kind) for when, kind in after if kind != 'review']
        return ends[0][0] if ends and ends[0][1] == 'accepted' else None

    def verdict(self, texts):
        # A file under review shows the proposal; the user's own text beside it (what Reject
        # gives back) is in the store of reviews kept for a start.
        store = os.path.join(os.environ['XDG_DATA_HOME'], 'Orvinta', 'Orvinta', 'Recovery', 'pending_proposals.json')
        own_texts = {}
        if os.path.exists(store):
            with open(store, encoding='utf-8') as kept:
                own_texts = {os.path.basename(path): entry.get('before', '') for path, entry in json.load(kept).items()}
        dropped = self.dropped_review_keys()
        lost_said = self.lost_keys_said()
        rejected_then = self.rejected_review_typed_into()
        bad = 0
        for marker, where in sorted(self.markers.items()):
            counts = {name: len(re.findall(re.escape(marker), text or '')) for name, text in texts.items()}
            own = counts.get(where['file'], 0)
            elsewhere = {n: c for n, c in counts.items() if n != where['file'] and c}
            if own == 1 and not elsewhere:
                continue
            if own == 0 and not elsewhere and own_texts.get(where['file'], '').count(marker) == 1:
                log(f'{marker}: in the own text of {where["file"]} behind its review (the proposal leaves it out)')
                continue
            if own == 0 and not elsewhere and 'rejected' in where:
                log(f'{marker}: gone with the review of {where["file"]} rejected at step {where["rejected"]} (right)')
                continue
            said = [t for t in dropped.get(where['file'], []) if where['review'] and t > where.get('from', where['at'])
                    and t < where.get('ended', float('inf'))]
            if own == 0 and not elsewhere and said:
                log(f'{marker}: dropped from the review of {where["file"]} by a newer proposal, as the window said'
                    f' at {time.strftime("%H:%M:%S", time.localtime(said[0]))}')
                continue
            switched = where.get('switched')
            if switched and own == 0 and set(elsewhere) <= {switched} and elsewhere.get(switched, 0) <= 1:
                log(f'{marker}: typed as the window came to show {switched}; '
                    + ('it went there (right)' if elsewhere else 'its keys went part into each file (right)'))
                continue
            told = [(name, t) for name, times in lost_said.items() for t in times if where['at'] - 2 < t < where['at'] + 15]
            if own == 0 and told:
                log(f'{marker}: keys of it lost with an editor page that ended, as the window said of'
                    f' {told[0][0]} at {time.strftime("%H:%M:%S", time.localtime(told[0][1]))}')
                continue
            if own == 0 and not elsewhere and where.get('question'):
                log(f'{marker}: typed while a question window was open, which took the keys (right)')
                continue
            accepted_at = self.accepted_proposal_left_out(where['file'], where['at']) if own == 0 and not elsewhere else None
            if accepted_at is not None:
                log(f'{marker}: typed into {where["file"]} as a proposal asked before was on its way; the proposal'
                    f' leaves it out, and its review was accepted at {time.strftime("%H:%M:%S", time.localtime(accepted_at))} (right)')
                continue
            rejected_at = rejected_then(where['file'], where['at']) if own == 0 and not elsewhere else None
            if rejected_at is not None:
                log(f'{marker}: typed into the review of {where["file"]} the application had then, gone with it as the'
                    f' application rejected it at {time.strftime("%H:%M:%S", time.localtime(rejected_at))} (right;'
                    f' the steps did not see that review or its end)')
                continue
            bad += 1
            kind = 'DOUBLED' if own > 1 else ('MOVED' if elsewhere else 'LOST')
            log(f'{marker}: {kind} - typed into {where["file"]} at step {where["step"]}'
                f'{" into a review" if where["review"] else ""}; found {counts}')
        good = len(self.markers) - bad
        log(f'{len(self.markers)} markers: {good} as they should be, {bad} lost, moved or doubled')
        for finding in self.findings:
            log('finding: ' + finding)
        return bad


def main():
    global WORK
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--rounds', type=int, default=90)
    parser.add_argument('--seed', type=int, default=int(time.time()) % 100000)
    parser.add_argument('--build', default=os.path.join(os.path.dirname(__file__), '..', '..', 'build'))
    parser.add_argument('--keep', help='the folder for the logs (default: a new temporary one)')
    options = parser.parse_args()
    WORK = options.keep or tempfile.mkdtemp(prefix='orvinta-hunt.')
    os.makedirs(WORK, exist_ok=True)
    build = os.path.abspath(options.build)
    home = os.path.join(WORK, 'home')
    for variable, folder in (('HOME', ''), ('XDG_CONFIG_HOME', 'config'), ('XDG_DATA_HOME', 'data'),
                             ('XDG_CACHE_HOME', 'cache'), ('XDG_RUNTIME_DIR', 'runtime')):
        os.environ[variable] = os.path.join(home, folder).rstrip('/')
        os.makedirs(os.environ[variable], mode=0o700, exist_ok=True)
    os.environ['ORVINTA_RESOURCE_DIR'] = build
    preferences = os.path.join(os.environ['XDG_CONFIG_HOME'], 'Orvinta', 'Orvinta', 'preferences.json')
    os.makedirs(os.path.dirname(preferences), exist_ok=True)
    with open(preferences, 'w') as out:
        json.dump({'appLayout': LAYOUT}, out)
    docs = os.path.join(WORK, 'docs')
    os.makedirs(docs, exist_ok=True)
    for name, text in FILES.items():
        with open(os.path.join(docs, name), 'w') as out:
            out.write(text)
    log(f'hunt: seed {options.seed}, {options.rounds} rounds, logs in {WORK}')

    server = start_x_server()
    assistant = subprocess.Popen([os.path.join(build, 'tests', 'assistant_page_server')], stdout=subprocess.PIPE, text=True)
    assistant_url = assistant.stdout.readline().strip()
    clipboard = Clipboard()
    app = App(build, assistant_url, docs)
    try:
        app.start([os.path.join(docs, name) for name in FILES])
        hunt = Hunt(app, random.Random(options.seed), clipboard)
        hunt.current = app.shown_file()
        for _ in range(options.rounds):
            hunt.round()
        bad = hunt.verdict(hunt.final_texts()) + hunt.outside_lines_kept()
    finally:
        clipboard.release()
        if app.running():
            app.process.kill()
            app.process.wait()
        assistant.kill()
        server.kill()
    log(f'logs in {WORK}')
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
