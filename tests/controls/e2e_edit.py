#!/usr/bin/env python3
"""The edit box with real keyboard and mouse input: edit-probe.exe under Wine, driven with xdotool.

edit-probe shows two edit boxes (the second a password field) and writes, after every change, the first
box's content and the byte count of the second's (in our text encoding) to QUILLET_EDIT_PROBE_OUT as JSON.
Every step waits for the file to say what the step should have produced; checks that something did NOT
arrive (Escape, Tab, a Chinese character in the password field) type a marker character afterwards, so the
file proves the key before it was handled. Screenshots go to <build>/screenshots/e2e/.

Chinese comes through the clipboard: `xdotool type` of a character missing from the keyboard map remaps a
spare key code for it, and under load Wine reads the key before the new mapping, so characters got lost
(typed Chinese, emoji and Hangul as WM_CHAR are covered by the in-process tests). Wine also takes in a new
X selection asynchronously, so the first paste after the test sets the clipboard is repeated (select all,
paste) until the new text arrives.

    e2e_edit.py BUILD_DIR        (exit 0 passed, 1 failed, 77 skipped)
"""
import json
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from quillet_gui import GuiSession, have_tools  # noqa: E402

LINK = '链接: https://pan.example.com/s/1AbCdEf 提取码: k7m2'
TEXT_BOX = (200, 73)   # client points inside the two boxes (see EditProbe.cpp)
CODE_BOX = (100, 133)


def main(build_dir):
    if not have_tools():
        print('e2e_edit: wine, xdotool, xclip, import or Xvfb missing; skipped')
        return 77
    probe = os.path.join(build_dir, 'bin', 'edit-probe.exe')
    if not os.path.exists(probe):
        print(f'e2e_edit: {probe} not built')
        return 1
    out_dir = tempfile.mkdtemp(prefix='quillet-edit-probe-')
    out = os.path.join(out_dir, 'state.json')

    def state():
        try:
            with open(out, encoding='utf-8') as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    try:
        run(build_dir, out, state)
    finally:
        shutil.rmtree(out_dir, ignore_errors=True)
    return 0


def run(build_dir, out, state):
    with GuiSession(build_dir) as gui:
        def expect(what, text=None, code_bytes=None, timeout=20):
            def reached():
                s = state()
                return s is not None and (text is None or s['text'] == text) and \
                    (code_bytes is None or s['code_bytes'] == code_bytes)
            try:
                gui.wait_until(reached, timeout, what)
            except TimeoutError:
                raise AssertionError(f'{what}: the probe says {state()!r}') from None
            print(f'e2e_edit: ok: {what}')

        def expect_clipboard(what, text, timeout=10):
            try:
                gui.wait_until(lambda: gui.get_clipboard() == text, timeout, what)
            except TimeoutError:
                raise AssertionError(f'{what}: the clipboard holds {gui.get_clipboard()!r}') from None
            print(f'e2e_edit: ok: {what}')

        def paste_new_clipboard(text, what, timeout=30):
            gui.set_clipboard(text)
            end = time.monotonic() + timeout
            while True:
                gui.key('ctrl+a', 'ctrl+v')
                try:
                    expect(what, text=text, timeout=2)
                    return
                except AssertionError:
                    if time.monotonic() > end:
                        raise
                    print(f'e2e_edit: note: {what}: Wine had not taken in the new clipboard yet; pasting again')

        gui.start('edit-probe.exe', env={'QUILLET_EDIT_PROBE_OUT': gui.windows_path(out)})
        win = gui.find_window('^Edit probe$', timeout=60)
        expect('the probe is up', text='', code_bytes=0, timeout=60)

        # ASCII typed key by key arrives exactly; Escape and Tab are not inserted.
        gui.click(win, *TEXT_BOX)
        gui.type('k7m2 AbC-_/?=&')
        expect('typed ASCII', text='k7m2 AbC-_/?=&')
        gui.key('Escape', 'Tab', 'Return', 'x')
        expect('Escape, Tab and Enter insert nothing', text='k7m2 AbC-_/?=&x')

        # Chinese and the share link through the clipboard, complete; cut and pasted again.
        paste_new_clipboard('提取码 中文 k7m2', 'Chinese pasted exactly')
        gui.key('ctrl+a', 'ctrl+x')
        expect('Ctrl+A, Ctrl+X empties the box', text='')
        expect_clipboard('Ctrl+X put the text on the clipboard', '提取码 中文 k7m2')
        gui.key('ctrl+v')
        expect('Ctrl+V brings it back', text='提取码 中文 k7m2')
        paste_new_clipboard(LINK, 'the share link pasted complete')
        # Copied back, the program owns the clipboard: the next pastes need no X selection round trip.
        gui.key('ctrl+a', 'ctrl+c')
        expect_clipboard('Ctrl+C copies the selection', LINK)
        gui.key('End', 'ctrl+v')
        expect('pasted again at the end', text=LINK + LINK)
        gui.key('ctrl+a', 'ctrl+v')
        expect('a paste replaces the selection', text=LINK)

        # A selection by dragging the mouse past the box's right edge (the box holds the mouse), copied.
        # On a loaded machine Wine may take in the clipboard set here only after the copy (and serve 'before'
        # again), or see the drag's press and release in one breath; the drag and the copy are then done
        # again, with a picture of what the box showed kept.
        gui.set_clipboard('before')
        for attempt in range(1, 4):
            gui.drag(win, 24, TEXT_BOX[1], 516, TEXT_BOX[1])
            gui.key('ctrl+c')
            try:
                expect_clipboard('Ctrl+C copies the dragged selection', LINK, timeout=6 if attempt < 3 else 10)
                break
            except AssertionError as e:
                if attempt == 3:
                    raise
                gui.screenshot(f'e2e/edit-probe-drag-attempt-{attempt}.png', win)
                print(f'e2e_edit: note: {e}; dragging and copying again')
        gui.screenshot('e2e/edit-probe-drag-selection.png', win)
        gui.key('Home', 'Right', 'Right', 'Right', 'Right', 'shift+End', 'ctrl+c')
        expect_clipboard('Shift+End selects to the end', LINK[4:])
        gui.screenshot('e2e/edit-probe-selection.png', win)

        # The password field: "●" per byte, Chinese refused, nothing copied.
        gui.click(win, *CODE_BOX)
        gui.type('k7m2')
        expect('typed into the password box', code_bytes=4)
        gui.type('中z')
        expect('the password box refuses Chinese', code_bytes=5)
        gui.screenshot('e2e/edit-probe-password.png', win)
        gui.set_clipboard('sentinel')
        gui.key('ctrl+a', 'ctrl+c', 'ctrl+x', 'q')
        expect('Ctrl+X cuts nothing in the password box; q replaces the selection', code_bytes=1)
        expect_clipboard('Ctrl+C and Ctrl+X copy nothing from the password box', 'sentinel', timeout=2)
        expect('the first box kept its text', text=LINK)


if __name__ == '__main__':
    try:
        sys.exit(main(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else '.')))
    except AssertionError as failure:
        print(f'e2e_edit: FAILED: {failure}')
        sys.exit(1)
