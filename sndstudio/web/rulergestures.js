// The ruler's events: a press sets the cursor there, on the grid (to the
// tick with Shift), and moves what plays to it; a drag from it selects,
// as a rectangle from the ruler's foot that reaches down through every
// lane while the pointer stays on the ruler (marquee.js).  A press takes
// the keys from a field.

import { snap } from './grid.js';
import { CLICK_PX, Marquee } from './marquee.js';

export function bindRuler(doc, { model, roll, hearing }) {
  const ruler = doc.getElementById('ruler'), win = doc.defaultView;
  const limits = model.limits;
  let press = null;

  ruler.addEventListener('mousedown', (event) => {
    if (event.button !== 0) return;
    event.preventDefault();  // no text selected by a drag, nor a field focused
    if (doc.activeElement !== doc.body && typeof doc.activeElement?.blur === 'function') doc.activeElement.blur();
    const hit = roll.hit(event);
    // The rectangle starts at the ruler's foot, the top of the lanes.
    const foot = ruler.getBoundingClientRect().bottom - doc.getElementById('roll').getBoundingClientRect().top;
    press = { x: event.clientX, y: event.clientY, dragged: false,
      marquee: new Marquee(roll, { ...hit, y: Math.max(0, foot) }, { add: event.shiftKey, fromRuler: true }) };
    model.setCursor(event.shiftKey ? Math.round(hit.tick) : snap(model.grid, hit.tick));
    hearing.seek(model.cursor / limits.ticks_per_second);
  });

  win.addEventListener('mousemove', (event) => {
    if (!press) return;
    if (!press.dragged && Math.hypot(event.clientX - press.x, event.clientY - press.y) < CLICK_PX) return;
    press.dragged = true;
    press.marquee.follow(roll.hit(event));
  });

  win.addEventListener('mouseup', (event) => {
    const ended = press;
    press = null;
    if (ended?.dragged) ended.marquee.end(roll.hit(event), model);
  });
}
