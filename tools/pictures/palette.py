"""Colours of the Tidewake look: night sea navy and teal, gold trims, moonlight."""

NAVY_0 = (3, 9, 18)
NAVY_1 = (6, 18, 33)
NAVY_2 = (10, 30, 52)
NAVY_3 = (17, 48, 74)
NAVY_4 = (28, 70, 100)

TEAL_0 = (9, 52, 64)
TEAL_1 = (20, 100, 114)
TEAL_2 = (44, 164, 174)
TEAL_3 = (120, 222, 224)
FOAM = (208, 244, 240)

GOLD_0 = (96, 66, 22)
GOLD_1 = (160, 118, 46)
GOLD_2 = (216, 174, 90)
GOLD_3 = (248, 222, 150)
GOLD_4 = (255, 244, 206)

IVORY = (244, 234, 208)
MOON = (255, 247, 224)
MUTED = (118, 150, 164)
WHITE = (255, 255, 255)

RED_0 = (98, 20, 18)
RED_1 = (168, 42, 34)
RED_2 = (226, 86, 62)


def rgba(colour, alpha=255):
    """A colour with an alpha, alpha given 0..255 or as a fraction 0..1."""
    if isinstance(alpha, float):
        alpha = int(round(alpha * 255))
    return (colour[0], colour[1], colour[2], max(0, min(255, alpha)))


def mix(a, b, t):
    """Blend two colours (RGB or RGBA) by t in 0..1."""
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))
