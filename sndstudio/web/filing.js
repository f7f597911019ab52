// The file group's events: New, Save and Delete (of #number), Import (or
// a file dropped on the page), Export (of #kind, heard as #as says), the
// key that saves, and the page left with unsaved changes.

export function bindFiling(doc, { model, session, keys }) {
  const byId = (id) => doc.getElementById(id);
  byId('new').addEventListener('click', () => session.fresh());
  byId('save').addEventListener('click', () => session.save(byId('number').value));
  byId('delete').addEventListener('click', () => session.remove(byId('number').value));
  byId('export').addEventListener('click', () => session.exportAs(byId('kind').value, byId('as').value));
  byId('import').addEventListener('change', (event) => {
    const file = event.target.files[0];
    event.target.value = '';  // the same file chosen again is a choice again
    if (file) session.importFile(file);
  });
  doc.body.addEventListener('dragover', (event) => event.preventDefault());
  doc.body.addEventListener('drop', (event) => {
    event.preventDefault();
    if (event.dataTransfer.files[0]) session.importFile(event.dataTransfer.files[0]);
  });
  doc.defaultView.addEventListener('beforeunload', (event) => {
    if (!model.dirty) return;
    event.preventDefault();
    event.returnValue = '';
  });
  keys.on({ save: () => session.save(byId('number').value) });
}
