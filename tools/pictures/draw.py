"""Run from the project root: /usr/bin/python3 tools/pictures/draw.py  (writes src/res/png/ and src/res/icon/).

Draws every picture of the client from scratch (Python 3 with Pillow, Debian's python3-pil).
Pictures are named by resource id: <id>.png at the size the windows are laid out for, and
<id>@2x.png, the same picture drawn at twice that size for screens scaled past 100 %.
The output is the same on every run.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True

import canvas  # noqa: E402
import controls  # noqa: E402
import frames  # noqa: E402
import scenes  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))
PNG_DIR = os.path.join(ROOT, "src", "res", "png")
ICON_DIR = os.path.join(ROOT, "src", "res", "icon")

# Every "PNG" resource by id, with the size the windows are laid out for.
SIZES = {
    109: (636, 142), 140: (1010, 643), 141: (434, 23),
    142: (22, 22), 143: (22, 22),
    144: (25, 25), 145: (25, 25), 147: (25, 25), 148: (25, 25),
    150: (272, 35), 151: (46, 35), 152: (272, 35), 164: (173, 57),
    116: (18, 18), 185: (18, 18), 158: (18, 18), 159: (18, 18), 160: (18, 18), 161: (18, 18),
    162: (18, 18), 163: (18, 18), 168: (18, 18), 169: (18, 18),
    170: (16, 16), 171: (16, 16), 172: (16, 16), 173: (16, 16), 174: (16, 16), 175: (16, 16),
    167: (332, 155), 178: (73, 28), 179: (73, 28), 180: (22, 22), 181: (22, 22),
}

ICON_SIZES = (256, 48, 32, 16)


def pictures():
    out = {
        109: scenes.update(),
        140: scenes.startup(),
        141: frames.chat_strip(),
        150: frames.caption_left(),
        151: frames.caption_middle(),
        152: frames.caption_right(),
        164: frames.logo(),
        167: frames.boss_dialog(),
    }
    for group in (controls.close_buttons, controls.login_buttons, controls.title_buttons,
                  controls.quick_link_icons, controls.confirm_buttons, controls.check_boxes):
        out.update(group())
    return out


def save(image, path, size):
    if image.size != size or image.mode != "RGBA":
        raise SystemExit(f"{path}: drawn {image.mode} {image.size}, wanted RGBA {size}")
    image.save(path, "PNG")


def main():
    os.makedirs(PNG_DIR, exist_ok=True)
    os.makedirs(ICON_DIR, exist_ok=True)
    for scale, suffix in ((1, ""), (2, "@2x")):
        canvas.OUT = scale
        drawn = pictures()
        if set(drawn) != set(SIZES):
            raise SystemExit(f"pictures drawn {sorted(drawn)} differ from the list {sorted(SIZES)}")
        for rid in sorted(drawn):
            width, height = SIZES[rid]
            save(drawn[rid], os.path.join(PNG_DIR, f"{rid}{suffix}.png"), (width * scale, height * scale))
    canvas.OUT = 1
    for size in ICON_SIZES:
        name = "128.png" if size == 256 else f"128-{size}.png"
        save(scenes.icon(size), os.path.join(ICON_DIR, name), (size, size))
    print(f"wrote {len(drawn)} pictures at 1x and 2x to {os.path.relpath(PNG_DIR, ROOT)} and "
          f"{len(ICON_SIZES)} icon sizes to {os.path.relpath(ICON_DIR, ROOT)}")


if __name__ == "__main__":
    main()
