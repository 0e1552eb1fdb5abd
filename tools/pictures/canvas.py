"""Supersampled RGBA drawing on Pillow.

Every picture is drawn at SS times its final size and reduced with Lanczos at the end, so
edges come out smooth. Callers work in final-size pixel units; this module scales. OUT is the
scale of the result: 1 for the pictures the windows are laid out in, 2 for the set drawn for
screens at more than 100 %.
Shapes are drawn as 8-bit masks and then painted with a colour or a gradient layer.
"""

import math
from functools import lru_cache

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

SS = 4
OUT = 1
FONT_PATH = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"


def sc(v):
    """Final-size units to supersampled pixels."""
    return v * SS


def box(x0, y0, x1, y1):
    """A rectangle covering final-size pixels x0..x1, y0..y1 (right and bottom exclusive)."""
    return (round(x0 * SS), round(y0 * SS), round(x1 * SS) - 1, round(y1 * SS) - 1)


def pts(points):
    return [(x * SS, y * SS) for x, y in points]


@lru_cache(maxsize=None)
def font(size):
    return ImageFont.truetype(FONT_PATH, int(round(size * SS)), index=0)


def _rgba(c):
    return tuple(c) if len(c) == 4 else (c[0], c[1], c[2], 255)


def interpolate(stops, t):
    """Colour at t of a gradient given as [(t, colour), ...] with ascending t."""
    stops = [(p, _rgba(c)) for p, c in stops]
    if t <= stops[0][0]:
        return stops[0][1]
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            f = 0.0 if p1 == p0 else (t - p0) / (p1 - p0)
            return tuple(int(round(a + (b - a) * f)) for a, b in zip(c0, c1))
    return stops[-1][1]


def falloff(colour, alpha=255, power=2.0, steps=12):
    """Stops for a glow: full at t = 0, fading as (1 - t) ** power to nothing at t = 1."""
    return [(i / steps, (colour[0], colour[1], colour[2], int(round(alpha * (1 - i / steps) ** power))))
            for i in range(steps + 1)]


def map_levels(levels, stops):
    """Colour an 8-bit image through a gradient: level 0 takes t = 0, level 255 t = 1."""
    table = [interpolate(stops, i / 255) for i in range(256)]
    bands = [levels.point([c[k] for c in table]) for k in range(4)]
    return Image.merge("RGBA", bands)


@lru_cache(maxsize=None)
def _distance_disc():
    """512 x 512 levels: 0 at the centre rising linearly to 255 at the inscribed circle."""
    n = 512
    half = n / 2
    data = []
    for y in range(n):
        dy = (y + 0.5 - half) / half
        for x in range(n):
            dx = (x + 0.5 - half) / half
            data.append(min(255, int(math.hypot(dx, dy) * 255 + 0.5)))
    disc = Image.new("L", (n, n))
    disc.putdata(data)
    return disc


# Mask operations. Masks are "L" images of the supersampled size.

def blur(mask, radius):
    if radius <= 0:
        return mask
    bbox = mask.getbbox()
    if bbox is None:
        return mask
    pad = int(radius * SS * 3) + 2
    w, h = mask.size
    region = (max(0, bbox[0] - pad), max(0, bbox[1] - pad), min(w, bbox[2] + pad), min(h, bbox[3] + pad))
    out = Image.new("L", mask.size, 0)
    out.paste(mask.crop(region).filter(ImageFilter.GaussianBlur(radius * SS)), region[:2])
    return out


def shift(mask, dx, dy):
    out = Image.new(mask.mode, mask.size, 0)
    out.paste(mask, (int(round(dx * SS)), int(round(dy * SS))))
    return out


def scale(mask, factor):
    return mask.point(lambda v: max(0, min(255, int(v * factor + 0.5))))


def multiply(a, b):
    return ImageChops.multiply(a, b)


def subtract(a, b):
    return ImageChops.subtract(a, b)


def union(a, b):
    return ImageChops.lighter(a, b)


def invert(a):
    return ImageChops.invert(a)


def inner_edge(mask, width):
    """A soft band just inside the mask's edge, strongest at the edge."""
    return scale(multiply(mask, invert(blur(mask, width))), 2.0)


def outer_edge(mask, width):
    """A soft band just outside the mask's edge."""
    return scale(multiply(blur(mask, width), invert(mask)), 2.0)


def top_band(mask, depth):
    """Where the mask's upper edges are: the mask less itself moved down by depth."""
    return subtract(mask, shift(mask, 0, depth))


def bottom_band(mask, depth):
    return subtract(mask, shift(mask, 0, -depth))


def text_width(text, size, spacing=0.0):
    f = font(size)
    if not spacing:
        return f.getlength(text) / SS
    return (sum(f.getlength(ch) for ch in text) + spacing * SS * (len(text) - 1)) / SS


def _radial_levels(bbox, cx, cy, rx, ry):
    """Radial levels (see Canvas.radial_levels) for the part bbox of a canvas of the given size."""
    levels = Image.new("L", (bbox[2] - bbox[0], bbox[3] - bbox[1]), 255)
    w, h = max(1, int(round(2 * rx * SS))), max(1, int(round(2 * ry * SS)))
    x, y = int(round((cx - rx) * SS)) - bbox[0], int(round((cy - ry) * SS)) - bbox[1]
    # only the part of the disc that lands inside bbox is scaled
    ix0, iy0 = max(0, -x), max(0, -y)
    ix1, iy1 = min(w, levels.size[0] - x), min(h, levels.size[1] - y)
    if ix1 > ix0 and iy1 > iy0:
        disc = _distance_disc()
        sx, sy = 512 / w, 512 / h
        part = disc.resize((ix1 - ix0, iy1 - iy0), Image.BILINEAR,
                           box=(ix0 * sx, iy0 * sy, ix1 * sx, iy1 * sy))
        levels.paste(part, (x + ix0, y + iy0))
    return levels


class Gradient:
    def __init__(self, stops, axis, a, b):
        self.stops, self.axis, self.a, self.b = stops, axis, a * SS, b * SS

    def render(self, bbox):
        w, h = bbox[2] - bbox[0], bbox[3] - bbox[1]
        lo, n = (bbox[1], h) if self.axis == 0 else (bbox[0], w)
        span = max(1e-6, self.b - self.a)
        line = Image.new("RGBA", (1, n) if self.axis == 0 else (n, 1))
        line.putdata([interpolate(self.stops, min(1.0, max(0.0, (lo + i + 0.5 - self.a) / span)))
                      for i in range(n)])
        return line.resize((w, h), Image.NEAREST)


class Radial:
    def __init__(self, cx, cy, rx, ry, stops):
        self.cx, self.cy, self.rx, self.ry, self.stops = cx, cy, rx, ry, stops

    def clip(self, bbox):
        """Where the gradient shows: all of bbox, or only its ellipse when it fades out there."""
        if _rgba(self.stops[-1][1])[3] != 0:
            return bbox
        e = (int((self.cx - self.rx) * SS), int((self.cy - self.ry) * SS),
             int((self.cx + self.rx) * SS) + 1, int((self.cy + self.ry) * SS) + 1)
        out = (max(bbox[0], e[0]), max(bbox[1], e[1]), min(bbox[2], e[2]), min(bbox[3], e[3]))
        return out if out[2] > out[0] and out[3] > out[1] else None

    def render(self, bbox):
        return map_levels(_radial_levels(bbox, self.cx, self.cy, self.rx, self.ry), self.stops)


class Canvas:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.img = Image.new("RGBA", (width * SS, height * SS), _rgba(fill))

    @property
    def size(self):
        return self.img.size

    # Masks

    def mask(self):
        return Image.new("L", self.size, 0)

    def shape(self):
        """A fresh mask and a drawing context on it (coordinates supersampled)."""
        m = self.mask()
        return m, ImageDraw.Draw(m)

    def rounded(self, x0, y0, x1, y1, radius):
        m, d = self.shape()
        d.rounded_rectangle(box(x0, y0, x1, y1), radius=radius * SS, fill=255)
        return m

    def ellipse(self, cx, cy, rx, ry=None):
        ry = rx if ry is None else ry
        m, d = self.shape()
        d.ellipse(((cx - rx) * SS, (cy - ry) * SS, (cx + rx) * SS - 1, (cy + ry) * SS - 1), fill=255)
        return m

    def polygon(self, points):
        m, d = self.shape()
        d.polygon(pts(points), fill=255)
        return m

    def polyline(self, points, width, closed=False):
        m, d = self.shape()
        p = pts(points)
        if closed:
            p = p + p[:1]
        d.line(p, fill=255, width=max(1, int(round(width * SS))), joint="curve")
        r = width * SS / 2
        for x, y in (p[0], p[-1]):
            d.ellipse((x - r, y - r, x + r, y + r), fill=255)
        return m

    def text_mask(self, text, size, x, y, anchor="la", spacing=0.0, stroke=0.0):
        """Text as a mask; anchor as Pillow's (first letter l/m/r, second a/m/s/d).
        spacing adds that many pixels between letters."""
        m, d = self.shape()
        f = font(size)
        sw = int(round(stroke * SS))
        if not spacing:
            d.text((x * SS, y * SS), text, font=f, fill=255, anchor=anchor, stroke_width=sw, stroke_fill=255)
            return m
        total = text_width(text, size, spacing) * SS
        cx = x * SS - {"l": 0, "m": total / 2, "r": total}[anchor[0]]
        for ch in text:
            d.text((cx, y * SS), ch, font=f, fill=255, anchor="l" + anchor[1], stroke_width=sw, stroke_fill=255)
            cx += f.getlength(ch) + spacing * SS
        return m

    # Paint: a colour, or one of the gradients below, which are only rendered where painted.

    def vgrad(self, stops, y0=0.0, y1=None):
        """Vertical gradient, t running from y0 to y1 (clamped)."""
        return Gradient(stops, 0, y0, self.height if y1 is None else y1)

    def hgrad(self, stops, x0=0.0, x1=None):
        return Gradient(stops, 1, x0, self.width if x1 is None else x1)

    def radial(self, cx, cy, rx, ry, stops):
        """t = 0 at (cx, cy) rising to 1 on the ellipse of radii rx, ry and beyond."""
        return Radial(cx, cy, rx, ry, stops)

    def radial_levels(self, cx, cy, rx, ry=None):
        """Levels 0 at (cx, cy) rising to 255 at the ellipse of radii rx, ry and beyond."""
        return _radial_levels((0, 0) + self.size, cx, cy, rx, rx if ry is None else ry)

    # Compositing

    def paint(self, paint, mask=None, opacity=1.0):
        """Lay a colour, gradient or RGBA layer over the picture, through a mask if given."""
        bbox = (0, 0) + self.size
        if mask is not None:
            bbox = mask.getbbox()
            if bbox is None:
                return
        if isinstance(paint, Radial):
            bbox = paint.clip(bbox)
            if bbox is None:
                return
        size = (bbox[2] - bbox[0], bbox[3] - bbox[1])
        if isinstance(paint, tuple):
            layer = Image.new("RGBA", size, _rgba(paint))
        elif isinstance(paint, (Gradient, Radial)):
            layer = paint.render(bbox)
        else:
            layer = paint.crop(bbox)
        if mask is not None or opacity < 1.0:
            alpha = layer.getchannel("A")
            if mask is not None:
                alpha = multiply(alpha, mask.crop(bbox))
            if opacity < 1.0:
                alpha = scale(alpha, opacity)
            layer.putalpha(alpha)
        self.img.alpha_composite(layer, bbox[:2])

    def glow(self, mask, radius, colour, opacity=1.0):
        self.paint(colour, blur(mask, radius), opacity)

    def shadow(self, mask, radius, dx, dy, colour=(0, 0, 0), opacity=0.6):
        self.paint(colour, blur(shift(mask, dx, dy), radius), opacity)

    def clip(self, mask):
        """Keep only what lies inside the mask."""
        self.img.putalpha(multiply(self.img.getchannel("A"), mask))

    def place(self, other, x, y):
        """Lay another canvas (already supersampled) at (x, y)."""
        self.img.alpha_composite(other.img, (int(round(x * SS)), int(round(y * SS))))

    def result(self):
        return self.img.resize((self.width * OUT, self.height * OUT), Image.LANCZOS)
