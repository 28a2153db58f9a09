"""quillet_gui - drive the real program (or a test program) under Wine on an X display, as a person would.

Used by the end-to-end tests (tests/*/e2e_*.py, run by ctest): start a Windows program under Wine on the
test display, find its windows, click and type into them with xdotool, put text on the clipboard, take
screenshots into the build tree, and wait for conditions (never a fixed sleep).

    from quillet_gui import GuiSession
    with GuiSession(build_dir) as gui:
        app = gui.start('quillet.exe')
        win = gui.find_window(name='Quillet')
        gui.click(win, 120, 62)              # client coordinates of the window
        gui.type('https://pan.example/s/1abc')
        gui.key('ctrl+v')
        gui.screenshot('e2e/parsed.png', win)
        gui.wait_until(lambda: 'rows' in app.read_hook_file())
"""
import os
import shutil
import subprocess
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))


def wine_environment(display):
    """The environment scripts/wineenv.sh gives every Wine program, on the given display."""
    env = dict(os.environ)
    prefix = env.get('QUILLET_WINEPREFIX') or os.path.join(env.get('HOME', '/root'), '.cache/quillet/wine-prefix')
    env.update(WINEPREFIX=prefix, WINEDEBUG=env.get('WINEDEBUG', '-all'),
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
        display = os.environ.get('QUILLET_E2E_DISPLAY')
        if not display:
            fd, self._pidfile = tempfile.mkstemp(prefix='quillet-e2e-')
            os.close(fd)
            env = dict(os.environ, XDISPLAY_PIDFILE=self._pidfile)
            display = subprocess.run([os.path.join(ROOT, 'scripts', 'xdisplay'), 'private'], env=env, check=True,
                                     capture_output=True, text=True).stdout.strip()
        self.display = display
        self.env = wine_environment(display)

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
        if self._pidfile:
            subprocess.run(['wineserver', '-k'], env=self.env, capture_output=True)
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
        p = subprocess.Popen(['wine', path, *args], env=e, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, cwd=os.path.dirname(path))
        self.processes.append(p)
        return p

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

    def type(self, text, delay_ms=30):
        """Types text into whatever has the keyboard focus (Unicode, so Chinese too)."""
        self.xdotool('type', '--delay', str(delay_ms), '--', text)

    def key(self, *keys):
        """Presses key combinations such as 'ctrl+a', 'Return', 'Escape'."""
        self.xdotool('key', '--delay', '40', *keys)

    def set_clipboard(self, text):
        """Puts text on the X clipboard (Wine hands it to the program as its clipboard)."""
        p = subprocess.Popen(['xclip', '-selection', 'clipboard', '-i'], env=self.env, stdin=subprocess.PIPE)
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
