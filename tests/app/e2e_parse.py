#!/usr/bin/env python3
"""quillet.exe as a person uses it, against the share-service simulator: type a share link and its code
and click "解析"; paste "链接: … 提取码: …" and press Enter; answer a captcha. Driven with xdotool on a private
display; the outcome is read from the simulator's request log and from the program's test log
(QUILLET_TEST_LOG: prompts, status texts and rows). Screenshots go to <build>/screenshots/e2e/.

    e2e_parse.py BUILD_DIR        (exit 0 passed, 1 failed, 77 skipped)
"""
import os
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from quillet_gui import GuiSession, have_tools  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
ADDRESS_BOX = (236, 62)   # client points: the address box, the code box, the parse button
CODE_BOX = (137, 92)
PARSE_BUTTON = (430, 62)


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


class Log:
    """The program's test log: one "kind<TAB>text" line per thing shown to the user."""

    def __init__(self, path):
        self.path = path
        self.handled = 0  # prompts closed so far

    def lines(self):
        try:
            with open(self.path, encoding='utf-8') as f:
                return [line.rstrip('\n').split('\t') for line in f]
        except FileNotFoundError:
            return []

    def count(self, kind, text=None):
        return sum(1 for line in self.lines() if line[0] == kind and (text is None or line[1] == text))

    def rows(self):
        return [line[1:] for line in self.lines() if line[0] == 'row']

    def prompts(self):
        return [line[1] for line in self.lines() if line[0] == 'prompt']


def close_prompts(gui, log, expected, shots, name):
    """Closes the next prompts as they come (Enter on the focused button), checking their texts in order."""
    first = log.handled
    for n, text in enumerate(expected):
        i = first + n
        gui.wait_until(lambda: len(log.prompts()) > i, 60, f'prompt {text!r}')
        got = log.prompts()[i]
        if got != text:
            raise AssertionError(f'prompt {i}: {got!r}, expected {text!r}')
        window = gui.find_window('^(提示：|失败：)$', 30)
        time.sleep(0.4)  # the prompt's show effect: the screenshot should show the prompt itself
        if shots:
            gui.screenshot(f'e2e/{name}-prompt-{i + 1}.png')
        gui.key('Return')
        gui.wait_until(lambda: not [w for w in gui.find_windows('^(提示：|失败：)$') if w.xid == window.xid], 30,
                       'the prompt to close')
        log.handled += 1


def paste_link(gui, log, text, code, name):
    """Pastes text holding a share link and its code into the focused address box (Ctrl+A, Ctrl+V) until the
    program logs the split paste: on a busy machine Wine may not yet have taken in the new X clipboard at the
    first Ctrl+V. Returns the logged (link, code)."""
    gui.set_clipboard(text)
    for _ in range(5):
        gui.key('ctrl+a', 'ctrl+v')
        try:
            gui.wait_until(lambda: [l for l in log.lines() if l[0] == 'pasted' and l[2] == code], 3, 'the paste')
            return [l for l in log.lines() if l[0] == 'pasted'][-1][1:3]
        except TimeoutError:
            print(f'{name}: note: the paste had not arrived; pasting again')
    raise AssertionError('the pasted link and code never reached the boxes')


def report_failure(gui, log, name):
    """What the screen and the program's log looked like when a run went wrong."""
    try:
        gui.screenshot(f'e2e/FAILED-{name}.png')
    except Exception:
        pass
    for line in (log.lines() if log else []):
        print('  log:', '\t'.join(line))


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else '.')
    if not have_tools():
        print('e2e_parse: wine, xdotool, xclip or imagemagick missing')
        return 77
    port = free_port()
    with GuiSession(build) as gui:
      try:
          sim_out = tempfile.NamedTemporaryFile(prefix='quillet-sim-', suffix='.log', delete=False)
          sim = subprocess.Popen(['wine', os.path.join(build, 'bin', 'quillet-simulator.exe'), '--port', str(port),
                                  gui.windows_path(os.path.join(ROOT, 'tools/simulator/scenarios/demo.json'))],
                                 env=gui.env, stdout=sim_out, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
          gui.processes.append(sim)
          base = f'http://127.0.0.1:{port}'

          def sim_log():
              with open(sim_out.name, encoding='utf-8', errors='replace') as f:
                  return f.read()

          gui.wait_until(lambda: 'on http' in sim_log(), 60, 'the simulator')
          files_base = sim_log().split('(files on ')[1].split(')')[0]
          log = Log(tempfile.mktemp(prefix='quillet-e2e-', suffix='.log'))
          gui.start('quillet.exe', env={'QUILLET_TEST_LOG': gui.windows_path(log.path)})
          win = gui.find_window('^Quillet$', 60)
          gui.wait_until(lambda: log.count('ready'), 60, 'the window to be built')
          time.sleep(1.0)  # the window's show animation
          gui.screenshot('e2e/01-started.png', win)

          # 1. Typed: link, code, the button.
          gui.click(win, *ADDRESS_BOX)
          gui.type(f'{base}/s/1locked')
          gui.click(win, *CODE_BOX)
          gui.type('k7m2')
          gui.screenshot('e2e/02-typed.png', win)
          gui.click(win, *PARSE_BUTTON)
          close_prompts(gui, log, ['解析：成功，共找到 3 个文件'], True, '03-locked')
          gui.wait_until(lambda: log.count('status', '[ 解析完毕 ]') >= 1, 60, 'the parse to end')
          rows = log.rows()
          names = [r[1] for r in rows]
          assert sorted(names) == sorted(['海边.jpg', '바다.jpg', '视频.mp4']), names
          assert all(r[3].startswith(files_base) for r in rows), rows
          assert 'verify' in sim_log() and 'download' in sim_log(), 'the share was verified and its addresses asked for'
          time.sleep(0.5)
          gui.screenshot('e2e/04-locked-rows.png', win)

          # 2. Pasted as the sharer sent it, then Enter.
          gui.click(win, *ADDRESS_BOX)
          pasted = paste_link(gui, log, f'链接: {base}/s/1demo 提取码: abcd 复制这段内容后打开百度网盘App', 'abcd',
                              'e2e_parse')
          assert pasted == [f'{base}/s/1demo', 'abcd'], pasted
          gui.screenshot('e2e/05-pasted.png', win)
          gui.key('Return')
          close_prompts(gui, log, ['解析：成功，共找到 157 个文件'], True, '05-demo')
          gui.wait_until(lambda: log.count('status', '[ 解析完毕 ]') >= 2, 60, 'the second parse to end')
          assert len(log.rows()) == 3 + 157, len(log.rows())
          time.sleep(0.5)
          gui.screenshot('e2e/06-demo-rows.png', win)

          # 3. A file that wants a captcha: told, asked, answered, and the parse goes on.
          gui.click(win, *ADDRESS_BOX)
          gui.key('ctrl+a')
          gui.type(f'{base}/s/1guarded')
          gui.click(win, *CODE_BOX)
          gui.key('ctrl+a', 'BackSpace')
          gui.click(win, *PARSE_BUTTON)
          close_prompts(gui, log, ['解析到第1个文件错误：下载验证码错误', '需要验证码！不行就重启'], False, '07-guarded')
          dialog = gui.find_window('^请输入验证码$', 60)
          time.sleep(0.6)
          gui.screenshot('e2e/08-captcha.png')
          answer = urllib.request.urlopen(f'{files_base}/last-captcha', timeout=10).read().decode().strip()
          gui.type(answer)
          gui.key('Return')
          gui.wait_until(lambda: not gui.find_windows('^请输入验证码$'), 30, 'the captcha dialog to close')
          close_prompts(gui, log, ['解析：成功，共找到 2 个文件'], False, '09-guarded')
          guarded = log.rows()[-2:]
          assert sorted(r[1] for r in guarded) == sorted(['需要验证码.zip', '普通文件.txt']), guarded
          assert all(r[3].startswith(files_base) for r in guarded), guarded
          time.sleep(0.5)
          gui.screenshot('e2e/10-guarded-rows.png', win)
          del dialog
      except Exception:
        report_failure(gui, locals().get('log'), 'e2e_parse')
        raise
    print('e2e_parse: typed, pasted and captcha parses all listed their files')
    return 0


if __name__ == '__main__':
    try:
        sys.exit(main())
    except (AssertionError, TimeoutError, RuntimeError) as e:
        print(f'e2e_parse: FAILED: {e}')
        sys.exit(1)
