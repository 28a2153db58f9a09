#!/usr/bin/env python3
"""The whole job, as a person does it, driven with xdotool against the share-service simulator: paste a
share link with its code and parse the share, right-click a file and choose 下载, pause, continue, see it complete on the Wine desktop with the
right content; cancel a slow download half-way; start a download of an address that answers 404 from the
new-task dialog and see it fail with its reason; restart the program from the menu (it comes back, and its
Restart.bat is gone). The program runs from a folder whose name has spaces and Chinese characters.
Outcomes are read from the program's test log (QUILLET_TEST_LOG), the files and the simulator.

    e2e_download.py BUILD_DIR        (exit 0 passed, 1 failed, 77 skipped)
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from quillet_gui import GuiSession, have_tools  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_parse import Log, close_prompts, free_port, paste_link, report_failure  # noqa: E402

ADDRESS_BOX = (236, 62)
LIST = (30, 108)          # the file list's place in the window
ROW_HEIGHT, HEADER = 21, 22
MENU_ITEM = {'下载': 15, '暂停': 41, '继续': 67, '取消': 93, '新建': 122, '重启程序': 151, '复制下载地址': 180}

SCENARIO = {
    'name': 'download',
    'shares': [{
        'id': 'dl',
        'code': 'x9d4',
        'files': [
            {'name': '大文件 🌊.bin', 'size': 12 << 20, 'fileOptions': 'rate=131072'},
            {'name': '慢文件.bin', 'size': 64 << 20, 'fileOptions': 'rate=131072'},
            {'name': '小文件.txt', 'size': 4096},
        ],
    }],
}


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else '.')
    if not have_tools():
        print('e2e_download: wine, xdotool, xclip or imagemagick missing')
        return 77
    work = tempfile.mkdtemp(prefix='quillet-e2e-dl-')
    folder = os.path.join(work, 'Quillet 测试 目录')
    os.makedirs(folder)
    for f in ('quillet.exe', 'xldl.dll'):
        shutil.copy2(os.path.join(build, 'bin', f), folder)
    scenario = os.path.join(work, 'download.json')
    with open(scenario, 'w', encoding='utf-8') as f:
        json.dump(SCENARIO, f, ensure_ascii=False)
    port = free_port()
    with GuiSession(build) as gui:
      try:
          desktop = os.path.join(gui.env['WINEPREFIX'], 'drive_c', 'users', os.environ.get('USER', 'root'), 'Desktop')
          sim_out = open(os.path.join(work, 'simulator.log'), 'w+')
          sim = subprocess.Popen(['wine', os.path.join(build, 'bin', 'quillet-simulator.exe'), '--port', str(port),
                                  gui.windows_path(scenario)],
                                 env=gui.env, stdout=sim_out, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
          gui.processes.append(sim)

          def sim_log():
              with open(sim_out.name, encoding='utf-8', errors='replace') as f:
                  return f.read()

          gui.wait_until(lambda: 'on http' in sim_log(), 60, 'the simulator')
          base = f'http://127.0.0.1:{port}'
          files_base = sim_log().split('(files on ')[1].split(')')[0]
          log = Log(os.path.join(work, 'quillet.log'))
          gui.start(os.path.join(folder, 'quillet.exe'), env={'QUILLET_TEST_LOG': gui.windows_path(log.path)})
          win = gui.find_window('^Quillet$', 60)
          gui.wait_until(lambda: log.count('ready') >= 1, 60, 'the window')
          time.sleep(1.0)
          gui.screenshot('e2e/download-0-started.png')

          # The link and its code pasted as a sharer sends them, then Enter.
          gui.click(win, *ADDRESS_BOX)
          paste_link(gui, log, f'链接: {base}/s/1dl 提取码: x9d4 复制这段内容后打开百度网盘App', 'x9d4', 'e2e_download')
          gui.screenshot('e2e/download-0-pasted.png')
          gui.key('Return')
          close_prompts(gui, log, ['解析：成功，共找到 3 个文件'], False, 'dl')
          gui.wait_until(lambda: log.count('status', '[ 解析完毕 ]'), 60, 'the parse')
          rows = {r[1]: (int(r[0]), r[3]) for r in log.rows()}

          def choose(name, item):
              row = rows[name][0] if name else 1
              gui.click(win, LIST[0] + 50, LIST[1] + HEADER + (row - 1) * ROW_HEIGHT + ROW_HEIGHT // 2, button=3)
              menu = gui.find_window('^QeUI.menu$', 30)
              time.sleep(0.3)  # the menu fades in
              gui.click(menu, 40, MENU_ITEM[item])

          def status(text, at_least=1, timeout=60):
              gui.wait_until(lambda: log.count('status', text) >= at_least, timeout, f'the status {text!r}')

          # Download, pause, continue, complete.
          big = '大文件 🌊.bin'
          choose(big, '下载')
          status('[ 下载中 ]')
          gui.wait_until(lambda: log.count('tick') >= 3, 30, 'a few poll ticks')
          ticks = [line for line in log.lines() if line[0] == 'tick']
          assert len({t[2] for t in ticks}) > 1, f'the downloaded amount changes: {ticks}'
          gui.screenshot('e2e/download-1-running.png', win)
          choose(big, '暂停')
          status('[ 已暂停 ]')
          time.sleep(1.0)
          gui.screenshot('e2e/download-2-paused.png', win)
          choose(big, '继续')
          status('[ 下载中 ]', 2)
          status('[ 下载完毕 ]', 1, 120)
          time.sleep(0.5)
          gui.screenshot('e2e/download-3-complete.png', win)
          saved = os.path.join(desktop, big)
          gui.wait_until(lambda: os.path.exists(saved), 30, 'the file on the desktop')
          # The same bytes without the slow rate (the content depends on the file only).
          unthrottled = rows[big][1].replace('&rate=131072', '')
          served = hashlib.sha256(urllib.request.urlopen(unthrottled, timeout=120).read()).hexdigest()
          with open(saved, 'rb') as f:
              assert hashlib.sha256(f.read()).hexdigest() == served, 'the saved file has the bytes the server serves'

          # A slow download, cancelled half-way.
          slow = '慢文件.bin'
          choose(slow, '下载')
          status('[ 下载中 ]', 3)
          ticks_before = log.count('tick')
          gui.wait_until(lambda: log.count('tick') >= ticks_before + 2, 30, 'two more poll ticks')
          choose(slow, '取消')
          status('[ 已取消 ]')
          time.sleep(0.5)
          gui.screenshot('e2e/download-4-cancelled.png', win)
          assert not os.path.exists(os.path.join(desktop, slow)), 'a cancelled download leaves no finished file'

          # An address that answers 404, from the new-task dialog.
          choose(None, '新建')
          dialog = gui.find_window('^新建任务$', 30)
          time.sleep(0.6)
          gui.click(dialog, 115, 62)
          gui.type(f'{files_base}/no-such-file.bin')
          gui.click(dialog, 65, 102)
          gui.type('missing.bin')
          gui.click(dialog, 240, 62)
          status('[ 下载失败 ]', 1, 60)
          failure = [line[1] for line in log.lines() if line[0] == 'failure']
          assert failure and '404' in failure[-1], failure
          time.sleep(0.5)
          gui.screenshot('e2e/download-5-failed.png')
          gui.key('alt+F4')

          # Restart from the menu: the program comes back from its folder and Restart.bat goes.
          choose(None, '重启程序')
          gui.wait_until(lambda: log.count('ready') >= 2, 60, 'the restarted program')
          gui.wait_until(lambda: not os.path.exists(os.path.join(folder, 'Restart.bat')), 30, 'Restart.bat to go')
          win = gui.find_window('^Quillet$', 60)
          time.sleep(1.0)
          gui.screenshot('e2e/download-6-restarted.png', win)
      except Exception:
        report_failure(gui, locals().get('log'), 'e2e_download')
        raise
    shutil.rmtree(work, ignore_errors=True)
    print('e2e_download: downloaded, paused, continued, completed, cancelled, failed with its reason, restarted')
    return 0


if __name__ == '__main__':
    try:
        sys.exit(main())
    except (AssertionError, TimeoutError, RuntimeError, KeyError) as e:
        print(f'e2e_download: FAILED: {e!r}')
        sys.exit(1)
