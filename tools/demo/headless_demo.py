#!/usr/bin/env python3
"""The window's demo on a display of its own, for machines without one: opens quillet.exe, types a share
link as a person would, presses Enter, closes the success prompt and saves a screenshot of the listed files.

    headless_demo.py BUILD_DIR SHARE_LINK SCREENSHOT
"""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'support'))
from quillet_gui import GuiSession  # noqa: E402


def main():
    build, link, shot = os.path.abspath(sys.argv[1]), sys.argv[2], os.path.abspath(sys.argv[3])
    log = tempfile.mktemp(prefix='quillet-demo-', suffix='.log')

    def lines():
        try:
            with open(log, encoding='utf-8') as f:
                return [line.rstrip('\n').split('\t') for line in f]
        except FileNotFoundError:
            return []

    with GuiSession(build) as gui:
        gui.start('quillet.exe', env={'QUILLET_TEST_LOG': gui.windows_path(log)})
        win = gui.find_window('^Quillet$', 60)
        gui.wait_until(lambda: any(l[0] == 'ready' for l in lines()), 60, 'the window')
        time.sleep(1.0)
        gui.click(win, 236, 62)
        gui.type(link)
        gui.key('Return')
        gui.wait_until(lambda: any(l[0] == 'prompt' for l in lines()), 120, 'the parse')
        time.sleep(0.6)
        gui.key('Return')
        time.sleep(1.0)
        os.makedirs(os.path.dirname(shot), exist_ok=True)
        x, y, w, h = win.geometry()
        import subprocess
        subprocess.run(['import', '-window', 'root', '-crop', f'{w}x{h}+{x}+{y}', '+repage', shot], env=gui.env, check=True)
        rows = [l for l in lines() if l[0] == 'row']
        prompts = [l[1] for l in lines() if l[0] == 'prompt']
    print(f'   {prompts[0] if prompts else "(no prompt)"}; {len(rows)} files listed')
    print(f'   screenshot of the window: {shot}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
