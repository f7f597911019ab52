// The side column's events: an entry of #sounds opened (a damaged one
// not), its clear action, and Rebuild.

export function bindSoundList(doc, { session }) {
  const byId = (id) => doc.getElementById(id);
  byId('rebuild').addEventListener('click', (event) => {
    event.target.blur();  // the keys go back to the page once the question is answered
    session.rebuild();
  });
  byId('sounds').addEventListener('click', (event) => {
    const row = event.target.closest('[data-number]');
    if (!row) return;
    if (event.target.classList.contains('clear')) session.clear(Number(row.dataset.number));
    else if (!row.classList.contains('fault')) session.open(Number(row.dataset.number));
  });
}
