"""svg_rects.py FILE: parses the SVG file as XML (refusing it when it is
not well-formed) and prints its width, then the number of rect elements
of each class, sorted by class, then each text element that may reach
past the picture's left or right edge ("texts outside: none" when none
may).  A text's width is bounded a character at a time by what DejaVu
Sans, the widest of the common sans-serif faces, takes at most."""
import collections
import sys
import xml.etree.ElementTree as ElementTree

NARROW = " !'(),-./:;I[]fijlrt|"
SMALL = "abcdeghknopqsuvxyz0123456789"
WIDE = "%@MWmw"  # and the controls, and every character beyond ASCII
EMS = {False: (0.45, 0.65, 0.85, 1.1), True: (0.5, 0.75, 0.9, 1.25)}  # bold: narrow, small, usual, wide


def text_width(text, size, bold):
    narrow, small, usual, wide = EMS[bold]

    def ems(c):
        if c in NARROW:
            return narrow
        if c in SMALL:
            return small
        return usual if " " <= c < "\x80" and c not in WIDE else wide

    return size * sum(ems(c) for c in text)


root = ElementTree.parse(sys.argv[1]).getroot()
svg = "{http://www.w3.org/2000/svg}"
assert root.tag == svg + "svg", root.tag
width = float(root.get("width"))
print("width", root.get("width"))
counts = collections.Counter(rect.get("class") for rect in root.iter(svg + "rect") if rect.get("class"))
for name in sorted(counts):
    print(name, counts[name])
outside = []
for text in root.iter(svg + "text"):
    content = "".join(text.itertext())
    extent = text_width(content, float(text.get("font-size", root.get("font-size"))), text.get("font-weight") == "bold")
    anchor = {"start": 0, "middle": 0.5, "end": 1}[text.get("text-anchor", "start")]
    left = float(text.get("x")) - anchor * extent
    if left < 0 or left + extent > width:
        outside.append(f"{content!r} from {left:.1f} to {left + extent:.1f}")
print("texts outside:", "; ".join(outside) if outside else "none")
