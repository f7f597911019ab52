// A rectangle selection dragged over the roll (rect.marquee): drawn as
// the pointer goes, and, once let go, the notes it touches selected
// (added to the selection with Shift held at the press).  One begun on
// the ruler reaches down through every lane while the pointer stays on
// the ruler.

// A press that moves less than this far (px) is a click, not a drag.
export const CLICK_PX = 3;

export class Marquee {
  #roll;
  #down;
  #add;
  #fromRuler;

  // down: the press's hit (roll coordinates, as roll.hit gives).
  constructor(roll, down, { add = false, fromRuler = false } = {}) {
    this.#roll = roll;
    this.#down = down;
    this.#add = add;
    this.#fromRuler = fromRuler;
  }

  follow(hit) { this.#roll.marquee(this.#corners(hit)); }

  end(hit, editor) {
    this.#roll.marquee(null);
    const { x0, y0, x1, y1 } = this.#corners(hit);
    editor.selectMany(this.#roll.notesIn(x0, y0, x1, y1), this.#add);
  }

  #corners(hit) {
    const down = this.#down, y1 = this.#fromRuler && hit.y <= down.y ? this.#roll.lanes.height : hit.y;
    return { x0: down.x, y0: down.y, x1: hit.x, y1 };
  }
}
