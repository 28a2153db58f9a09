#!/usr/bin/env python3
"""Draws every picture Quillet carries and writes them into resources/.

One look throughout: light surfaces, slate-grey line work, the toolkit's blue accent 0x04A1FB, soft
rounded shapes. Everything is drawn with cairo straight at its final pixel size, line work placed on the
pixel grid so that 1-pixel strokes stay sharp, and stored with Pillow (PNG, one JPEG). The output is
deterministic: the same script on the same Debian packages writes the same bytes.

Written files (all committed; the build embeds them, see skin/module.cmake):
  default.skin, second.skin   the two skin containers ("QeSkinDataBase V2"), names in code page 936
  background.jpg              main window background, 500 x 334
  icon.png                    window icon, 72 x 68
  banner-clouds.png           slow banner, 190 x 50;  banner-plane.png  fast banner, 80 x 28
  flip-front.png, flip-back.png   the two faces of the title-bar flip card, 70 x 29
  menu-*.png                  the six context-menu icons

Needs python3-cairo and python3-pil (Debian packages).
Run:  python3 tools/gen-art/gen_art.py [--out DIR] [--preview PNG]
--preview also writes an enlarged review sheet of everything (not committed).
"""
import argparse
import io
import math
import os
import struct
import sys

import cairo
from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

# ---- palette ---------------------------------------------------------------------------------------------


def rgb(hex_value, alpha=1.0):
    return ((hex_value >> 16 & 255) / 255, (hex_value >> 8 & 255) / 255, (hex_value & 255) / 255, alpha)


ACCENT = 0x04A1FB
ACCENT_HOT = 0x33B4FC
ACCENT_DARK = 0x0380CC
ACCENT_PALE = 0xE4F4FF
INK = 0x3B4757          # line work on light surfaces
INK_SOFT = 0x7D8A9A
BORDER = 0xA9B6C4
TRACK = 0xDCE3EA
WHITE = 0xFFFFFF
RED = 0xE5484D
RED_DARK = 0xC23A3F
AMBER = 0xF5A524
INDIGO = 0x3F7CF0

# ---- drawing helpers -------------------------------------------------------------------------------------


def canvas(width, height):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, width, height)
    ctx = cairo.Context(surface)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    return surface, ctx


def to_image(surface):
    """cairo's premultiplied BGRA -> Pillow RGBA."""
    surface.flush()
    w, h = surface.get_width(), surface.get_height()
    data = bytes(surface.get_data())
    stride = surface.get_stride()
    img = Image.frombuffer("RGBa", (w, h), data, "raw", "BGRa", stride, 1)
    return img.convert("RGBA")


def png_bytes(surface):
    out = io.BytesIO()
    to_image(surface).save(out, format="PNG", optimize=True)
    return out.getvalue()


def set_colour(ctx, colour):
    ctx.set_source_rgba(*colour)


def rounded_rect(ctx, x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def stroke(ctx, colour, width):
    set_colour(ctx, colour)
    ctx.set_line_width(width)
    ctx.stroke()


def fill(ctx, colour):
    set_colour(ctx, colour)
    ctx.fill()


def vertical_gradient(y0, y1, top, bottom):
    g = cairo.LinearGradient(0, y0, 0, y1)
    g.add_color_stop_rgba(0, *top)
    g.add_color_stop_rgba(1, *bottom)
    return g


def font(ctx, family, size, bold=False):
    ctx.select_font_face(family, cairo.FONT_SLANT_NORMAL,
                         cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)
    options = cairo.FontOptions()
    options.set_antialias(cairo.ANTIALIAS_GRAY)
    options.set_hint_style(cairo.HINT_STYLE_SLIGHT)
    options.set_hint_metrics(cairo.HINT_METRICS_ON)
    ctx.set_font_options(options)


def centred_text(ctx, text, cx, cy):
    """Places text so that its ink box is centred on (cx, cy), snapped to whole pixels."""
    xb, yb, w, h, _, _ = ctx.text_extents(text)
    ctx.move_to(round(cx - w / 2 - xb), round(cy - h / 2 - yb))
    ctx.show_text(text)


def chevron(ctx, cx, cy, size, direction, colour, width):
    """An open arrowhead pointing 'left', 'right', 'up' or 'down', centred on (cx, cy)."""
    s = size / 2
    pts = {"right": [(-s / 2, -s), (s / 2, 0), (-s / 2, s)],
           "left": [(s / 2, -s), (-s / 2, 0), (s / 2, s)],
           "down": [(-s, -s / 2), (0, s / 2), (s, -s / 2)],
           "up": [(-s, s / 2), (0, -s / 2), (s, s / 2)]}[direction]
    ctx.move_to(cx + pts[0][0], cy + pts[0][1])
    for x, y in pts[1:]:
        ctx.line_to(cx + x, cy + y)
    stroke(ctx, colour, width)


# ---- title-bar buttons -------------------------------------------------------------------------------------
# Glyphs live in a 10 x 10 box; (x, y) is its top-left pixel corner. Lines sit on pixel centres.

def glyph(ctx, kind, x, y, colour, width):
    ctx.save()
    if kind == "close":
        ctx.move_to(x + 0.5, y + 0.5); ctx.line_to(x + 9.5, y + 9.5)
        ctx.move_to(x + 9.5, y + 0.5); ctx.line_to(x + 0.5, y + 9.5)
        ctx.set_line_cap(cairo.LINE_CAP_SQUARE if width < 1.3 else cairo.LINE_CAP_ROUND)
        stroke(ctx, colour, width * 1.15)
    elif kind == "maximise":
        ctx.rectangle(x + 0.5, y + 0.5, 9, 9)
        ctx.set_line_join(cairo.LINE_JOIN_MITER)
        stroke(ctx, colour, width)
    elif kind == "restore":
        ctx.set_line_join(cairo.LINE_JOIN_MITER)
        ctx.rectangle(x + 0.5, y + 2.5, 7, 7)
        stroke(ctx, colour, width)
        ctx.move_to(x + 2.5, y + 2.5); ctx.line_to(x + 2.5, y + 0.5); ctx.line_to(x + 9.5, y + 0.5)
        ctx.line_to(x + 9.5, y + 7.5); ctx.line_to(x + 7.5, y + 7.5)
        stroke(ctx, colour, width)
    elif kind == "minimise":
        ctx.move_to(x + 0.5, y + 5.5); ctx.line_to(x + 9.5, y + 5.5)
        ctx.set_line_cap(cairo.LINE_CAP_SQUARE if width < 1.3 else cairo.LINE_CAP_ROUND)
        stroke(ctx, colour, width)
    elif kind == "menu":
        for dy in (1.5, 5.5, 9.5):
            ctx.move_to(x + 0.5, y + dy); ctx.line_to(x + 9.5, y + dy)
        ctx.set_line_cap(cairo.LINE_CAP_SQUARE if width < 1.3 else cairo.LINE_CAP_ROUND)
        stroke(ctx, colour, width)
    elif kind == "help":
        ctx.arc(x + 5, y + 3.2, 2.7, math.pi * 1.05, math.pi * 2.25)
        ctx.curve_to(x + 6.2, y + 5.3, x + 5.0, y + 5.6, x + 5.0, y + 7.0)
        stroke(ctx, colour, width * 1.25)
        ctx.arc(x + 5.0, y + 9.4, 0.9 * max(width, 1.1), 0, 2 * math.pi)
        fill(ctx, colour)
    elif kind == "skin":
        # a T-shirt: the usual picture for "change the look"
        ctx.move_to(x + 3.5, y + 0.5)
        ctx.curve_to(x + 4.2, y + 2.0, x + 5.8, y + 2.0, x + 6.5, y + 0.5)
        ctx.line_to(x + 10.0, y + 2.5)
        ctx.line_to(x + 8.8, y + 4.8)
        ctx.line_to(x + 7.8, y + 4.2)
        ctx.line_to(x + 7.8, y + 9.8)
        ctx.line_to(x + 2.2, y + 9.8)
        ctx.line_to(x + 2.2, y + 4.2)
        ctx.line_to(x + 1.2, y + 4.8)
        ctx.line_to(x + 0.0, y + 2.5)
        ctx.close_path()
        stroke(ctx, colour, width)
    elif kind == "settings":
        # a six-toothed gear, filled, with a hole: reads better than an outline at this size
        cx, cy = x + 5, y + 5
        teeth = 6
        ctx.new_path()
        for i in range(teeth):
            a = i * 2 * math.pi / teeth
            for da, r in ((-0.30, 5.9), (0.30, 5.9), (0.62, 4.1), (1.05 - 0.02, 4.1)):
                ctx.line_to(cx + r * math.cos(a + da), cy + r * math.sin(a + da))
        ctx.close_path()
        ctx.new_sub_path()
        ctx.arc_negative(cx, cy, 2.0, 2 * math.pi, 0)
        ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
        fill(ctx, colour)
    ctx.restore()


def title_button_flat(kind, state, width=28, height=20):
    """Default skin: flat, flush with the window edge; hot and pressed tint the whole cell."""
    surface, ctx = canvas(width, height)
    is_close = kind == "close"
    glyph_colour = rgb(INK)
    if state == "hot":
        ctx.rectangle(0, 0, width, height)
        fill(ctx, rgb(RED) if is_close else rgb(ACCENT, 0.16))
        glyph_colour = rgb(WHITE) if is_close else rgb(ACCENT_DARK)
    elif state == "pressed":
        ctx.rectangle(0, 0, width, height)
        fill(ctx, rgb(RED_DARK) if is_close else rgb(ACCENT, 0.34))
        glyph_colour = rgb(WHITE) if is_close else rgb(0x025F99)
    glyph(ctx, kind, (width - 10) // 2, (height - 10) // 2, glyph_colour, 1.0)
    return png_bytes(surface)


def title_button_pill(kind, state, width=28, height=20):
    """Second skin: rounded pills a little off the edge; hot and pressed fill them with colour."""
    surface, ctx = canvas(width, height)
    is_close = kind == "close"
    rounded_rect(ctx, 1, 1, width - 2, height - 2, (height - 2) / 2)
    if state == "normal":
        fill(ctx, rgb(WHITE, 0.55))
        rounded_rect(ctx, 1.5, 1.5, width - 3, height - 3, (height - 3) / 2)
        stroke(ctx, rgb(BORDER, 0.7), 1)
        glyph_colour = rgb(INK)
    elif state == "hot":
        ctx.set_source(vertical_gradient(1, height - 1, rgb(RED if is_close else ACCENT_HOT),
                                         rgb(RED_DARK if is_close else ACCENT)))
        ctx.fill()
        glyph_colour = rgb(WHITE)
    else:
        fill(ctx, rgb(0xA8292E if is_close else ACCENT_DARK))
        glyph_colour = rgb(WHITE, 0.92)
    glyph(ctx, kind, (width - 10) // 2, (height - 10) // 2, glyph_colour, 1.35)
    return png_bytes(surface)


# ---- scroll bars -----------------------------------------------------------------------------------------
THICK = 16          # the list view's scroll bars are 16 pixels thick
THUMB_LENGTH = 40


def scroll_arrow(orientation, part, state):
    surface, ctx = canvas(THICK, THICK)
    direction = {("horizontal", "decrease"): "left", ("horizontal", "increase"): "right",
                 ("vertical", "decrease"): "up", ("vertical", "increase"): "down"}[(orientation, part)]
    colour = rgb(INK_SOFT)
    if state == "hot":
        rounded_rect(ctx, 1, 1, 14, 14, 4)
        fill(ctx, rgb(ACCENT_PALE))
        colour = rgb(ACCENT_DARK)
    elif state == "pressed":
        rounded_rect(ctx, 1, 1, 14, 14, 4)
        fill(ctx, rgb(ACCENT))
        colour = rgb(WHITE)
    chevron(ctx, 8, 8, 7, direction, colour, 1.6)
    return png_bytes(surface)


def scroll_thumb(orientation, state, slim):
    long_side, short_side = THUMB_LENGTH, THICK
    w, h = (long_side, short_side) if orientation == "horizontal" else (short_side, long_side)
    surface, ctx = canvas(w, h)
    bar = {"normal": 6, "hot": 8, "pressed": 8}[state] - (2 if slim else 0)
    colour = {"normal": rgb(0xB9C4D0), "hot": rgb(ACCENT_HOT), "pressed": rgb(ACCENT_DARK)}[state]
    if orientation == "horizontal":
        rounded_rect(ctx, 1, (h - bar) / 2, w - 2, bar, bar / 2)
    else:
        rounded_rect(ctx, (w - bar) / 2, 1, bar, h - 2, bar / 2)
    fill(ctx, colour)
    return png_bytes(surface)


# ---- check boxes and radio buttons -------------------------------------------------------------------------

def check_box(state, selected, size=16):
    surface, ctx = canvas(size, size)
    if selected:
        body = {"normal": ACCENT, "hot": ACCENT_HOT, "pressed": ACCENT_DARK}[state]
        rounded_rect(ctx, 1, 1, size - 2, size - 2, 3.5)
        fill(ctx, rgb(body))
        ctx.move_to(4.3, 8.3); ctx.line_to(6.9, 10.9); ctx.line_to(11.9, 5.3)
        stroke(ctx, rgb(WHITE), 1.8)
    else:
        fill_colour = {"normal": WHITE, "hot": 0xF2FAFF, "pressed": 0xD3EDFE}[state]
        edge = {"normal": BORDER, "hot": ACCENT, "pressed": ACCENT_DARK}[state]
        rounded_rect(ctx, 1.5, 1.5, size - 3, size - 3, 3)
        fill(ctx, rgb(fill_colour))
        rounded_rect(ctx, 1.5, 1.5, size - 3, size - 3, 3)
        stroke(ctx, rgb(edge), 1)
    return png_bytes(surface)


def radio_button(state, selected, size=16):
    surface, ctx = canvas(size, size)
    c = size / 2
    if selected:
        body = {"normal": ACCENT, "hot": ACCENT_HOT, "pressed": ACCENT_DARK}[state]
        ctx.arc(c, c, 7, 0, 2 * math.pi)
        fill(ctx, rgb(body))
        ctx.arc(c, c, 3, 0, 2 * math.pi)
        fill(ctx, rgb(WHITE))
    else:
        fill_colour = {"normal": WHITE, "hot": 0xF2FAFF, "pressed": 0xD3EDFE}[state]
        edge = {"normal": BORDER, "hot": ACCENT, "pressed": ACCENT_DARK}[state]
        ctx.arc(c, c, 6.5, 0, 2 * math.pi)
        fill(ctx, rgb(fill_colour))
        ctx.arc(c, c, 6.5, 0, 2 * math.pi)
        stroke(ctx, rgb(edge), 1)
        if state == "pressed":
            ctx.arc(c, c, 2.5, 0, 2 * math.pi)
            fill(ctx, rgb(ACCENT, 0.45))
    return png_bytes(surface)


# ---- the encoded pictures --------------------------------------------------------------------------------

def tab_end(side):
    """One rounded end of a tab: 10 x 26, pale body under an accent top line, border round the corner."""
    w, h = 10, 26
    surface, ctx = canvas(w, h)
    x0 = 0.5 if side == "left" else -10.5   # a 20-wide tab cut in half
    ctx.rectangle(0, 0, w, h)
    ctx.clip()
    rounded_rect(ctx, x0, 0.5, 20, h + 8, 6)
    ctx.set_source(vertical_gradient(0, h, rgb(WHITE), rgb(ACCENT_PALE)))
    ctx.fill_preserve()
    stroke(ctx, rgb(BORDER), 1)
    ctx.rectangle(0, 0, w, 2.5)
    ctx.clip()
    rounded_rect(ctx, x0 + 0.5, 1, 19, h + 8, 5.5)
    stroke(ctx, rgb(ACCENT), 2)
    return png_bytes(surface)


def message_icon(kind, size=40):
    """Prompt-box icons, drawn at the 40 x 40 the prompt box shows them."""
    surface, ctx = canvas(size, size)
    c = size / 2
    base, light = {"information": (ACCENT, 0x3FB8FF), "question": (INDIGO, 0x6A9BFF),
                   "error": (RED, 0xF2777B), "warning": (AMBER, 0xFFC35C)}[kind]
    if kind == "warning":
        ctx.move_to(c, 3.5)
        ctx.line_to(size - 2.5, size - 4.5)
        ctx.line_to(2.5, size - 4.5)
        ctx.close_path()
        ctx.set_line_width(5)
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        ctx.set_source(vertical_gradient(3, size - 4, rgb(light), rgb(base)))
        ctx.fill_preserve()
        ctx.stroke()
        rounded_rect(ctx, c - 1.75, 13, 3.5, 12, 1.75)
        fill(ctx, rgb(0x4A3000))
        ctx.arc(c, 30.2, 2.1, 0, 2 * math.pi)
        fill(ctx, rgb(0x4A3000))
        return png_bytes(surface)
    # soft shadow ring, body with a gentle top light, white symbol
    ctx.arc(c, c + 0.8, 18.5, 0, 2 * math.pi)
    fill(ctx, rgb(0x000000, 0.10))
    ctx.arc(c, c, 18, 0, 2 * math.pi)
    ctx.set_source(vertical_gradient(2, size - 2, rgb(light), rgb(base)))
    ctx.fill()
    ctx.arc(c, c, 17.5, 0, 2 * math.pi)
    stroke(ctx, rgb(WHITE, 0.35), 1)
    white = rgb(WHITE)
    if kind == "information":
        ctx.arc(c, 11.8, 2.4, 0, 2 * math.pi)
        fill(ctx, white)
        rounded_rect(ctx, c - 2, 16.5, 4, 13.5, 2)
        fill(ctx, white)
    elif kind == "error":
        ctx.move_to(c - 6.5, c - 6.5); ctx.line_to(c + 6.5, c + 6.5)
        ctx.move_to(c + 6.5, c - 6.5); ctx.line_to(c - 6.5, c + 6.5)
        stroke(ctx, white, 3.6)
    else:  # question
        ctx.move_to(c - 5.2, 15.2)
        ctx.curve_to(c - 5.2, 8.4, c + 5.6, 8.4, c + 5.6, 15.0)
        ctx.curve_to(c + 5.6, 19.4, c, 19.6, c, 24.0)
        stroke(ctx, white, 3.4)
        ctx.arc(c, 29.6, 2.2, 0, 2 * math.pi)
        fill(ctx, white)
    return png_bytes(surface)


def link_picture():
    surface, ctx = canvas(16, 16)
    ctx.save()
    ctx.translate(8, 8)
    ctx.rotate(-math.pi / 4)
    for dx in (-3.2, 3.2):
        rounded_rect(ctx, dx - 4.2, -2.5, 8.4, 5, 2.5)
        stroke(ctx, rgb(ACCENT), 1.6)
    ctx.restore()
    return png_bytes(surface)


def progress_light():
    """The moving light of the progress bar: drawn scaled to 90 x 24 over the bar."""
    w, h = 90, 24
    surface, ctx = canvas(w, h)
    g = cairo.LinearGradient(0, 0, w, 0)
    g.add_color_stop_rgba(0.0, 1, 1, 1, 0.0)
    g.add_color_stop_rgba(0.5, 1, 1, 1, 0.55)
    g.add_color_stop_rgba(1.0, 1, 1, 1, 0.0)
    ctx.rectangle(0, 0, w, h)
    ctx.set_source(g)
    mask = cairo.LinearGradient(0, 0, 0, h)
    mask.add_color_stop_rgba(0.0, 0, 0, 0, 0.35)
    mask.add_color_stop_rgba(0.45, 0, 0, 0, 1.0)
    mask.add_color_stop_rgba(1.0, 0, 0, 0, 0.55)
    ctx.mask(mask)
    return png_bytes(surface)


def stepper(double):
    surface, ctx = canvas(16, 16)
    ctx.arc(8, 8, 7.5, 0, 2 * math.pi)
    fill(ctx, rgb(ACCENT_PALE))
    if double:
        chevron(ctx, 6.2, 8, 6, "right", rgb(ACCENT_DARK), 1.5)
        chevron(ctx, 10.2, 8, 6, "right", rgb(ACCENT_DARK), 1.5)
    else:
        chevron(ctx, 8.5, 8, 6, "right", rgb(ACCENT_DARK), 1.5)
    return png_bytes(surface)


def slider_track():
    w, h = 100, 6
    surface, ctx = canvas(w, h)
    rounded_rect(ctx, 0, 0, w, h, 3)
    fill(ctx, rgb(TRACK))
    rounded_rect(ctx, 0.5, 0.5, w - 1, h - 1, 2.5)
    stroke(ctx, rgb(0x000000, 0.08), 1)
    return png_bytes(surface)


def expander(plus):
    surface, ctx = canvas(11, 11)
    rounded_rect(ctx, 0.5, 0.5, 10, 10, 2)
    fill(ctx, rgb(WHITE))
    rounded_rect(ctx, 0.5, 0.5, 10, 10, 2)
    stroke(ctx, rgb(BORDER), 1)
    ctx.set_line_cap(cairo.LINE_CAP_BUTT)
    ctx.move_to(3, 5.5); ctx.line_to(8, 5.5)
    if plus:
        ctx.move_to(5.5, 3); ctx.line_to(5.5, 8)
    stroke(ctx, rgb(INK), 1)
    return png_bytes(surface)


def submenu_arrow():
    surface, ctx = canvas(24, 24)
    chevron(ctx, 12.5, 12, 8, "right", rgb(INK_SOFT), 1.6)
    return png_bytes(surface)


def push_button(state, w=72, h=28):
    surface, ctx = canvas(w, h)
    top, bottom, edge = {"normal": (WHITE, 0xEEF3F8, 0xB9C5D1),
                         "hot": (0xF4FBFF, 0xDDF1FE, ACCENT),
                         "pressed": (0xD0ECFE, 0xE2F3FE, ACCENT_DARK)}[state]
    rounded_rect(ctx, 0.5, 0.5, w - 1, h - 1, 4)
    ctx.set_source(vertical_gradient(0, h, rgb(top), rgb(bottom)))
    ctx.fill_preserve()
    stroke(ctx, rgb(edge), 1)
    if state != "pressed":
        ctx.move_to(4, 1.5); ctx.line_to(w - 4, 1.5)
        stroke(ctx, rgb(WHITE, 0.9), 1)
    return png_bytes(surface)


# ---- skin containers ---------------------------------------------------------------------------------------
KINDS = [("关闭", "close"), ("最大化", "maximise"), ("还原", "restore"), ("最小化", "minimise"),
         ("菜单", "menu"), ("帮助", "help"), ("皮肤", "skin")]
STATES = [("正常", "normal"), ("点燃", "hot"), ("按下", "pressed")]
ORIENTATIONS = [("横向", "horizontal"), ("纵向", "vertical")]
PARTS = [("减少按钮", "decrease"), ("滚动条体", "thumb"), ("增加按钮", "increase")]
SELECTIONS = [("正常", False), ("选中", True)]


def skin_entries(second):
    """(name, PNG bytes) in container order."""
    entries = []
    button = title_button_pill if second else title_button_flat
    for word, kind in KINDS:
        if second and kind == "help":
            continue
        for state_word, state in STATES:
            width = 39 if (kind == "close" and not second) else 28
            entries.append((f"{word}_{state_word}", button(kind, state, width)))
    for state_word, state in STATES:
        entries.append((f"设置_{state_word}", button("settings", state)))
    if second:
        for i, state in enumerate(("normal", "hot", "pressed"), 1):
            entries.append((f"按钮_{i}", push_button(state)))
    for o_word, orientation in ORIENTATIONS:
        for p_word, part in PARTS:
            for s_word, state in STATES:
                data = (scroll_thumb(orientation, state, second) if part == "thumb"
                        else scroll_arrow(orientation, part, state))
                entries.append((f"滚动条_{o_word}_{p_word}_{s_word}", data))
    for s_word, state in STATES:
        for sel_word, selected in SELECTIONS:
            entries.append((f"选择框_{s_word}_{sel_word}", check_box(state, selected)))
    for s_word, state in STATES:
        for sel_word, selected in SELECTIONS:
            entries.append((f"单选框_{s_word}_{sel_word}", radio_button(state, selected)))
    entries.append(("选择夹左", tab_end("left")))
    entries.append(("选择夹右", tab_end("right")))
    for word, kind in (("信息", "information"), ("询问", "question"), ("错误", "error"), ("警告", "warning")):
        entries.append((f"QeUI_{word}图标", message_icon(kind)))
    entries.append(("连接图片", link_picture()))
    entries.append(("进度图片", progress_light()))
    entries.append(("Year_加", stepper(True)))
    entries.append(("Month_加", stepper(False)))
    entries.append(("滑块条_背", slider_track()))
    if not second:
        entries.append(("加号图", expander(True)))
        entries.append(("减号图", expander(False)))
    entries.append(("子菜单", submenu_arrow()))
    return entries


def container(entries, comment=b""):
    out = bytearray(b"QeSkinDataBase V2")
    out += struct.pack("<ii", len(entries), len(comment)) + comment
    for name, data in entries:
        raw = name.encode("gbk")
        out += struct.pack("<i", len(raw) + 1 + 12 + len(data)) + raw + b"\0"
        out += struct.pack("<iii", 0, 0, len(data)) + data
    return bytes(out)


# ---- application pictures ----------------------------------------------------------------------------------

def cloud_path(ctx, x, y, w, h):
    """A cloud whose bounding box is (x, y, w, h): flat base, three bumps."""
    base = y + h
    r1, r2, r3 = h * 0.42, h * 0.62, h * 0.36
    ctx.new_path()
    ctx.move_to(x + r1, base)
    ctx.arc(x + r1, base - r1, r1, math.pi / 2, 3 * math.pi / 2 - 0.2)
    ctx.arc(x + w * 0.47, base - r2 * 0.95 - (h - r2 * 1.95) / 2, r2, math.pi * 1.08, math.pi * 1.95)
    ctx.arc(x + w - r3, base - r3, r3, -math.pi * 0.62, math.pi / 2)
    ctx.close_path()


def background():
    """A tinted header band (title, inputs) over a near-white body (list, progress), parted by a soft wave."""
    w, h = 500, 334
    surface, ctx = canvas(w, h)
    ctx.rectangle(0, 0, w, h)
    g = cairo.LinearGradient(0, 0, 0, 110)
    g.add_color_stop_rgb(0.0, *rgb(0xC9E8FF)[:3])
    g.add_color_stop_rgb(1.0, *rgb(0xE8F5FF)[:3])
    ctx.set_source(g)
    ctx.fill()
    # soft light from the top right, and a diagonal sheen across the band
    for cx, cy, r, a in ((470, -30, 170, 0.16), (150, -60, 140, 0.10)):
        rg = cairo.RadialGradient(cx, cy, r * 0.1, cx, cy, r)
        rg.add_color_stop_rgba(0, *rgb(WHITE, a * 3))
        rg.add_color_stop_rgba(1, *rgb(WHITE, 0))
        ctx.arc(cx, cy, r, 0, 2 * math.pi)
        ctx.set_source(rg)
        ctx.fill()
    ctx.move_to(250, 0); ctx.line_to(330, 0); ctx.line_to(230, 110); ctx.line_to(150, 110); ctx.close_path()
    fill(ctx, rgb(WHITE, 0.10))

    def wave(y0, amp):
        ctx.move_to(0, y0)
        ctx.curve_to(150, y0 - amp, 330, y0 + amp * 1.6, w, y0 - amp * 0.6)

    # the body below the wave
    for y0, amp, colour, alpha in ((100, 10, ACCENT_PALE, 0.9), (106, 8, 0xF8FBFE, 1.0)):
        wave(y0, amp)
        ctx.line_to(w, h); ctx.line_to(0, h); ctx.close_path()
        fill(ctx, rgb(colour, alpha))
    wave(106, 8)
    stroke(ctx, rgb(ACCENT, 0.22), 1)
    g = cairo.LinearGradient(0, 110, 0, h)
    g.add_color_stop_rgba(0, *rgb(0xF8FBFE, 0))
    g.add_color_stop_rgba(1, *rgb(0xEEF5FB, 1))
    ctx.rectangle(0, 110, w, h - 110)
    ctx.set_source(g)
    ctx.fill()
    # faint accent glows in the body corners
    for cx, cy, r, a in ((-20, 340, 140, 0.08), (520, 330, 120, 0.06)):
        rg = cairo.RadialGradient(cx, cy, r * 0.1, cx, cy, r)
        rg.add_color_stop_rgba(0, *rgb(ACCENT, a))
        rg.add_color_stop_rgba(1, *rgb(ACCENT, 0))
        ctx.arc(cx, cy, r, 0, 2 * math.pi)
        ctx.set_source(rg)
        ctx.fill()
    # a thin accent line along the top edge
    ctx.rectangle(0, 0, w, 2)
    g2 = cairo.LinearGradient(0, 0, w, 0)
    g2.add_color_stop_rgba(0, *rgb(ACCENT, 0.0))
    g2.add_color_stop_rgba(0.5, *rgb(ACCENT, 0.9))
    g2.add_color_stop_rgba(1, *rgb(ACCENT, 0.0))
    ctx.set_source(g2)
    ctx.fill()
    img = to_image(surface).convert("RGB")
    out = io.BytesIO()
    img.save(out, format="JPEG", quality=92, subsampling=0, optimize=True)
    return out.getvalue()


def app_icon():
    w, h = 72, 68
    surface, ctx = canvas(w, h)
    # cloud body with depth
    cloud_path(ctx, 3, 8, 66, 44)
    ctx.set_source(vertical_gradient(8, 52, rgb(0x39B9FF), rgb(0x0289DA)))
    ctx.fill_preserve()
    stroke(ctx, rgb(0x0275BC, 0.6), 1)
    cloud_path(ctx, 6, 11, 60, 38)
    ctx.set_source(vertical_gradient(11, 40, rgb(WHITE, 0.28), rgb(WHITE, 0.0)))
    ctx.fill()
    # the download arrow, white, leaving the cloud downwards
    ctx.move_to(36, 22); ctx.line_to(36, 50)
    stroke(ctx, rgb(WHITE), 6)
    ctx.move_to(24, 40); ctx.line_to(36, 53); ctx.line_to(48, 40)
    stroke(ctx, rgb(WHITE), 6)
    # landing bar
    rounded_rect(ctx, 18, 59, 36, 5, 2.5)
    fill(ctx, rgb(ACCENT_DARK))
    return png_bytes(surface)


def banner_clouds():
    w, h = 190, 50
    surface, ctx = canvas(w, h)
    for x, y, cw, ch, alpha in ((6, 14, 62, 30, 0.26), (84, 4, 44, 21, 0.18), (136, 22, 50, 24, 0.22)):
        cloud_path(ctx, x, y, cw, ch)
        ctx.set_source(vertical_gradient(y, y + ch, rgb(WHITE, 0.95), rgb(0xCFEBFF, 0.9)))
        ctx.fill_preserve()
        stroke(ctx, rgb(ACCENT, alpha), 1)
    return png_bytes(surface)


def banner_plane():
    w, h = 80, 28
    surface, ctx = canvas(w, h)
    # dashed trail, fading to the left
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    for i, x in enumerate(range(4, 46, 7)):
        ctx.move_to(x, 18.5 - i * 0.6)
        ctx.line_to(x + 3, 18.5 - i * 0.6 - 0.4)
        stroke(ctx, rgb(ACCENT, 0.10 + i * 0.08), 1.6)
    # a paper plane heading right
    ctx.move_to(50, 13)
    ctx.line_to(77, 4)
    ctx.line_to(62, 23)
    ctx.close_path()
    ctx.set_source(vertical_gradient(4, 23, rgb(0x3FB8FF), rgb(ACCENT)))
    ctx.fill()
    ctx.move_to(62, 23); ctx.line_to(61, 16); ctx.line_to(77, 4); ctx.close_path()
    fill(ctx, rgb(ACCENT_DARK))
    ctx.move_to(50, 13); ctx.line_to(61, 16); ctx.line_to(77, 4)
    ctx.close_path()
    fill(ctx, rgb(WHITE, 0.35))
    return png_bytes(surface)


def flip_face(front):
    w, h = 70, 29
    surface, ctx = canvas(w, h)
    rounded_rect(ctx, 1, 3, w - 2, h - 6, (h - 6) / 2)
    if front:
        ctx.set_source(vertical_gradient(3, h - 3, rgb(0x3FB8FF), rgb(ACCENT_DARK)))
        ctx.fill()
        rounded_rect(ctx, 1.5, 3.5, w - 3, h - 7, (h - 7) / 2)
        stroke(ctx, rgb(WHITE, 0.35), 1)
        set_colour(ctx, rgb(WHITE))
        font(ctx, "DejaVu Sans", 13, bold=True)
        centred_text(ctx, "Quillet", w / 2, h / 2)
    else:
        fill(ctx, rgb(WHITE))
        rounded_rect(ctx, 1.5, 3.5, w - 3, h - 7, (h - 7) / 2)
        stroke(ctx, rgb(ACCENT), 1)
        set_colour(ctx, rgb(ACCENT_DARK))
        font(ctx, "WenQuanYi Micro Hei", 12, bold=False)
        centred_text(ctx, "分享下载", w / 2, h / 2)
    return png_bytes(surface)


def menu_icon(kind):
    sizes = {"download": (17, 17), "pause": (17, 14), "continue": (17, 14), "cancel": (17, 17),
             "new": (17, 22), "restart": (17, 17)}
    w, h = sizes[kind]
    surface, ctx = canvas(w, h)
    blue = rgb(ACCENT)
    if kind == "download":
        ctx.move_to(8.5, 1.5); ctx.line_to(8.5, 11)
        ctx.move_to(4.5, 7.5); ctx.line_to(8.5, 11.5); ctx.line_to(12.5, 7.5)
        stroke(ctx, blue, 1.8)
        ctx.move_to(2, 12.5); ctx.line_to(2, 15); ctx.line_to(15, 15); ctx.line_to(15, 12.5)
        stroke(ctx, rgb(INK), 1.4)
    elif kind == "pause":
        for x in (4.5, 10.5):
            rounded_rect(ctx, x, 2, 3, 10, 1.2)
        fill(ctx, rgb(INK))
    elif kind == "continue":
        ctx.move_to(5, 1.5); ctx.line_to(14, 7); ctx.line_to(5, 12.5); ctx.close_path()
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        set_colour(ctx, blue)
        ctx.set_line_width(1.5)
        ctx.fill_preserve()
        ctx.stroke()
    elif kind == "cancel":
        ctx.arc(8.5, 8.5, 7, 0, 2 * math.pi)
        fill(ctx, rgb(RED))
        ctx.move_to(5.8, 5.8); ctx.line_to(11.2, 11.2)
        ctx.move_to(11.2, 5.8); ctx.line_to(5.8, 11.2)
        stroke(ctx, rgb(WHITE), 1.7)
    elif kind == "new":
        ctx.move_to(2.5, 2.5); ctx.line_to(10, 2.5); ctx.line_to(14.5, 7); ctx.line_to(14.5, 19.5)
        ctx.line_to(2.5, 19.5); ctx.close_path()
        ctx.set_line_join(cairo.LINE_JOIN_MITER)
        set_colour(ctx, rgb(WHITE))
        ctx.fill_preserve()
        stroke(ctx, rgb(INK), 1)
        ctx.move_to(9.5, 2.5); ctx.line_to(9.5, 7.5); ctx.line_to(14.5, 7.5)
        stroke(ctx, rgb(INK), 1)
        ctx.set_line_cap(cairo.LINE_CAP_BUTT)
        ctx.move_to(8.5, 10); ctx.line_to(8.5, 17)
        ctx.move_to(5, 13.5); ctx.line_to(12, 13.5)
        stroke(ctx, blue, 2)
    elif kind == "restart":
        cx, cy, r = 8.5, 9.0, 5.6
        a0, a1 = math.radians(-75), math.radians(210)
        ctx.arc(cx, cy, r, a0, a1)
        stroke(ctx, blue, 1.8)
        # arrowhead at the end of the sweep, along the direction of travel
        px, py = cx + r * math.cos(a1), cy + r * math.sin(a1)
        tx, ty = -math.sin(a1), math.cos(a1)
        nx, ny = math.cos(a1), math.sin(a1)
        ctx.move_to(px + tx * 3.2, py + ty * 3.2)
        ctx.line_to(px + nx * 3.0 - tx * 0.6, py + ny * 3.0 - ty * 0.6)
        ctx.line_to(px - nx * 3.0 - tx * 0.6, py - ny * 3.0 - ty * 0.6)
        ctx.close_path()
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        set_colour(ctx, blue)
        ctx.set_line_width(0.8)
        ctx.fill_preserve()
        ctx.stroke()
    return png_bytes(surface)


def application_pictures():
    files = {
        "background.jpg": background(),
        "icon.png": app_icon(),
        "banner-clouds.png": banner_clouds(),
        "banner-plane.png": banner_plane(),
        "flip-front.png": flip_face(True),
        "flip-back.png": flip_face(False),
    }
    for kind in ("download", "pause", "continue", "cancel", "new", "restart"):
        files[f"menu-{kind}.png"] = menu_icon(kind)
    return files


# ---- review sheet (not committed) -------------------------------------------------------------------------

def mockup(default_entries, pictures):
    """The main window as the program lays it out, roughly, to judge whether the pictures belong together."""
    skin = {name: Image.open(io.BytesIO(data)).convert("RGBA") for name, data in default_entries}
    pic = {name: Image.open(io.BytesIO(data)).convert("RGBA") for name, data in pictures.items()}
    win = Image.new("RGBA", (500, 350), (250, 252, 254, 255))
    win.alpha_composite(pic["background.jpg"], (0, 0))
    win.alpha_composite(pic["banner-clouds.png"], (160, 40))
    win.alpha_composite(pic["banner-plane.png"], (250, 220))
    d = ImageDraw.Draw(win)
    f = ImageFont.truetype("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 12)
    f13 = ImageFont.truetype("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 13)
    d.text((8, 6), "Quillet", fill=(0, 0, 0, 255), font=f13)
    win.alpha_composite(pic["flip-front.png"], (300, 4))
    x = 500
    for name in ("关闭_正常", "最小化_点燃", "皮肤_正常"):
        img = skin[name]
        x -= img.width
        win.alpha_composite(img, (x - 1, 0))
    d.text((30, 54), "地址：", fill=(0, 0, 0, 255), font=f)
    d.rectangle([86, 50, 386, 74], fill=(255, 255, 255, 200), outline=(180, 190, 200, 255))
    d.rounded_rectangle([400, 47, 460, 77], 4, fill=(240, 246, 252, 255), outline=(4, 161, 251, 255))
    d.text((418, 54), "解析", fill=(0, 0, 0, 255), font=f)
    d.text((30, 84), "提取码：", fill=(0, 0, 0, 255), font=f)
    d.rectangle([97, 80, 177, 104], fill=(255, 255, 255, 200), outline=(180, 190, 200, 255))
    d.text((232, 84), "[ 初始化完毕 ]", fill=(0, 0, 0, 255), font=f)
    overlay = Image.new("RGBA", win.size, (0, 0, 0, 0))
    od = ImageDraw.Draw(overlay)
    od.rectangle([30, 108, 480, 308], fill=(255, 255, 255, 100), outline=(200, 210, 220, 255))
    od.rectangle([30, 108, 480, 132], fill=(240, 246, 252, 200))
    win.alpha_composite(overlay)
    for i, t in enumerate(("文件名", "文件大小", "下载地址")):
        d.text(((34, 134, 214)[i], 113), t, fill=(0, 0, 0, 255), font=f)
    win.alpha_composite(skin["滚动条_纵向_滚动条体_正常"], (464, 140))
    d.rounded_rectangle([30, 317, 480, 341], 4, fill=(255, 255, 255, 255), outline=(200, 210, 220, 255))
    d.rounded_rectangle([31, 318, 200, 340], 4, fill=(255, 136, 0, 255))
    win.alpha_composite(skin["进度图片"], (120, 317))
    d.text((246, 321), "38%", fill=(0, 0, 0, 255), font=f)
    menu = Image.new("RGBA", (110, 150), (255, 255, 255, 255))
    md = ImageDraw.Draw(menu)
    md.rectangle([0, 0, 109, 149], outline=(200, 210, 220, 255))
    y = 4
    for icon, text in (("menu-download.png", "下载"), ("menu-pause.png", "暂停"), ("menu-continue.png", "继续"),
                       ("menu-cancel.png", "取消"), (None, None), ("menu-new.png", "新建"), (None, None),
                       ("menu-restart.png", "重启程序")):
        if icon is None:
            md.line([6, y + 3, 104, y + 3], fill=(220, 226, 232, 255)); y += 7; continue
        img = pic[icon]
        menu.alpha_composite(img, (8, y + (22 - img.height) // 2))
        md.text((34, y + 4), text, fill=(0, 0, 0, 255), font=f)
        y += 22
    win.alpha_composite(menu, (180, 138))
    win.alpha_composite(skin["QeUI_信息图标"], (60, 200))
    return win


def preview(path, skins, pictures, zoom=3):
    items = []
    for label, entries in skins:
        for name, data in entries:
            items.append((f"{label}:{name}", Image.open(io.BytesIO(data)).convert("RGBA")))
    for name, data in pictures.items():
        items.append((name, Image.open(io.BytesIO(data)).convert("RGBA")))
    label_font = ImageFont.truetype("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 11)
    cell_w = 150
    cols = 8
    rows = []
    row, row_h = [], 0
    for label, img in items:
        z = zoom if img.width * zoom <= cell_w * 3 and img.width < 200 else 1
        span = max(1, math.ceil((img.width * z + 8) / cell_w))
        if sum(s for _, _, s, _ in row) + span > cols:
            rows.append((row, row_h)); row, row_h = [], 0
        row.append((label, img, span, z))
        row_h = max(row_h, img.height * z + 22)
    rows.append((row, row_h))
    sheet = Image.new("RGBA", (cols * cell_w, sum(h for _, h in rows) + 10), (236, 240, 244, 255))
    draw = ImageDraw.Draw(sheet)
    y = 5
    for row, rh in rows:
        x = 0
        for label, img, span, z in row:
            big = img.resize((img.width * z, img.height * z), Image.NEAREST)
            # checkerboard behind transparent pictures
            for cy in range(0, big.height, 8):
                for cx in range(0, big.width, 8):
                    if (cx // 8 + cy // 8) % 2:
                        draw.rectangle([x + 4 + cx, y + cy, x + 4 + min(cx + 7, big.width - 1),
                                        y + min(cy + 7, big.height - 1)], fill=(250, 250, 250, 255))
                    else:
                        draw.rectangle([x + 4 + cx, y + cy, x + 4 + min(cx + 7, big.width - 1),
                                        y + min(cy + 7, big.height - 1)], fill=(222, 226, 232, 255))
            sheet.alpha_composite(big, (x + 4, y))
            draw.text((x + 4, y + big.height + 3), label, fill=(40, 50, 60, 255), font=label_font)
            x += span * cell_w
        y += rh
    sheet.save(path)
    mock = mockup(skins[0][1], pictures)
    mock.save(os.path.splitext(path)[0] + "-window.png")
    mock.resize((1000, 700), Image.NEAREST).save(os.path.splitext(path)[0] + "-window2x.png")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(ROOT, "resources"))
    parser.add_argument("--preview")
    args = parser.parse_args()

    default_entries = skin_entries(second=False)
    second_entries = skin_entries(second=True)
    assert len(default_entries) == 68, len(default_entries)
    assert len(second_entries) == 66, len(second_entries)
    pictures = application_pictures()

    os.makedirs(args.out, exist_ok=True)
    outputs = dict(pictures)
    outputs["default.skin"] = container(default_entries)
    outputs["second.skin"] = container(second_entries)
    for name, data in sorted(outputs.items()):
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(data)
        print(f"{name:20} {len(data):7} bytes")
    if args.preview:
        preview(args.preview, [("default", default_entries), ("second", second_entries)], pictures)


if __name__ == "__main__":
    sys.exit(main())
