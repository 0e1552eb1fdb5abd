"""The big pictures: the start-up picture with its key art and login frame, the update
picture, and the application icon."""

import math
import random

from canvas import SS, Canvas, box, blur, falloff, inner_edge, multiply, scale, shift, subtract, union
from motifs import (beam, emblem, junk, latin, lighthouse, moon, moonlight, rimmed_well, stars, swell_lines,
                    wave_band, wave_curve, wordmark)
from palette import (FOAM, GOLD_0, GOLD_1, GOLD_2, GOLD_3, GOLD_4, IVORY, MUTED, NAVY_0, NAVY_2,
                     TEAL_0, TEAL_1, TEAL_2, TEAL_3, rgba)

SKY = [(0.0, (3, 8, 20)), (0.45, (8, 24, 48)), (0.8, (17, 50, 76)), (1.0, (42, 92, 110))]
SEA = [(0.0, (26, 70, 90)), (0.08, (14, 46, 68)), (0.5, (7, 26, 44)), (1.0, (3, 11, 22))]

ADVICE = ("抵制不良游戏，拒绝盗版游戏。注意自我保护，谨防受骗上当。",
          "适度游戏益脑，沉迷游戏伤身。合理安排时间，享受健康生活。")


def _arc(cx, cy, r, a0, a1, steps=10):
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]


def _stepped_outline(left, right, bottom, top_high, top_low, ramp0, ramp1, r):
    """A panel whose top rises from top_low to top_high over ramp1..ramp0 (going left),
    with rounded corners: the key art stands taller than the login side."""
    p = _arc(left + r, top_high + r, r, 180, 270)
    p.append((ramp0, top_high))
    for i in range(1, 24):
        t = i / 24
        p.append((ramp0 + (ramp1 - ramp0) * t, top_high + (top_low - top_high) * (1 - math.cos(math.pi * t)) / 2))
    p += _arc(right - r, top_low + r, r, 270, 360)
    p += _arc(right - r, bottom - r, r, 0, 90)
    p += _arc(left + r, bottom - r, r, 90, 180)
    return p


def _sea_scene(c, rng, horizon, moon_x, moon_y, moon_r, bottom):
    """Sky, stars, moon and the open sea with its moonlight path, over the whole canvas."""
    c.paint(c.vgrad(SKY, 0, horizon))
    c.paint(c.radial(c.width * 0.08, horizon * 0.35, c.width * 0.35, horizon * 0.45, falloff((30, 110, 130), 45, 1.6)))
    c.paint(c.radial(c.width * 0.8, horizon * 0.2, c.width * 0.4, horizon * 0.4, falloff((60, 70, 140), 35, 1.6)))
    stars(c, rng, 0, 0, c.width, horizon - 20, int(c.width * horizon / 260), fade_to=horizon)
    moon(c, moon_x, moon_y, moon_r)
    clouds, d = c.shape()
    for cx, cy, rx, ry in ((moon_x - 80, moon_y + 64, 90, 6), (moon_x + 70, moon_y + 44, 70, 4),
                           (moon_x - 40, moon_y - 48, 50, 3), (c.width * 0.72, horizon - 130, 170, 7),
                           (c.width * 0.5, horizon - 70, 130, 4), (c.width * 0.2, horizon - 40, 110, 4)):
        for _ in range(7):
            ex, ey = cx + rng.gauss(0, rx * 0.45), cy + rng.gauss(0, ry * 0.6)
            er, eh = rx * rng.uniform(0.3, 0.6), ry * rng.uniform(0.5, 1.0)
            d.ellipse(((ex - er) * SS, (ey - eh) * SS, (ex + er) * SS, (ey + eh) * SS), fill=rng.randint(60, 140))
    clouds = blur(clouds, 5)
    c.paint((100, 134, 160), clouds, 0.55)
    c.paint((240, 226, 190), multiply(clouds, invert_soft(shift(clouds, 0, 3))), 0.35)
    sea = c.rounded(0, horizon, c.width, c.height, 0)
    c.paint(c.vgrad(SEA, horizon, bottom), sea)
    c.paint((170, 220, 226), blur(c.rounded(0, horizon - 0.5, c.width, horizon + 1, 0), 1.5), 0.6)
    swell_lines(c, rng, 0, c.width, horizon + 3, bottom, max(5, int((bottom - horizon) / 7)), (110, 190, 200), 90)
    moonlight(c, rng, moon_x, horizon + 1, bottom, count=int(4 * (bottom - horizon)))


def invert_soft(mask):
    return mask.point(lambda v: 255 - v)


def startup():
    """Start-up picture, 1010 x 643: key art on the left, the login frame on the right.

    The login browser covers (331, 95, 602 x 470); the layer's minimise and close buttons sit
    at (871, 71) and (906, 67), 25 x 25, over calm glass."""
    rng = random.Random(140)
    c = Canvas(1010, 643)
    outline = _stepped_outline(14, 966, 620, 10, 40, 246, 372, 16)
    body = c.polygon(outline)
    c.shadow(body, 14, 0, 8, opacity=0.55)
    c.shadow(body, 4, 0, 3, opacity=0.6)

    s = Canvas(1010, 643)
    horizon = 376
    _sea_scene(s, rng, horizon, 226, 92, 34, 620)
    beam(s, 64, 340, -8, 11, 760, opacity=0.42)
    junk(s, 136, horizon + 4, 46)
    gulls = s.mask()
    for gx, gy, gs in ((118, 118, 6.5), (140, 106, 5.0), (100, 134, 4.2)):
        gulls = union(gulls, s.polyline([(gx - gs, gy - gs * 0.3), (gx - gs * 0.45, gy - gs * 0.55), (gx, gy),
                                         (gx + gs * 0.45, gy - gs * 0.55), (gx + gs, gy - gs * 0.3)], 0.7))
    s.paint((200, 212, 222), gulls, 0.75)
    rock_pts = [(0, 643), (0, 446), (20, 440), (38, 452), (52, 462), (84, 464), (98, 474), (114, 494),
                (130, 516), (146, 546), (166, 584), (184, 643)]
    rock = s.polygon(rock_pts)
    s.paint(s.vgrad([(0.0, (18, 30, 40)), (1.0, (3, 8, 14))], 440, 643), rock)
    s.paint((150, 180, 190), multiply(subtract(rock, shift(rock, -1.2, 1.2)), rock), 0.5)
    facets = s.mask()
    for poly, level in (([(52, 462), (84, 464), (98, 474), (114, 494), (92, 500), (70, 482)], 120),
                        ([(114, 494), (130, 516), (146, 546), (120, 548), (100, 520)], 90),
                        ([(0, 446), (20, 440), (38, 452), (30, 486), (0, 500)], 60),
                        ([(146, 546), (166, 584), (184, 643), (150, 643), (132, 590)], 70)):
        facets = union(facets, scale(s.polygon(poly), level / 255))
    s.paint((70, 100, 116), multiply(blur(facets, 1.2), rock), 0.6)
    ledges = union(s.polyline([(40, 482), (70, 478), (96, 492)], 0.8), s.polyline([(24, 524), (80, 514), (124, 534)], 0.8))
    s.paint((110, 140, 152), multiply(ledges, rock), 0.3)
    lighthouse(s, 64, 470, 118)
    for base, comps, fill, crest, foam in (
            (546, [(7, 210, 0.5), (3, 83, 2.0), (1.2, 31, 0.7)], [(0.0, (16, 64, 84)), (1.0, (4, 18, 32))],
             TEAL_3, 0.3),
            (574, [(9, 260, 2.4), (4, 97, 1.0), (1.5, 37, 0.2)], [(0.0, (22, 88, 104)), (1.0, (4, 16, 30))],
             (170, 236, 232), 0.6),
            (604, [(8, 300, 4.0), (4, 113, 2.2), (1.5, 41, 1.4)], [(0.0, (30, 110, 124)), (1.0, (3, 14, 26))],
             FOAM, 0.9)):
        curve = wave_curve(-10, 1020, base, comps)
        wave_band(s, rng, -10, 1020, curve, 660, fill, crest, foam)
        if base == 546:
            spray, d = s.shape()
            for _ in range(160):
                fx, fy = rng.gauss(160, 10), 548 - abs(rng.gauss(0, 12))
                fr = rng.uniform(0.4, 1.3)
                d.ellipse(((fx - fr) * SS, (fy - fr) * SS, (fx + fr) * SS, (fy + fr) * SS), fill=rng.randint(80, 230))
            s.glow(spray, 1.5, TEAL_3, 0.5)
            s.paint(FOAM, spray, 0.85)

    # the game's name over the sea sky
    s.paint(s.radial(166, 214, 150, 80, falloff((4, 10, 22), 150, 1.5)))
    wordmark(s, "潮汐", 88, 166, 238, anchor="ms", spacing=6)
    latin(s, "TIDEWAKE", 17, 166, 274, anchor="ms", spacing=8.5, colour=GOLD_3)
    rule = union(s.polyline([(70, 290), (128, 290)], 0.8), s.polyline([(204, 290), (262, 290)], 0.8))
    s.paint(s.hgrad([(0.0, rgba(GOLD_2, 0)), (0.5, GOLD_2), (1.0, rgba(GOLD_2, 0))], 70, 262), rule)
    latin(s, "月照沧海", 12, 166, 295, anchor="ms", spacing=2, colour=(196, 214, 214))

    s.clip(body)
    c.place(s, 0, 0)

    # the login side: dark glass over the scene
    glass = c.rounded(316, 52, 952, 606, 10)
    c.shadow(glass, 6, 0, 3, opacity=0.5)
    c.paint(c.vgrad([(0.0, (8, 22, 38, 222)), (1.0, (3, 10, 20, 232))], 52, 606), glass)
    c.paint((255, 255, 255), multiply(subtract(glass, shift(glass, 0, 1)), glass), 0.12)
    m, d = c.shape()
    d.rounded_rectangle(box(316, 52, 952, 606), radius=10 * SS, outline=255, width=SS)
    c.paint(c.vgrad([(0.0, rgba(GOLD_2, 0.7)), (1.0, rgba(GOLD_0, 0.6))], 52, 606), m)

    emblem(c, 344, 73, 12, detail=False)
    latin(c, "账号登录", 16, 364, 73, anchor="lm", spacing=1.5, colour=GOLD_3)
    latin(c, "LOGIN", 9, 438, 73.5, anchor="lm", spacing=2, colour=MUTED, shadow=False)
    rule = c.polyline([(480, 73), (850, 73)], 0.8)
    c.paint(c.hgrad([(0.0, rgba(GOLD_2, 0.8)), (1.0, rgba(GOLD_2, 0))], 480, 850), rule)

    # the browser's place: a recessed well with a fine gold line around it
    well = c.rounded(329, 93, 935, 567, 2)
    c.paint((0, 0, 0), blur(well, 2), 0.6)
    c.paint(c.vgrad([(0.0, (5, 16, 28)), (1.0, (3, 9, 18))], 95, 565), well)
    m, d = c.shape()
    d.rounded_rectangle(box(329, 93, 935, 567), radius=2 * SS, outline=255, width=SS)
    c.paint(c.vgrad([(0.0, GOLD_1), (1.0, (70, 60, 40))], 93, 567), m)

    for i, line in enumerate(ADVICE):
        latin(c, line, 11, 632, 584 + i * 15, anchor="mm", spacing=0.4, colour=(112, 140, 152), shadow=False)

    frame = c.polyline(outline, 1.6, closed=True)
    c.paint(c.vgrad([(0.0, GOLD_4), (0.4, GOLD_2), (1.0, GOLD_0)], 10, 620), frame)
    inner = subtract(c.polyline(outline, 5, closed=True), c.polyline(outline, 3, closed=True))
    c.paint(GOLD_1, multiply(inner, body), 0.3)
    return c.result()


def update():
    """Update picture, 636 x 142: the mark on a moonlit sea and the note that the client is
    checking for a newer version, with a lit progress track."""
    rng = random.Random(109)
    c = Canvas(636, 142)
    body = c.rounded(10, 8, 626, 132, 12)
    c.shadow(body, 7, 0, 4, opacity=0.6)
    c.shadow(body, 2, 0, 1, opacity=0.5)

    s = Canvas(636, 142)
    horizon = 98
    _sea_scene(s, rng, horizon, 82, 50, 22, 132)
    curve = wave_curve(-10, 646, 124, [(2.5, 120, 0.7), (1.2, 47, 2.0)])
    wave_band(s, rng, -10, 646, curve, 150, [(0.0, (24, 96, 112)), (1.0, (4, 18, 32))], TEAL_3, 0.5)
    s.paint(s.hgrad([(0.0, rgba(NAVY_0, 0)), (0.45, rgba(NAVY_0, 0)), (0.62, rgba(NAVY_0, 150)),
                     (1.0, rgba(NAVY_0, 190))]))
    s.paint(s.radial(175, 62, 90, 40, falloff(NAVY_0, 130, 1.5)))
    wordmark(s, "潮汐", 44, 176, 76, anchor="ms", spacing=3)
    latin(s, "TIDEWAKE", 10, 176, 95, anchor="ms", spacing=4.6, colour=GOLD_3)
    rule = s.polyline([(272.5, 30), (272.5, 110)], 0.8)
    s.paint(s.vgrad([(0.0, rgba(GOLD_2, 0)), (0.5, GOLD_2), (1.0, rgba(GOLD_2, 0))], 30, 110), rule)
    latin(s, "正在检查更新…", 19, 298, 50, anchor="lm", spacing=1.5, colour=IVORY)
    latin(s, "正在连接服务器，请稍候", 12, 299, 75, anchor="lm", spacing=0.8, colour=(140, 172, 182))
    rimmed_well(s, 298, 94, 598, 102, 4, (1, 5, 10), 0.85, shadow=(1.5, 0.7), rim=(0.6, 0.9),
                rim_grow=1)
    fill = s.rounded(299, 95, 478, 101, 3)
    s.glow(fill, 3, TEAL_2, 0.7)
    s.paint(s.hgrad([(0.0, TEAL_1), (0.7, TEAL_2), (1.0, GOLD_3)], 299, 478), fill)
    s.paint((255, 255, 255), multiply(s.rounded(299, 95, 478, 97.5, 1), fill), 0.35)
    tip = s.ellipse(476, 98, 2.5)
    s.glow(tip, 4, GOLD_4, 0.9)
    s.paint((255, 250, 230), tip)
    s.clip(body)
    c.place(s, 0, 0)

    m, d = c.shape()
    d.rounded_rectangle(box(10, 8, 626, 132), radius=12 * SS, outline=255, width=int(1.5 * SS))
    c.paint(c.vgrad([(0.0, GOLD_4), (0.4, GOLD_2), (1.0, GOLD_0)], 8, 132), m)
    inner = c.rounded(13, 11, 623, 129, 9)
    c.paint((255, 255, 255), multiply(subtract(inner, shift(inner, 0, 1)), inner), 0.12)
    return c.result()


def icon(size):
    """Application icon: the moon rising over the tide inside a gold-rimmed tile. Smaller
    sizes are drawn with less detail so they stay clear."""
    rng = random.Random(128 + size)
    k = size / 256
    c = Canvas(size, size)
    margin = {16: 0.5, 32: 1, 48: 2}.get(size, 10 * k)
    x0, x1 = margin, size - margin
    radius = (x1 - x0) * 0.22
    tile = c.rounded(x0, x0, x1, x1, radius)
    if size >= 48:
        c.shadow(tile, 4 * k, 0, 3 * k, opacity=0.55)
    s = Canvas(size, size)
    horizon = size * 0.6
    s.paint(s.vgrad([(0.0, (5, 14, 32)), (0.7, (14, 42, 68)), (1.0, (36, 86, 106))], 0, horizon))
    if size >= 48:
        stars(s, rng, 0, 0, size, horizon * 0.8, int(60 * k * k * 4) + 6)
    mx, my, mr = size * 0.54, size * 0.42, size * (0.24 if size >= 48 else 0.22)
    s.paint(s.radial(mx, my, mr * 3.2, mr * 3.2, falloff((255, 226, 160), 140, 2.0)))
    s.paint(s.vgrad([(0.0, (255, 252, 236)), (0.7, GOLD_4), (1.0, GOLD_3)], my - mr, my + mr), s.ellipse(mx, my, mr))
    s.paint(s.vgrad([(0.0, (20, 70, 92)), (1.0, (4, 16, 30))], horizon, size), s.rounded(0, horizon, size, size, 0))
    if size >= 32:
        moonlight(s, rng, mx, horizon + 1, size, count=int(3 * size), width=0.6)
    if size >= 64:
        junk(s, size * 0.45, horizon + size * 0.035, size * 0.36, rim=(120, 150, 170))
    lobes = 1.6 if size <= 16 else 2.4
    for j, (level, amp, fill, crest) in enumerate((
            (0.66, 0.035, [(0.0, TEAL_2), (1.0, TEAL_0)], TEAL_3),
            (0.8, 0.045, [(0.0, (40, 156, 164)), (1.0, NAVY_2)], FOAM))):
        curve = wave_curve(-2, size + 2, size * level, [(size * amp, size / lobes, 1.0 + j * 2.3)],
                           step=max(0.25, size / 128))
        band = s.polygon(curve + [(size + 2, size + 2), (-2, size + 2)])
        if size >= 32:
            s.shadow(band, 2 * k + 0.3, 0, -1 * k, NAVY_0, 0.4)
        s.paint(s.vgrad(fill, size * (level - amp), size), band)
        s.paint(crest, multiply(s.polyline(curve, max(0.7, 4 * k)), band), 0.95)
    s.clip(tile)
    c.place(s, 0, 0)
    m, d = c.shape()
    rim = max(1.0, 7 * k)
    d.rounded_rectangle(box(x0, x0, x1, x1), radius=radius * SS, outline=255, width=int(round(rim * SS)))
    c.paint(c.vgrad([(0.0, GOLD_4), (0.45, GOLD_2), (1.0, GOLD_0)], x0, x1), m)
    if size >= 32:
        inner = c.rounded(x0 + rim, x0 + rim, x1 - rim, x1 - rim, radius - rim)
        c.paint((0, 0, 0), multiply(inner_edge(inner, 3 * k + 0.5), inner), 0.5)
        c.paint((255, 255, 255), subtract(m, shift(m, 0, max(0.5, 2 * k))), 0.35)
    return c.result()
