"""Window furniture: the game window's caption strip and logo, the chat window's title strip
and the boss-key dialog's background. All opaque except the logo, which lies over the strip."""

import math
import random

from canvas import SS, Canvas, box, falloff, multiply
from motifs import emblem, latin, rimmed_well, wordmark
from palette import GOLD_0, GOLD_1, GOLD_2, GOLD_3, GOLD_4, NAVY_1, TEAL_1, TEAL_2, TEAL_3, rgba

CAPTION_H = 35


def _caption_base(c):
    """The strip's layers from top to bottom; every row is uniform so the pieces join anywhere."""
    c.paint(c.vgrad([(0.0, (22, 56, 78)), (0.45, (11, 32, 51)), (1.0, (6, 19, 34))], 1, 32))
    c.paint((255, 255, 255), c.rounded(0, 1, c.width, 14, 0), 0.035)
    c.paint((70, 118, 134), c.rounded(0, 0, c.width, 1, 0))
    for y, a in ((26.5, 0.10), (29.5, 0.16)):
        c.paint(TEAL_2, c.rounded(0, y, c.width, y + 1, 0), a)
    c.paint((3, 10, 18), c.rounded(0, 32, c.width, 33, 0))
    c.paint(GOLD_2, c.rounded(0, 33, c.width, 34, 0))
    c.paint((46, 34, 14), c.rounded(0, 34, c.width, 35, 0))


def _tide_lines(c, x0, x1, y, rows, colour, alpha, seed):
    """Faint wave lines, fading out towards both ends of x0..x1."""
    rng = random.Random(seed)
    m, d = c.shape()
    for k in range(rows):
        phase = rng.uniform(0, 6.3)
        length = rng.uniform(34, 48)
        p = [(x * SS, (y + k * 3.2 + 1.2 * math.sin(2 * math.pi * x / length + phase)) * SS)
             for x in [x0 + (x1 - x0) * i / 80 for i in range(81)]]
        d.line(p, fill=int(255 * alpha), width=max(1, int(0.7 * SS)))
    fade = c.hgrad([(0.0, (255, 255, 255, 0)), (0.3, (255, 255, 255, 255)), (0.7, (255, 255, 255, 255)),
                    (1.0, (255, 255, 255, 0))], x0, x1).render((0, 0) + c.size).getchannel("A")
    c.paint(colour, multiply(m, fade))


def caption_left():
    c = Canvas(272, CAPTION_H)
    _caption_base(c)
    c.paint(c.radial(70, 16, 150, 34, falloff((40, 130, 146), 80, 1.6)))
    _tide_lines(c, 150, 262, 8, 4, TEAL_3, 0.18, 150)
    return c.result()


def caption_middle():
    c = Canvas(46, CAPTION_H)
    _caption_base(c)
    return c.result()


def caption_right():
    """Right end: a recessed plate behind the four window buttons (placed 120 to 12 pixels
    from the window's right edge) and a gold divider before the quick links."""
    c = Canvas(272, CAPTION_H)
    _caption_base(c)
    _tide_lines(c, 8, 120, 8, 4, TEAL_3, 0.14, 152)
    rimmed_well(c, 146, 4, 269, 30, 6, (2, 8, 16), 0.55, shadow=(2.0, 0.6), rim=(0.35, 0.7))
    rule = c.polyline([(84, 17), (134, 17)], 0.8)
    c.paint(c.hgrad([(0.0, rgba(GOLD_2, 0)), (1.0, GOLD_2)], 84, 134), rule)
    gem = c.polygon([(140, 13.5), (143.5, 17), (140, 20.5), (136.5, 17)])
    c.glow(gem, 1.5, GOLD_3, 0.6)
    c.paint(c.vgrad([(0.0, GOLD_4), (1.0, GOLD_1)], 13.5, 20.5), gem)
    return c.result()


def logo():
    """The game's mark for the top-left corner of the game window, 173 x 57. It is drawn
    5 pixels above the caption strip and the game page covers it below the strip, so the
    mark lies in rows 4 to 38; the rest is only the fading glow."""
    c = Canvas(173, 57)
    c.paint(c.radial(60, 21, 110, 24, falloff((2, 8, 18), 140, 1.4)))
    emblem(c, 20, 21.5, 15.5)
    wordmark(c, "潮汐", 25, 42, 31, anchor="ls", spacing=1.5, glow=(60, 170, 180))
    rule = c.polyline([(100.5, 9), (100.5, 34)], 0.7)
    c.paint(c.vgrad([(0.0, rgba(GOLD_2, 0)), (0.5, GOLD_2), (1.0, rgba(GOLD_2, 0))], 9, 34), rule)
    latin(c, "TIDEWAKE", 8.5, 106, 18, anchor="lm", spacing=1.6, colour=GOLD_3)
    latin(c, "月照沧海", 9, 106, 29, anchor="lm", spacing=2.4, colour=(170, 200, 204))
    return c.result()


def chat_strip():
    """Title strip of the chat window, 434 x 23; the program writes the title from x 13 and
    places the close button at the right end. The chat page covers the last two rows."""
    c = Canvas(434, 23)
    c.paint(c.vgrad([(0.0, (22, 56, 78)), (0.5, (11, 32, 51)), (1.0, (6, 19, 34))], 1, 20))
    c.paint((255, 255, 255), c.rounded(0, 1, c.width, 9, 0), 0.035)
    c.paint((70, 118, 134), c.rounded(0, 0, c.width, 1, 0))
    c.paint(c.radial(60, 10, 160, 20, falloff((40, 130, 146), 60, 1.6)))
    _tide_lines(c, 230, 400, 6, 3, TEAL_3, 0.14, 141)
    c.paint(c.hgrad([(0.0, GOLD_1), (0.25, GOLD_2), (1.0, GOLD_1)]), c.rounded(0, 20, c.width, 21, 0))
    c.paint((5, 14, 24), c.rounded(0, 21, c.width, 23, 0))
    gem = c.polygon([(6.5, 6.5), (10.5, 10.5), (6.5, 14.5), (2.5, 10.5)])
    c.glow(gem, 1.4, TEAL_3, 0.6)
    c.paint(c.vgrad([(0.0, GOLD_4), (1.0, GOLD_1)], 6.5, 14.5), gem)
    return c.result()


def boss_dialog():
    """Background of the boss-key dialog, 332 x 155. The program draws over it: the close
    button at (305, 8), the prompt text at (18, 59), the key edit box at (118, 53) 108 x 25,
    the confirm button at (238, 55) and the check box with its caption at (42, 114)."""
    c = Canvas(332, 155, (6, 16, 28, 255))
    c.paint(c.vgrad([(0.0, (12, 34, 54)), (0.5, (7, 21, 36)), (1.0, (4, 13, 24))], 0, 155))
    c.paint(c.radial(290, 20, 160, 90, falloff((40, 120, 140), 60, 1.8)))
    # sea at the foot of the dialog
    for k, (base, amp, alpha) in enumerate(((138, 2.0, 0.16), (144, 2.4, 0.22), (150, 2.8, 0.3))):
        pts = [(x, base + amp * math.sin(2 * math.pi * x / (70 + 17 * k) + k * 1.7)) for x in range(-2, 336, 2)]
        band = c.polygon(pts + [(336, 160), (-2, 160)])
        c.paint(c.vgrad([(0.0, TEAL_1), (1.0, NAVY_1)], base - 3, 158), band, alpha + 0.25)
        c.paint(TEAL_3, multiply(c.polyline(pts, 0.6), band), alpha)
    # title band
    c.paint(c.vgrad([(0.0, (26, 62, 86)), (1.0, (10, 30, 48))], 0, 37), c.rounded(0, 0, 332, 37, 0))
    c.paint((255, 255, 255), c.rounded(0, 0, 332, 16, 0), 0.03)
    c.paint(c.hgrad([(0.0, rgba(GOLD_2, 0.1)), (0.2, GOLD_2), (0.8, GOLD_2), (1.0, rgba(GOLD_2, 0.1))]),
            c.rounded(0, 37, 332, 38, 0))
    c.paint((3, 10, 18), c.rounded(0, 38, 332, 39, 0))
    emblem(c, 21, 19, 10, detail=False)
    wordmark(c, "老板键设置", 15, 38, 19.5, anchor="lm", spacing=1.2, weight=0.01, glow=(30, 90, 110))
    # prompt row: a recessed well around the key edit box
    rimmed_well(c, 115, 50, 229, 81, 3, c.vgrad([(0.0, (2, 6, 12)), (1.0, (8, 22, 36))], 50, 81),
                1.0, shadow=(2.0, 0.7), rim=(0.7, 0.9), glow=0.12)
    latin(c, "提示：勾选启用后，在输入框中按下组合键", 11, 18, 98, anchor="lm", spacing=0.3,
          colour=(124, 160, 172), shadow=False)
    # frame: dark edge and a gold line
    m, d = c.shape()
    d.rectangle(box(0, 0, 332, 155), outline=255, width=SS)
    c.paint((2, 6, 10), m)
    m, d = c.shape()
    d.rectangle(box(1, 1, 331, 154), outline=255, width=SS)
    c.paint(c.vgrad([(0.0, GOLD_3), (0.3, GOLD_1), (1.0, GOLD_0)], 0, 155), m, 0.9)
    return c.result()
