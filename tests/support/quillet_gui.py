"""quillet_gui - drive the real program (or a test program) under Wine on an X display, as a person would.

Used by the end-to-end tests (tests/*/e2e_*.py, run by ctest): start a Windows program under Wine on the
test display, find its windows, click and type into them with xdotool, put text on the clipboard, take
screenshots into the build tree, and wait for conditions (never a fixed sleep).

    from quillet_gui import GuiSession
    with GuiSession(build_dir) as gui:
        app = gui.start('quillet.exe', env={'SOME_OUT': gui.windows_path('/tmp/out.json')})
        win = gui.find_window(name='Quillet')
        gui.click(win, 120, 62)              # client coordinates of the window
        gui.type('https://pan.example/s/1abc')
        gui.key('ctrl+v')
        gui.screenshot('e2e/parsed.png', win)
        gui.wait_until(lambda: 'rows' in open('/tmp/out.json').read())

A session is a world of its own: its own X display (unless QUILLET_E2E_DISPLAY names one) and its own Wine
session. The X clipboard, the desktop window and the window management of a Wine session belong to the
display its first program came up on, and other tests run Wine programs in the same prefix at the same time
on another display; so the session runs in a private copy of the prefix (hard links, made in well under a
second, with the registry files copied for real because they are rewritten), and ending the session ends
only that copy's Wine processes.
"""
import glob
import os
import shutil
import subprocess
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))


def configured_prefix():
    """The Wine prefix scripts/wineenv.sh would use."""
    return os.environ.get('QUILLET_WINEPREFIX') or os.path.join(os.environ.get('HOME', '/root'),
                                                                '.cache/quillet/wine-prefix')


def clone_prefix(prefix):
    """A private copy of the prefix beside it (same file system, so hard links work): every file linked, except
    the ones Wine rewrites in place or replaces (registry, update stamp, ini files), which are copied."""
    clone = tempfile.mkdtemp(prefix=os.path.basename(prefix) + '.e2e-', dir=os.path.dirname(prefix))
    os.rmdir(clone)
    subprocess.run(['cp', '-al', prefix, clone], check=True)
    mutable = glob.glob(os.path.join(clone, '*.reg')) + glob.glob(os.path.join(clone, '.update-timestamp')) + \
        glob.glob(os.path.join(clone, 'drive_c', 'windows', '*.ini'))
    for path in mutable:
        copy = path + '.copy'
        shutil.copy2(path, copy)
        os.replace(copy, path)  # the link is replaced; the original's file is untouched
    return clone


def wine_environment(display, prefix=None):
    """The environment scripts/wineenv.sh gives every Wine program, on the given display."""
    env = dict(os.environ)
    env.update(WINEPREFIX=prefix or configured_prefix(), WINEDEBUG=env.get('WINEDEBUG', '-all'),
               WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d', DISPLAY=display)
    if 'UTF-8' not in (env.get('LC_ALL') or env.get('LANG') or '').upper().replace('UTF8', 'UTF-8'):
        env['LC_ALL'] = 'C.UTF-8'
    env.pop('WINEARCH', None)
    for k in ('http_proxy', 'https_proxy', 'HTTP_PROXY', 'HTTPS_PROXY'):
        env.pop(k, None)
    return env


class Window:
    def __init__(self, session, xid):
        self.session, self.xid = session, str(xid)

    def geometry(self):
        """(x, y, width, height) of the window on the screen."""
        out = self.session.xdotool('getwindowgeometry', '--shell', self.xid)
        v = dict(line.split('=', 1) for line in out.splitlines() if '=' in line)
        return int(v['X']), int(v['Y']), int(v['WIDTH']), int(v['HEIGHT'])

    def name(self):
        return self.session.xdotool('getwindowname', self.xid).strip()


class GuiSession:
    """An X display with a compositor and a window manager (scripts/xdisplay), and the programs started on it.
    With QUILLET_E2E_DISPLAY set, that display is used instead of a new one."""

    def __init__(self, build_dir, screenshots='screenshots'):
        self.build_dir = os.path.abspath(build_dir)
        self.shots = os.path.join(self.build_dir, screenshots)
        self.processes = []
        self._pidfile = None
        self._prefix = None
        try:
            display = os.environ.get('QUILLET_E2E_DISPLAY')
            if not display:
                fd, self._pidfile = tempfile.mkstemp(prefix='quillet-e2e-')
                os.close(fd)
                env = dict(os.environ, XDISPLAY_PIDFILE=self._pidfile)
                display = subprocess.run([os.path.join(ROOT, 'scripts', 'xdisplay'), 'private'], env=env,
                                         check=True, capture_output=True, text=True).stdout.strip()
            self.display = display
            # The shared prefix is made once (scripts/wineprefix is idempotent and locked), then copied.
            subprocess.run([os.path.join(ROOT, 'scripts', 'wineprefix')], env=wine_environment(display),
                           check=True, capture_output=True)
            self._prefix = clone_prefix(configured_prefix())
            self.env = wine_environment(display, self._prefix)
        except BaseException:
            self.close()
            raise

    # -- life ------------------------------------------------------------------------------------------
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        for p in self.processes:
            if p.poll() is None:
                p.kill()
        for p in self.processes:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        self.processes = []
        if self._prefix:
            # Only the private copy's session: its server and every process in it (services, the desktop).
            subprocess.run(['wineserver', '-k'], env=self.env, capture_output=True, timeout=30)
            subprocess.run(['wineserver', '-w'], env=self.env, capture_output=True, timeout=30)
            shutil.rmtree(self._prefix, ignore_errors=True)
            self._prefix = None
        if self._pidfile:
            with open(self._pidfile) as f:
                for pid in f.read().split():
                    try:
                        os.kill(int(pid), 15)
                    except (ProcessLookupError, ValueError):
                        pass
            os.unlink(self._pidfile)
            self._pidfile = None

    def start(self, program, *args, env=None):
        """Starts bin/<program> (or a full path) under Wine; returns the Popen."""
        path = program if os.path.isabs(program) else os.path.join(self.build_dir, 'bin', program)
        e = dict(self.env)
        e.update(env or {})
        # Output goes nowhere: a pipe nobody reads would stop a talkative program once it is full.
        p = subprocess.Popen(['wine', path, *args], env=e, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, cwd=os.path.dirname(path))
        self.processes.append(p)
        return p

    @staticmethod
    def windows_path(path):
        """A Linux path as programs under Wine name it (drive Z: is the root of the file system)."""
        return 'Z:' + os.path.abspath(path).replace('/', '\\')

    # -- waiting and finding ---------------------------------------------------------------------------
    @staticmethod
    def wait_until(condition, timeout=30.0, what='condition'):
        end = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > end:
                raise TimeoutError(f'gave up waiting for {what}')
            time.sleep(0.05)

    def xdotool(self, *args, check=True):
        r = subprocess.run(['xdotool', *args], env=self.env, capture_output=True, text=True)
        if check and r.returncode != 0:
            raise RuntimeError(f'xdotool {" ".join(args)}: {r.stderr.strip()}')
        return r.stdout

    def find_windows(self, name):
        out = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', name], env=self.env,
                             capture_output=True, text=True).stdout
        return [Window(self, x) for x in out.split()]

    def find_window(self, name, timeout=30.0):
        """The visible window whose title matches the regular expression `name`."""
        return self.wait_until(lambda: (self.find_windows(name) or [None])[0], timeout, f'a window named {name!r}')

    # -- input -----------------------------------------------------------------------------------------
    def move(self, window, x, y):
        self.xdotool('mousemove', '--window', window.xid, str(x), str(y))

    def click(self, window, x, y, button=1):
        """Moves to the client point (x, y) of the window and clicks."""
        self.move(window, x, y)
        self.xdotool('click', str(button))

    def drag(self, window, from_x, from_y, to_x, to_y):
        """Presses the left button at one client point, moves to another (outside the window is fine) and
        releases it there."""
        # At a person's pace: a loaded machine may otherwise see the press and the release in one breath
        # and take the drag for a click.
        self.move(window, from_x, from_y)
        time.sleep(0.1)
        self.xdotool('mousedown', '1')
        for step in range(1, 5):
            time.sleep(0.05)
            self.move(window, from_x + (to_x - from_x) * step // 4, from_y + (to_y - from_y) * step // 4)
        time.sleep(0.1)
        self.xdotool('mouseup', '1')

    def type(self, text, delay_ms=30):
        """Types text into whatever has the keyboard focus (Unicode, so Chinese too)."""
        self.xdotool('type', '--delay', str(delay_ms), '--', text)

    def key(self, *keys):
        """Presses key combinations such as 'ctrl+a', 'Return', 'Escape'."""
        self.xdotool('key', '--delay', '40', *keys)

    def set_clipboard(self, text):
        """Puts text on the X clipboard (Wine hands it to the program as its clipboard)."""
        # xclip stays behind to serve the selection until someone else takes it or the display ends.
        p = subprocess.Popen(['xclip', '-selection', 'clipboard', '-i'], env=self.env, stdin=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
        p.communicate(text.encode('utf-8'))

    def get_clipboard(self):
        r = subprocess.run(['xclip', '-selection', 'clipboard', '-o'], env=self.env, capture_output=True, timeout=10)
        return r.stdout.decode('utf-8', 'replace')

    # -- pictures --------------------------------------------------------------------------------------
    def screenshot(self, name, window=None):
        """Saves the screen (or one window's area of it) as screenshots/<name> in the build tree."""
        path = os.path.join(self.shots, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if window is None:
            subprocess.run(['import', '-window', 'root', path], env=self.env, check=True)
        else:
            x, y, w, h = window.geometry()
            subprocess.run(['import', '-window', 'root', '-crop', f'{w}x{h}+{x}+{y}', '+repage', path],
                           env=self.env, check=True)
        return path


def have_tools():
    return all(shutil.which(t) for t in ('wine', 'xdotool', 'xclip', 'import', 'Xvfb'))
