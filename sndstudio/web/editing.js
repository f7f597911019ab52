// The edit group's events: Undo, Redo and Quantize, and the keys that
// edit the selection (keymap.js names each).

import { lineShift } from './typing.js';

export function bindEditing(doc, { model, keys }) {
  const byId = (id) => doc.getElementById(id);
  byId('undo').addEventListener('click', () => model.undo());
  byId('redo').addEventListener('click', () => model.redo());
  byId('quantize').addEventListener('click', () => model.quantize());
  keys.on({
    undo: () => model.undo(),
    redo: () => model.redo(),
    selectAll: () => model.selectAll(),
    selectNone: () => model.selectNone(),
    delete: () => model.removeSelection(),
    transpose: ({ amount }) => model.transpose(amount),
    nudge: ({ unit, amount }) => model.moveSelection({ ticks: unit === 'step' ? lineShift(model, amount) : amount }),
    soften: ({ amount }) => model.soften(amount),
    copy: () => model.copy(),
    cut: () => model.cut(),
    paste: () => model.paste(),
    duplicate: () => model.duplicate(),
    quantize: () => model.quantize(),
  });
}
