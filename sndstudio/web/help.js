// The page's help (? or the ? button): every key, gesture and MIDI
// keyboard's use of keymap.js in the #help dialog, built once.

import { GESTURES, KEYS, MIDI } from './keymap.js';

function table(doc, heading, rows) {
  const section = doc.createElement('section');
  const title = doc.createElement('h3');
  title.textContent = heading;
  const list = doc.createElement('table');
  for (const [what, does] of rows) {
    const row = list.insertRow();
    const name = doc.createElement('th');
    name.textContent = what;
    row.append(name);
    row.insertCell().textContent = does;
  }
  section.append(title, list);
  return section;
}

export class Help {
  #dialog;

  constructor(dialog) {
    const doc = dialog.ownerDocument;
    this.#dialog = dialog;
    const close = doc.createElement('button');
    close.textContent = 'Close';
    close.addEventListener('click', () => dialog.close());
    dialog.replaceChildren(table(doc, 'Keys', KEYS), table(doc, 'Mouse', GESTURES),
      table(doc, 'MIDI keyboard', MIDI), close);
  }

  get open() { return this.#dialog.open; }

  toggle() {
    if (this.#dialog.open) this.#dialog.close(); else this.#dialog.showModal();
  }
}

// The ? button and the ? key show or hide it.
export function bindHelp(doc, { help, keys }) {
  doc.getElementById('helpbutton').addEventListener('click', () => help.toggle());
  keys.on({ help: () => help.toggle() });
}
