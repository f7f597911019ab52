"""svg_rects.py FILE: parses the SVG file as XML (refusing it when it is
not well-formed) and prints its width, then the number of rect elements
of each class, sorted by class."""
import collections
import sys
import xml.etree.ElementTree as ElementTree

root = ElementTree.parse(sys.argv[1]).getroot()
svg = "{http://www.w3.org/2000/svg}"
assert root.tag == svg + "svg", root.tag
print("width", root.get("width"))
counts = collections.Counter(rect.get("class") for rect in root.iter(svg + "rect") if rect.get("class"))
for name in sorted(counts):
    print(name, counts[name])
