"""Buttons, check box and small icons: drawn on transparent ground, each in a normal and a
hover look (hover is lit: brighter plate, glowing glyph)."""

import math

from canvas import SS, Canvas, blur, box, inner_edge, multiply, scale, shift, subtract, union
from palette import (GOLD_0, GOLD_1, GOLD_2, GOLD_3, GOLD_4, NAVY_0, NAVY_1, NAVY_2, NAVY_3,
                     RED_0, RED_1, RED_2, TEAL_0, TEAL_1, TEAL_2, TEAL_3, WHITE, rgba)

GOLD_FILL = [(0.0, GOLD_4), (0.45, GOLD_2), (1.0, GOLD_1)]
TEAL_FILL = [(0.0, TEAL_3), (0.5, TEAL_2), (1.0, TEAL_1)]


def _plate(c, mask, look, y0, y1):
    """A round button body: 'calm' is dark glass with a dull gold rim, 'lit' teal, 'alarm' red."""
    if look == "calm":
        fill = [(0.0, rgba(NAVY_3, 0.85)), (1.0, rgba(NAVY_1, 0.85))]
        rim = [(0.0, rgba(GOLD_2, 0.75)), (1.0, rgba(GOLD_0, 0.75))]
    elif look == "lit":
        fill = [(0.0, (70, 196, 200)), (0.55, TEAL_1), (1.0, TEAL_0)]
        rim = [(0.0, GOLD_4), (1.0, GOLD_2)]
    else:
        fill = [(0.0, RED_2), (0.55, RED_1), (1.0, RED_0)]
        rim = [(0.0, GOLD_4), (1.0, GOLD_2)]
    c.paint(c.vgrad(fill, y0, y1), mask)
    if look != "calm":
        c.paint((255, 255, 255), inner_edge(mask, 1.2), 0.25)
    # upper half sheen, as on a polished stone
    sheen = multiply(mask, c.rounded(0, y0, c.width, y0 + (y1 - y0) * 0.5, 0))
    c.paint(c.vgrad([(0.0, (255, 255, 255, 70)), (1.0, (255, 255, 255, 0))], y0, y0 + (y1 - y0) * 0.5), sheen,
            1.0 if look != "calm" else 0.45)
    return rim


def _ring(c, cx, cy, r, width):
    m, d = c.shape()
    d.ellipse(((cx - r) * SS, (cy - r) * SS, (cx + r) * SS, (cy + r) * SS), outline=255, width=int(round(width * SS)))
    return m


def _glyph(c, mask, look):
    """Glyph on a button: gold on the calm plate, white with a glow when lit."""
    if look == "calm":
        c.paint((0, 0, 0), blur(shift(mask, 0, 0.8), 0.4), 0.8)
        c.paint(c.vgrad([(0.0, GOLD_4), (1.0, GOLD_2)]), mask)
    else:
        c.glow(mask, 1.2, TEAL_3 if look == "lit" else GOLD_3, 0.9)
        c.paint((0, 0, 0), blur(shift(mask, 0, 0.7), 0.4), 0.55)
        c.paint(WHITE, mask)


def round_button(size, cx, cy, r, glyph, look):
    """A round button of radius r at (cx, cy) on a transparent square; glyph draws a mask."""
    c = Canvas(size, size)
    body = c.ellipse(cx, cy, r)
    c.shadow(body, 0.8, 0, 0.6, opacity=0.55)
    if look != "calm":
        c.glow(body, 1.2, TEAL_2 if look == "lit" else RED_2, 0.8)
    rim = _plate(c, body, look, cy - r, cy + r)
    c.paint(c.vgrad(rim, cy - r, cy + r), _ring(c, cx, cy, r, 1.1))
    _glyph(c, glyph(c, cx, cy, r), look)
    return c.result()


def cross(c, cx, cy, r):
    a = r * 0.38
    return union(c.polyline([(cx - a, cy - a), (cx + a, cy + a)], 1.9),
                 c.polyline([(cx + a, cy - a), (cx - a, cy + a)], 1.9))


def bar(c, cx, cy, r):
    a = r * 0.42
    return c.rounded(cx - a, cy + 1, cx + a, cy + 3, 0.6)


# Title-bar buttons of the game window: 18 x 18, square plates.

def _title_button(glyph, look):
    c = Canvas(18, 18)
    body = c.rounded(1, 1, 17, 17, 3.5)
    if look == "calm":
        c.paint(c.vgrad([(0.0, rgba(NAVY_3, 0.55)), (1.0, rgba(NAVY_0, 0.55))], 1, 17), body)
        rim = [(0.0, rgba(GOLD_2, 0.45)), (1.0, rgba(GOLD_0, 0.45))]
    else:
        c.glow(body, 0.9, TEAL_2 if look == "lit" else RED_2, 0.9)
        rim = _plate(c, body, look, 1, 17)
    m, d = c.shape()
    d.rounded_rectangle(box(1, 1, 17, 17), radius=3.5 * SS, outline=255, width=SS)
    c.paint(c.vgrad(rim, 1, 17), m)
    _glyph(c, glyph(c), look)
    return c.result()


def _g_tray(c):
    arrow = union(c.polyline([(9, 3.5), (9, 8)], 2.0), c.polygon([(5.6, 7.2), (12.4, 7.2), (9, 10.8)]))
    tray = c.polyline([(4.5, 10), (4.5, 13.5), (13.5, 13.5), (13.5, 10)], 1.6)
    return union(arrow, tray)


def _g_min(c):
    return c.rounded(5, 11, 13, 13, 0.5)


def _g_max(c):
    outer = c.rounded(4.5, 4.5, 13.5, 13.5, 1.0)
    return subtract(outer, c.rounded(6.0, 7.0, 12.0, 12.0, 0.3))


def _g_restore(c):
    back = subtract(c.rounded(7, 3.5, 14.5, 11, 0.8), c.rounded(8.5, 5.5, 13, 9.5, 0.2))
    front_box = c.rounded(3.5, 7, 11, 14.5, 0.8)
    back = subtract(back, c.rounded(2.5, 6, 12, 15.5, 0.8))
    front = subtract(front_box, c.rounded(5, 9, 9.5, 13, 0.2))
    return union(back, front)


def _g_exit(c):
    return union(c.polyline([(5.2, 5.2), (12.8, 12.8)], 2.0), c.polyline([(12.8, 5.2), (5.2, 12.8)], 2.0))


def title_buttons():
    """Window buttons of the caption strip: {id: image}."""
    out = {}
    for normal, hover, glyph, hot in ((116, 185, _g_tray, "lit"), (161, 160, _g_min, "lit"),
                                      (159, 158, _g_max, "lit"), (163, 162, _g_restore, "lit"),
                                      (169, 168, _g_exit, "alarm")):
        out[normal] = _title_button(glyph, "calm")
        out[hover] = _title_button(glyph, hot)
    return out


# Quick-link icons: 16 x 16 emblems for the caption strip, read beside white captions.

def _icon(draw_parts):
    c = Canvas(16, 16)
    parts = draw_parts(c)
    everything = c.mask()
    for mask, _ in parts:
        everything = union(everything, mask)
    c.paint(NAVY_0, scale(blur(everything, 0.7), 3.0), 0.85)
    for mask, fill in parts:
        if fill is None:
            continue
        c.paint(c.vgrad(fill), mask)
        c.paint((255, 255, 255), subtract(mask, shift(mask, 0, 0.8)), 0.35)
    return c, parts


def _i_forum(c):
    back = union(c.rounded(5.5, 1, 15.5, 9.5, 3), c.polygon([(10.5, 9), (14, 9), (14.2, 12.2)]))
    front = union(c.rounded(0.5, 4.5, 11.5, 13, 3), c.polygon([(2.5, 12), (6.5, 12), (2, 15.5)]))
    back = subtract(back, scale(blur(front, 0.5), 3.0))
    dots = c.mask()
    for x in (3.6, 6, 8.4):
        dots = union(dots, c.ellipse(x, 8.8, 0.95))
    return [(back, TEAL_FILL), (subtract(front, dots), GOLD_FILL)]


def _i_key(c):
    ring = subtract(c.ellipse(4.6, 8, 3.9), c.ellipse(4.6, 8, 1.5))
    shaft = c.rounded(7.5, 6.9, 15.4, 9.3, 0.6)
    teeth = union(c.rounded(10.6, 8.5, 12.2, 11.8, 0.3), c.rounded(13.4, 8.5, 15.4, 12.6, 0.3))
    return [(union(union(ring, shaft), teeth), GOLD_FILL)]


def _i_coin(c):
    disc = c.ellipse(8, 8, 7.3)
    hole = c.rounded(6.1, 6.1, 9.9, 9.9, 0.3)
    groove = subtract(c.ellipse(8, 8, 5.7), c.ellipse(8, 8, 4.9))
    rim_hole = subtract(c.rounded(5.2, 5.2, 10.8, 10.8, 0.5), hole)
    coin = subtract(disc, hole)
    return [(coin, GOLD_FILL), (groove, [(0.0, GOLD_1), (1.0, GOLD_0)]),
            (rim_hole, [(0.0, GOLD_3), (1.0, GOLD_2)])]


def _i_refresh(c):
    cx, cy, r = 8, 8.3, 5.2
    m, d = c.shape()
    d.arc(((cx - r) * SS, (cy - r) * SS, (cx + r) * SS, (cy + r) * SS), 40, 300, fill=255, width=int(2.2 * SS))
    t = math.radians(300)
    px, py = cx + r * math.cos(t), cy + r * math.sin(t)
    tx, ty = -math.sin(t), math.cos(t)
    nx, ny = math.cos(t), math.sin(t)
    head = c.polygon([(px + tx * 3.4, py + ty * 3.4), (px + nx * 3.1 - tx * 0.6, py + ny * 3.1 - ty * 0.6),
                      (px - nx * 3.1 - tx * 0.6, py - ny * 3.1 - ty * 0.6)])
    return [(union(m, head), TEAL_FILL)]


def _i_headset(c):
    m, d = c.shape()
    r = 5.6
    d.arc(((8 - r) * SS, (8.6 - r) * SS, (8 + r) * SS, (8.6 + r) * SS), 180, 360, fill=255, width=2 * SS)
    band = m
    cups = union(c.rounded(1.2, 7.6, 5.2, 13.4, 1.6), c.rounded(10.8, 7.6, 14.8, 13.4, 1.6))
    boom = union(c.polyline([(12.8, 13), (12, 14.6), (9.4, 15.1)], 1.3), c.ellipse(8.4, 15.1, 1.3))
    return [(band, TEAL_FILL), (union(cups, boom), GOLD_FILL)]


def _i_house(c):
    roof = union(c.polyline([(1.4, 8.2), (8, 2), (14.6, 8.2)], 2.2), c.rounded(11, 2.2, 13, 5.6, 0.3))
    body = c.polygon([(3.3, 8), (8, 3.8), (12.7, 8), (12.7, 15), (3.3, 15)])
    door = c.rounded(6.6, 10.6, 9.4, 15, 0.6)
    return [(subtract(body, door), TEAL_FILL), (roof, GOLD_FILL)]


def quick_link_icons():
    out = {}
    for rid, parts in ((170, _i_forum), (171, _i_key), (172, _i_coin), (173, _i_refresh),
                       (174, _i_headset), (175, _i_house)):
        c, _ = _icon(parts)
        out[rid] = c.result()
    return out


# Close buttons and login-layer buttons.

def close_buttons():
    """Close button of the chat window and the boss-key dialog: 143 normal, 142 hover."""
    return {143: round_button(22, 11, 11, 9, cross, "calm"),
            142: round_button(22, 11, 11, 9, cross, "alarm")}


def login_buttons():
    """Minimise (148 normal, 147 hover) and close (145, 144) of the login layer.

    The layer places them 4 pixels apart vertically (minimise at y 71, close at y 67); the
    round bodies sit at the top of the minimise picture and the bottom of the close picture
    so that they line up on screen."""
    return {148: round_button(25, 12.5, 10.5, 10, bar, "calm"),
            147: round_button(25, 12.5, 10.5, 10, bar, "lit"),
            145: round_button(25, 12.5, 14.5, 10, cross, "calm"),
            144: round_button(25, 12.5, 14.5, 10, cross, "alarm")}


# Boss-key dialog: confirm button and check box.

def _confirm(look):
    c = Canvas(73, 28)
    body = c.rounded(2, 2, 71, 26, 5)
    c.shadow(body, 1.0, 0, 1, opacity=0.7)
    if look == "lit":
        c.glow(body, 1.6, GOLD_3, 0.9)
        fill = [(0.0, GOLD_4), (0.5, GOLD_3), (1.0, GOLD_2)]
    else:
        fill = [(0.0, GOLD_3), (0.5, GOLD_2), (1.0, GOLD_1)]
    c.paint(c.vgrad(fill, 2, 26), body)
    c.paint((255, 255, 255), multiply(body, c.rounded(2, 2, 71, 13, 5)), 0.22 if look == "lit" else 0.14)
    c.paint(GOLD_4, subtract(body, shift(body, 0, 1.0)), 0.9)
    m, d = c.shape()
    d.rounded_rectangle(box(2, 2, 71, 26), radius=5 * SS, outline=255, width=SS)
    c.paint(GOLD_0, m, 0.95)
    label = c.text_mask("确定", 14, 36.5, 14.5, anchor="mm", spacing=5, stroke=0.3)
    c.paint(GOLD_4, shift(label, 0, 1), 0.6)
    c.paint((52, 30, 6), label)
    return c.result()


def confirm_buttons():
    return {179: _confirm("calm"), 178: _confirm("lit")}


def _check_box(checked):
    c = Canvas(22, 22)
    well = c.rounded(4, 4, 18, 18, 3)
    c.paint(GOLD_4, shift(well, 0, 0.8), 0.25)
    c.paint(c.vgrad([(0.0, NAVY_0), (1.0, NAVY_2)], 4, 18), well)
    c.paint((0, 0, 0), inner_edge(well, 1.5), 0.8)
    m, d = c.shape()
    d.rounded_rectangle(box(4, 4, 18, 18), radius=3 * SS, outline=255, width=SS)
    c.paint(c.vgrad([(0.0, GOLD_1), (1.0, GOLD_2)], 4, 18), m)
    if checked:
        tick = c.polyline([(7, 11.2), (10.2, 14.6), (17.6, 4.6)], 2.6)
        c.glow(tick, 1.4, GOLD_3, 0.8)
        c.paint((0, 0, 0), blur(shift(tick, 0, 0.8), 0.5), 0.6)
        c.paint(c.vgrad([(0.0, GOLD_4), (1.0, GOLD_2)], 4, 16), tick)
    return c.result()


def check_boxes():
    return {180: _check_box(False), 181: _check_box(True)}
