// The import's dialog (#importer): what each MIDI channel of the file
// feeds, a transposition, and Arrange with its arpeggio's step, sent as
// sndimport's options (api.js's import: map, noise, transpose, arrange,
// step).  A VGM file, which comes in as it plays, takes the transposition
// alone.  The choices left as they open make no option: the import is
// plain sndimport's.
//
// A row feeds the tone channels as sndimport chooses them ('tones'), tone
// 1, 2 or 3 ('tone1'...), the noise, or nothing.  One row at most feeds
// the noise (-n); one row naming a tone channel or nothing makes a map
// (-m), which leaves out every MIDI channel it does not name, so the rows
// still on 'tones' are dealt to the tone channels no row names, in
// channel order and in turn (to all three where each is named).

export const FEEDS = [['tones', 'tones (as sndimport chooses)'], ['tone1', 'tone 1'], ['tone2', 'tone 2'],
  ['tone3', 'tone 3'], ['noise', 'noise'], ['none', 'nothing']];
export const DRUMS = 10;  // the MIDI channel sndimport's noise takes where -n is not given
const TONE_FEEDS = { tone1: 1, tone2: 2, tone3: 3 };
const TRANSPOSE_SEMITONES = 48;  // either way
const STEP_TICKS = { least: 1, most: 8 };

// What a channel of the census feeds before any choice: the drums the noise.
export function feedsOf(channels) {
  return channels.map(({ channel, drums }) => ({ midi: channel, feed: drums ? 'noise' : 'tones' }));
}

// The rows with MIDI channel midi feeding feed: where that is the noise,
// the row that fed it goes to 'tones', as sndimport places a channel -n
// does not name.
export function feedsWith(feeds, midi, feed) {
  return feeds.map((row) => {
    if (row.midi === midi) return { midi, feed };
    return feed === 'noise' && row.feed === 'noise' ? { midi: row.midi, feed: 'tones' } : row;
  });
}

// "1/2,3/": the map of the rows, or null where sndimport's own choice stands.
export function mapOf(feeds) {
  const tone = (row) => TONE_FEEDS[row.feed] ?? null;
  if (!feeds.some((row) => tone(row) !== null || row.feed === 'none')) return null;
  const lists = [[], [], []];
  const named = new Set(feeds.map(tone).filter((k) => k !== null));
  let free = [1, 2, 3].filter((k) => !named.has(k));
  if (!free.length) free = [1, 2, 3];
  let dealt = 0;
  for (const row of feeds) {
    const k = row.feed === 'tones' ? free[dealt++ % free.length] : tone(row);
    if (k !== null) lists[k - 1].push(row.midi);
  }
  return lists.map((list) => list.join(',')).join('/');
}

// The query's options of the choices ({map, noise, transpose, arrange,
// step}, each only where it is not sndimport's default); the texts of the
// fields go as typed, for the studio to check as sndimport does.
export function importOptions({ feeds, transpose, arrange, step }) {
  const options = {};
  const map = mapOf(feeds);
  if (map !== null) options.map = map;
  const noise = feeds.find((row) => row.feed === 'noise')?.midi ?? 0;
  if (noise !== DRUMS && (noise !== 0 || feeds.some((row) => row.midi === DRUMS))) options.noise = String(noise);
  const semitones = String(transpose).trim();
  if (semitones !== '' && semitones !== '0') options.transpose = semitones;
  if (arrange) {
    options.arrange = '1';
    const ticks = String(step).trim();
    if (ticks !== '') options.step = ticks;
  }
  return options;
}

function element(doc, tag, fields = {}, ...children) {
  const made = Object.assign(doc.createElement(tag), fields);
  made.append(...children);
  return made;
}

// The dialog's controls, empty of any file's rows.
function controls(doc) {
  const number = (id, min, max) => element(doc, 'input', { id, type: 'number', min, max });
  return [
    element(doc, 'h3', { id: 'import-title' }),
    element(doc, 'p', { id: 'import-vgm', textContent: 'A VGM file comes in as it plays, on the chip\'s channels.' }),
    element(doc, 'table', { id: 'import-channels' }),
    element(doc, 'div', { className: 'import-row' }, element(doc, 'label', {}, 'transpose ',
      number('import-transpose', -TRANSPOSE_SEMITONES, TRANSPOSE_SEMITONES), ' semitones')),
    element(doc, 'div', { className: 'import-row', id: 'import-arranging' },
      element(doc, 'label', { title: 'the top line, the inner notes broken into an arpeggio, the bass' },
        element(doc, 'input', { id: 'import-arrange', type: 'checkbox' }), 'Arrange for three voices'),
      element(doc, 'label', {}, ' arpeggio step ', number('import-step', STEP_TICKS.least, STEP_TICKS.most),
        ' ticks')),
    element(doc, 'div', { id: 'import-said' }),
    element(doc, 'div', { className: 'import-buttons' },
      element(doc, 'button', { id: 'import-go', textContent: 'Import' }),
      element(doc, 'button', { id: 'import-cancel', textContent: 'Cancel' })),
  ];
}

// A census's channel as a row: its number, its notes, what it feeds.
function rowOf(doc, { channel, notes, drums }) {
  const select = element(doc, 'select', {},
    ...FEEDS.map(([value, label]) => element(doc, 'option', { value, textContent: label })));
  select.dataset.midi = channel;
  return element(doc, 'tr', {}, element(doc, 'td', { textContent: channel + (drums ? ' (drums)' : '') }),
    element(doc, 'td', { textContent: notes.toLocaleString('en-US') }), element(doc, 'td', {}, select));
}

export class ImportDialog {
  #dialog;
  #doc;
  #byId;
  #feeds = [];
  #importWith = null;  // what Import calls, while the dialog is open
  #busy = false;

  // dialog: the page's <dialog id="importer">, built here once.
  constructor(dialog) {
    const doc = dialog.ownerDocument;
    this.#dialog = dialog;
    this.#doc = doc;
    this.#byId = (id) => doc.getElementById(id);
    dialog.replaceChildren(...controls(doc));
    const byId = this.#byId;
    byId('import-arrange').addEventListener('change', () => this.#drawStep());
    byId('import-channels').addEventListener('change', (event) => {
      this.#feeds = feedsWith(this.#feeds, Number(event.target.dataset.midi), event.target.value);
      this.#drawFeeds();
    });
    byId('import-go').addEventListener('click', () => this.#go());
    byId('import-cancel').addEventListener('click', () => dialog.close());
    dialog.addEventListener('close', () => { this.#importWith = null; });
  }

  // Opens for the file named name of census (POST /api/import/channels),
  // its choices as sndimport's defaults.  Import calls importWith(options)
  // and closes once it resolves, or shows what it throws and stays open;
  // Cancel (or Esc) closes, and nothing is imported.
  open(name, census, importWith) {
    const byId = this.#byId, doc = this.#doc, midi = census.kind === 'midi';
    this.#importWith = importWith;
    this.#feeds = midi ? feedsOf(census.channels) : [];
    byId('import-title').textContent = 'Import ' + name;
    byId('import-vgm').hidden = midi;
    byId('import-channels').hidden = byId('import-arranging').hidden = !midi;
    const head = element(doc, 'tr', {},
      ...['MIDI channel', 'notes', 'feeds'].map((text) => element(doc, 'th', { textContent: text })));
    byId('import-channels').replaceChildren(head, ...census.channels.map((c) => rowOf(doc, c)));
    byId('import-transpose').value = 0;
    byId('import-arrange').checked = false;
    byId('import-step').value = STEP_TICKS.least;
    this.#say('');
    this.#drawStep();
    this.#drawFeeds();
    if (!this.#dialog.open) this.#dialog.showModal();
  }

  #drawFeeds() {
    for (const { midi, feed } of this.#feeds) this.#dialog.querySelector(`select[data-midi="${midi}"]`).value = feed;
  }

  #drawStep() { this.#byId('import-step').disabled = !this.#byId('import-arrange').checked; }

  #say(text, error = false) {
    const said = this.#byId('import-said');
    said.textContent = text;
    said.classList.toggle('error', error);
  }

  async #go() {
    const importWith = this.#importWith, byId = this.#byId;
    if (!importWith || this.#busy) return;
    const options = importOptions({ feeds: this.#feeds, transpose: byId('import-transpose').value,
      arrange: byId('import-arrange').checked, step: byId('import-step').value });
    this.#busy = true;
    byId('import-go').disabled = true;
    this.#say('importing...');
    try {
      await importWith(options);
      if (this.#importWith === importWith) this.#dialog.close();
    } catch (e) {
      this.#say('not imported: ' + e.message, true);
    } finally {
      this.#busy = false;
      byId('import-go').disabled = false;
    }
  }
}
