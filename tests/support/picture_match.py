"""When two pictures of the same frame match: the rule the browser test and
the Windows tests hold the other builds' pictures to against the Linux
desktop's.

A picture matches when no more than MAX_SHARE of its pixels differ from the
reference by more than PIXEL_TOLERANCE in some channel (0-255). The builds
draw through different GL stacks (desktop Mesa, Chromium's ANGLE on
SwiftShader, Wine's OpenGL layer on Mesa) and their text through different
rasterizers: filtered edges and blended fades round a few counts apart
everywhere (hence the per-pixel tolerance), and a glyph edge can come out a
whole hinting step apart (hence the share). A wrong picture (another frame, a
missing layer, a shifted image, a wrong colour) differs over far more than
1 % of the frame.
"""
from PIL import ImageChops

PIXEL_TOLERANCE = 24
MAX_SHARE = 0.01


def compare(reference, picture):
    """(share of pixels beyond the tolerance, largest difference, the
    difference picture) of two pictures of the same size."""
    a = reference.convert("RGB")
    b = picture.convert("RGB")
    r, g, bl = ImageChops.difference(a, b).split()
    worst = ImageChops.lighter(ImageChops.lighter(r, g), bl)
    histogram = worst.histogram()
    beyond = sum(histogram[PIXEL_TOLERANCE + 1:])
    largest = max((v for v, n in enumerate(histogram) if n), default=0)
    return beyond / (a.size[0] * a.size[1]), largest, worst.point(lambda v: 255 if v > PIXEL_TOLERANCE else v * 4)
