"""Pieces of the night-sea scenery and the game's marks, shared by several pictures:
stars, moon, waves, moonlight on water, lighthouse, junk ship, the emblem and the wordmark."""

import math

from canvas import SS, blur, box, falloff, inner_edge, multiply, shift, subtract, union
from palette import (FOAM, GOLD_0, GOLD_1, GOLD_2, GOLD_3, GOLD_4, MOON, NAVY_0, NAVY_1, NAVY_2, NAVY_3,
                     TEAL_0, TEAL_1, TEAL_2, TEAL_3, rgba)

METAL_GOLD = [(0.0, GOLD_4), (0.38, GOLD_3), (0.52, GOLD_1), (0.62, GOLD_2), (1.0, GOLD_3)]


def rimmed_well(c, x0, y0, x1, y1, radius, fill, fill_opacity, shadow, rim, rim_grow=0, glow=0.0):
    """A recessed panel: an optional gold glow under its lower edge, the fill, an inner
    shadow of `shadow` = (width, opacity), and a hairline gold rim whose top and bottom
    opacities are `rim`, drawn `rim_grow` pixels outside the panel."""
    well = c.rounded(x0, y0, x1, y1, radius)
    if glow:
        c.paint(GOLD_4, shift(well, 0, 1), glow)
    c.paint(fill, well, fill_opacity)
    c.paint((0, 0, 0), multiply(inner_edge(well, shadow[0]), well), shadow[1])
    top, bottom = y0 - rim_grow, y1 + rim_grow
    m, d = c.shape()
    d.rounded_rectangle(box(x0 - rim_grow, top, x1 + rim_grow, bottom),
                        radius=(radius + rim_grow) * SS, outline=255, width=SS)
    c.paint(c.vgrad([(0.0, rgba(GOLD_1, rim[0])), (1.0, rgba(GOLD_2, rim[1]))], top, bottom), m)
    return well


def wave_curve(x0, x1, base, comps, step=2.0):
    """Points of y = base + sum(amp * sin(2 pi x / length + phase)) from x0 to x1."""
    out = []
    n = max(2, int((x1 - x0) / step) + 1)
    for i in range(n):
        x = x0 + (x1 - x0) * i / (n - 1)
        out.append((x, base + sum(a * math.sin(2 * math.pi * x / length + p) for a, length, p in comps)))
    return out


def stars(c, rng, x0, y0, x1, y1, count, fade_to=None):
    """Scattered stars, thinning out towards fade_to (a y) when given; a few bright glints."""
    dots, d = c.shape()
    glints = []
    for _ in range(count):
        x = rng.uniform(x0, x1)
        y = y0 + (y1 - y0) * rng.random() ** 1.5
        if fade_to is not None and rng.random() < (y - y0) / max(1, fade_to - y0):
            continue
        r = rng.choice((0.35, 0.45, 0.55, 0.7, 0.9))
        v = rng.randint(90, 255)
        d.ellipse(((x - r) * SS, (y - r) * SS, (x + r) * SS, (y + r) * SS), fill=v)
        if r >= 0.9 and rng.random() < 0.4:
            glints.append((x, y))
    for x, y in glints:
        for length, v in ((4.5, 110), (2.5, 230)):
            d.line(((x - length) * SS, y * SS, (x + length) * SS, y * SS), fill=v, width=max(1, SS // 2))
            d.line((x * SS, (y - length) * SS, x * SS, (y + length) * SS), fill=v, width=max(1, SS // 2))
    c.glow(dots, 1.2, (150, 200, 230), 0.6)
    c.paint((235, 242, 255), dots)


def moon(c, cx, cy, r, halo=3.5):
    """Full moon with a wide halo and soft seas on its face."""
    c.paint(c.radial(cx, cy, r * halo * 1.8, r * halo * 1.8, falloff((120, 170, 200), 70, 2.2)))
    c.paint(c.radial(cx, cy, r * halo, r * halo, falloff((255, 236, 190), 120, 2.6)))
    disc = c.ellipse(cx, cy, r)
    c.paint(c.radial(cx - r * 0.3, cy - r * 0.35, r * 1.5, r * 1.5,
                     [(0.0, (255, 252, 236)), (0.6, MOON), (1.0, (236, 210, 160))]), disc)
    seas = c.mask()
    for dx, dy, rr in ((-0.3, -0.2, 0.28), (0.15, -0.35, 0.2), (0.25, 0.15, 0.32), (-0.2, 0.35, 0.18),
                       (0.45, -0.05, 0.12)):
        seas = union(seas, c.ellipse(cx + dx * r, cy + dy * r, rr * r))
    c.paint((200, 176, 136), multiply(blur(seas, r * 0.1), disc), 0.3)
    c.paint((255, 255, 255), multiply(inner_edge(disc, r * 0.15), disc), 0.25)


def moonlight(c, rng, cx, y0, y1, count=900, width=1.0):
    """Glitter of moonlight on the water under the moon, spreading towards the viewer."""
    m, d = c.shape()
    for _ in range(count):
        u = rng.random() ** 1.35
        y = y0 + (y1 - y0) * u
        spread = (5 + (y - y0) * 0.32) * width
        off = rng.gauss(0, spread)
        x = cx + off
        length = (2 + (y - y0) * 0.07) * rng.uniform(0.6, 1.6)
        thick = 0.5 + (y - y0) / (y1 - y0) * 1.1
        bright = max(0.0, 1 - abs(off) / (spread * 2.4)) * (1 - 0.55 * u)
        v = int(255 * bright * rng.uniform(0.55, 1.0))
        if v < 12:
            continue
        d.ellipse(((x - length) * SS, (y - thick / 2) * SS, (x + length) * SS, (y + thick / 2) * SS), fill=v)
    c.glow(m, 1.6, (255, 230, 170), 0.7)
    c.paint((255, 246, 222), m)


def swell_lines(c, rng, x0, x1, y0, y1, rows, colour, alpha):
    """Broken lit crests across open water, farther rows thinner and closer together."""
    m, d = c.shape()
    for k in range(rows):
        t = (k + rng.random() * 0.6) / rows
        y = y0 + (y1 - y0) * t ** 1.7
        thick = 0.4 + t * 1.4
        x = x0 + rng.uniform(-20, 10)
        while x < x1:
            seg = rng.uniform(8, 30) * (0.6 + t)
            amp = 0.6 + t * 2.2
            pts = []
            for i in range(9):
                px = x + seg * i / 8
                pts.append((px * SS, (y - amp * math.sin(math.pi * i / 8)) * SS))
            d.line(pts, fill=int(alpha * rng.uniform(0.4, 1.0)), width=max(1, int(thick * SS)))
            x += seg + rng.uniform(6, 40) * (0.5 + t)
    c.paint(colour, m)


def wave_band(c, rng, x0, x1, curve, bottom, fill, crest, foam=0.0):
    """A sea swell: the area under curve down to bottom, lit along its crest."""
    body = c.polygon(curve + [(x1, bottom), (x0, bottom)])
    top = min(y for _, y in curve)
    c.shadow(body, 4, 0, -2, NAVY_0, 0.45)
    c.paint(c.vgrad(fill, top, bottom), body)
    c.paint(crest, blur(subtract(body, shift(body, 0, 5)), 2.5), 0.55)
    c.paint(crest, multiply(c.polyline(curve, 1.1), body), 0.85)
    sheen, d = c.shape()
    for k, depth in enumerate((6, 13, 22)):
        i = rng.randrange(8)
        while i < len(curve) - 2:
            n = rng.randint(4, 16)
            part = [((x) * SS, (y + depth + 1.5 * math.sin(x / (19 + 6 * k) + k)) * SS) for x, y in curve[i:i + n]]
            if len(part) > 1:
                d.line(part, fill=int(150 * (1 - 0.3 * k) * rng.uniform(0.4, 1.0)), width=max(1, int(0.7 * SS)))
            i += n + rng.randint(3, 14)
    c.paint(crest, multiply(sheen, body), 0.45)
    if foam:
        m, d = c.shape()
        for (xa, ya), (xb, yb), (xc, yc) in zip(curve, curve[1:], curve[2:]):
            if yb <= ya and yb <= yc and rng.random() < foam:
                for _ in range(14):
                    fx = xb + rng.gauss(0, 6)
                    fy = yb + abs(rng.gauss(0, 2.2)) + 0.6
                    fr = rng.uniform(0.35, 1.0)
                    d.ellipse(((fx - fr) * SS, (fy - fr) * SS, (fx + fr) * SS, (fy + fr) * SS),
                              fill=rng.randint(120, 255))
        c.paint(FOAM, multiply(m, body), 0.9)
    return body


def lighthouse(c, x, base, height):
    """A lighthouse, lantern lit; the beam is drawn separately by beam()."""
    w0, w1 = height * 0.26, height * 0.16
    top = base - height
    tower = c.polygon([(x - w0 / 2, base), (x - w1 / 2, top), (x + w1 / 2, top), (x + w0 / 2, base)])
    lit = c.hgrad([(0.0, (70, 86, 104)), (0.55, (150, 160, 164)), (1.0, (226, 222, 204))],
                  x - w0 / 2, x + w0 / 2)
    c.paint(lit, tower)
    bands = c.mask()
    for f in (0.18, 0.5):
        y = base - height * f
        bands = union(bands, c.rounded(x - w0, y - height * 0.09, x + w0, y + height * 0.09, 0))
    c.paint(c.hgrad([(0.0, (10, 30, 44)), (1.0, (30, 80, 92))], x - w0 / 2, x + w0 / 2), multiply(bands, tower))
    holes = union(c.rounded(x - w0 * 0.11, base - height * 0.1, x + w0 * 0.11, base, w0 * 0.1),
                  union(c.rounded(x - 1, base - height * 0.64, x + 1, base - height * 0.59, 0.3),
                        c.rounded(x - 1, base - height * 0.84, x + 1, base - height * 0.79, 0.3)))
    c.paint((8, 16, 26), holes)
    c.paint((255, 214, 140), multiply(holes, c.rounded(x - 2, base - height * 0.9, x + 2, base - height * 0.5, 0)), 0.8)
    gallery = c.rounded(x - w1 * 0.85, top - 1.6, x + w1 * 0.85, top + 1.2, 0.5)
    rail = union(c.polyline([(x - w1 * 0.8, top - 4.5), (x + w1 * 0.8, top - 4.5)], 0.5),
                 union(c.polyline([(x - w1 * 0.8, top - 4.5), (x - w1 * 0.8, top)], 0.5),
                       c.polyline([(x + w1 * 0.8, top - 4.5), (x + w1 * 0.8, top)], 0.5)))
    c.paint(NAVY_1, union(gallery, rail))
    lamp_y = top - height * 0.09
    lantern = c.rounded(x - w1 * 0.42, top - height * 0.16, x + w1 * 0.42, top - 1.5, 0.5)
    c.paint(c.radial(x, lamp_y, height * 0.5, height * 0.5, falloff((255, 220, 150), 150, 2.4)))
    c.glow(lantern, height * 0.05, (255, 240, 200), 1.0)
    c.paint((255, 246, 214), lantern)
    c.paint(NAVY_1, c.polyline([(x, top - height * 0.16), (x, top - 1.5)], 0.6), 0.7)
    cap = c.polygon([(x - w1 * 0.62, top - height * 0.16), (x, top - height * 0.26),
                     (x + w1 * 0.62, top - height * 0.16)])
    c.paint(NAVY_1, cap)
    c.paint(GOLD_2, c.polyline([(x, top - height * 0.26), (x, top - height * 0.31)], 0.8))
    return x, lamp_y


def beam(c, x, y, angle, spread, length, colour=(255, 236, 180), opacity=0.35):
    """A soft light beam leaving (x, y) at angle (degrees, 0 = right, negative = up)."""
    fade = c.radial_levels(x, y, length).point(lambda v: int(255 * (1 - v / 255) ** 1.4))
    for width, strength in ((spread, opacity), (spread * 0.35, opacity * 0.8)):
        a0 = math.radians(angle - width / 2)
        a1 = math.radians(angle + width / 2)
        wedge = c.polygon([(x, y), (x + length * math.cos(a0), y + length * math.sin(a0)),
                           (x + length * math.cos(a1), y + length * math.sin(a1))])
        c.paint(colour, multiply(blur(wedge, width * 0.5), fade), strength)


def junk(c, x, waterline, size, rim=(180, 200, 210)):
    """Silhouette of a junk under sail, rim-lit from the right."""
    s = size / 40.0
    hull = c.polygon([(x - 20 * s, waterline - 6 * s), (x - 16 * s, waterline), (x + 14 * s, waterline),
                      (x + 21 * s, waterline - 7 * s), (x + 12 * s, waterline - 4.5 * s), (x - 12 * s, waterline - 4 * s)])
    sails = c.mask()
    for sx, top, w, h in ((-8, 34, 13, 27), (5, 30, 11, 24), (-17, 20, 7, 13)):
        left = x + sx * s
        poly = [(left, waterline - 6 * s), (left + w * s, waterline - 7 * s),
                (left + w * s * 1.12, waterline - top * s), (left + w * s * 0.25, waterline - (top + 3) * s)]
        sails = union(sails, c.polygon(poly))
    masts = union(c.polyline([(x - 2 * s, waterline - 4 * s), (x - 2 * s, waterline - 39 * s)], 0.6 * s),
                  c.polyline([(x + 10 * s, waterline - 4 * s), (x + 10 * s, waterline - 34 * s)], 0.6 * s))
    shape = union(union(hull, sails), masts)
    c.paint((4, 12, 22), shape)
    c.paint(rim, multiply(subtract(shape, shift(shape, 0.7, 0)), shape), 0.55)
    battens = c.mask()
    for k in range(1, 6):
        yy = waterline - (6 + k * 5) * s
        battens = union(battens, c.polyline([(x - 22 * s, yy), (x + 20 * s, yy - 1.5 * s)], 0.35 * s))
    c.paint(rim, multiply(battens, sails), 0.25)
    lamp = c.ellipse(x + 17 * s, waterline - 8.5 * s, 0.9 * s)
    c.glow(lamp, 2.5 * s, GOLD_3, 0.9)
    c.paint((255, 236, 180), lamp)
    return shape


def emblem(c, cx, cy, r, detail=True):
    """The game's medallion: a gold ring around the night sea, the moon rising over the tide."""
    outer = c.ellipse(cx, cy, r)
    c.shadow(outer, r * 0.08, 0, r * 0.05, NAVY_0, 0.7)
    c.paint(c.vgrad([(0.0, GOLD_4), (0.5, GOLD_2), (1.0, GOLD_0)], cy - r, cy + r), outer)
    ri = r * 0.84
    inner = c.ellipse(cx, cy, ri)
    c.paint(c.vgrad([(0.0, GOLD_0), (1.0, GOLD_3)], cy - r, cy + r), c.ellipse(cx, cy, r * 0.89))
    c.paint(c.vgrad([(0.0, NAVY_1), (0.7, NAVY_3), (1.0, TEAL_1)], cy - ri, cy + ri), inner)
    my, mr = cy - ri * 0.12, ri * 0.46
    c.paint(c.radial(cx, my, ri * 1.1, ri * 1.1, falloff((255, 226, 160), 120, 1.8)), inner)
    c.paint(c.vgrad([(0.0, (255, 252, 236)), (1.0, GOLD_3)], my - mr, my + mr), c.ellipse(cx, my, mr))
    lobes = max(1.5, 2.2 if detail else 1.5)
    for k, (level, amp, fill, crest) in enumerate((
            (cy + ri * 0.22, ri * 0.09, [(0.0, TEAL_2), (1.0, TEAL_0)], TEAL_3),
            (cy + ri * 0.5, ri * 0.1, [(0.0, (36, 150, 160)), (1.0, NAVY_2)], (236, 252, 250)))):
        curve = wave_curve(cx - ri * 1.1, cx + ri * 1.1, level,
                           [(amp, ri * 2.2 / lobes, 0.9 + k * 2.2)], step=max(0.25, ri / 40))
        band = multiply(c.polygon(curve + [(cx + ri * 1.1, cy + ri * 1.2), (cx - ri * 1.1, cy + ri * 1.2)]), inner)
        c.paint(c.vgrad(fill, level - amp, cy + ri), band)
        c.paint(crest, multiply(c.polyline(curve, max(0.5, ri * 0.07)), inner), 0.95)
    c.paint((0, 0, 0), multiply(inner_edge(inner, r * 0.12), inner), 0.5)
    c.paint((255, 255, 255), subtract(outer, shift(outer, 0, r * 0.06)), 0.45)


def wordmark(c, text, size, x, y, anchor="ls", spacing=0.0, weight=0.022, glow=(60, 160, 170)):
    """Gold metal lettering with a dark rim and a sea-glow behind it."""
    core = c.text_mask(text, size, x, y, anchor, spacing, stroke=size * weight)
    rim = c.text_mask(text, size, x, y, anchor, spacing, stroke=size * (weight + 0.045))
    top, bottom = _extent(core)
    c.glow(rim, size * 0.18, glow, 0.55)
    c.shadow(rim, size * 0.03, 0, size * 0.04, NAVY_0, 0.9)
    c.paint(c.vgrad([(0.0, GOLD_2), (1.0, GOLD_0)], top, bottom), rim)
    c.paint(c.vgrad(METAL_GOLD, top, bottom), core)
    c.paint((255, 255, 255), subtract(core, shift(core, 0, size * 0.02)), 0.5)
    return core


def _extent(mask):
    bbox = mask.getbbox()
    if not bbox:
        return 0, 1
    return bbox[1] / SS, bbox[3] / SS


def latin(c, text, size, x, y, anchor="ls", spacing=0.0, colour=GOLD_3, shadow=True):
    """Plain spaced lettering, for the Latin name and small captions."""
    m = c.text_mask(text, size, x, y, anchor, spacing, stroke=size * 0.02)
    if shadow:
        c.shadow(m, 0.6, 0, 0.8, NAVY_0, 0.9)
    c.paint(colour, m)
    return m
