// A question asked in the page's own dialog (#question): its text, then
// OK (#question-ok, focused: Enter answers it) or Cancel
// (#question-cancel); Esc cancels.  While it
// is open the page's keys are held, as for every dialog of the page.

export class Question {
  #dialog;
  #text;
  #answered = null;  // resolves the open question's promise

  // dialog: the page's <dialog id="question">, built here once.
  constructor(dialog) {
    const doc = dialog.ownerDocument;
    this.#dialog = dialog;
    this.#text = doc.createElement('p');
    this.#text.id = 'question-text';
    const form = doc.createElement('form');
    form.method = 'dialog';
    form.className = 'question-buttons';
    for (const [id, value, label] of [['question-ok', 'ok', 'OK'], ['question-cancel', 'cancel', 'Cancel']]) {
      const button = doc.createElement('button');
      Object.assign(button, { id, value, textContent: label, autofocus: value === 'ok' });
      form.append(button);
    }
    dialog.replaceChildren(this.#text, form);
    dialog.addEventListener('close', () => {
      const answered = this.#answered;
      this.#answered = null;
      answered?.(dialog.returnValue === 'ok');
    });
  }

  // Resolves true once OK is pressed, false for Cancel or Esc; false at
  // once where a question is open already.
  ask(text) {
    if (this.#dialog.open) return Promise.resolve(false);
    return new Promise((resolve) => {
      this.#answered = resolve;
      this.#text.textContent = text;
      this.#dialog.returnValue = '';
      this.#dialog.showModal();
    });
  }
}
