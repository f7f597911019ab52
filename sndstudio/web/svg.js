// SVG elements made and set, for the roll's drawing modules.

const SVG_NS = 'http://www.w3.org/2000/svg';

export function setAttributes(element, attributes) {
  for (const key in attributes) element.setAttribute(key, attributes[key]);
  return element;
}

export function svgElement(name, attributes = {}, parent = null) {
  const element = setAttributes(document.createElementNS(SVG_NS, name), attributes);
  if (parent) parent.append(element);
  return element;
}
