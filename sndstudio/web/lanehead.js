// The lanes' heads (keyboard.js draws them in #channels): a mute or solo
// toggle pressed silences its channel at once (hearing.silence) and shows
// aria-pressed; a tone lane's name or a key of its keyboard pressed makes
// that lane the active one, where typed notes go.  Their presses are not
// the roll's gestures.

// The CSS custom properties of the channels' colours (GET /api/game's
// "colours", one a channel): [["--ch1", "#E69F00"], ...].
export function colourProperties(colours) {
  return colours.map((colour, c) => ['--ch' + (c + 1), colour]);
}

export function bindLaneHeads(doc, { model, hearing }) {
  const channels = doc.getElementById('channels');
  channels.addEventListener('mousedown', (event) => {
    const key = event.target.closest('rect.key');
    if (key) model.setActive(Number(key.dataset.channel) - 1);
    else if (event.target.closest('button')) event.stopPropagation();
  });
  channels.addEventListener('click', (event) => {
    const button = event.target.closest('button');
    if (!button) return;
    button.blur();  // the keys go back to the page: Space plays, not presses it again
    const channel = Number(button.closest('.lanename').dataset.channel) - 1;
    if (button.classList.contains('lane')) return model.setActive(channel);
    const mode = button.classList.contains('mute') ? 'mute' : 'solo';
    const on = button.getAttribute('aria-pressed') !== 'true';
    button.setAttribute('aria-pressed', on);
    hearing.silence(channel, mode, on);
  });
}
