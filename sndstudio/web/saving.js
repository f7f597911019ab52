// What a save or a delete asks before it goes, and the condition it sends
// (api.js): a number checked, the question before replacing a sound other
// than the one opened, the ETag of what was opened or listed.  No DOM.

export const MOST_SOUNDS = 256;
export const NUMBER_RULE = 'the sound number is a whole number from 0 to ' + (MOST_SOUNDS - 1);

// The sound number a field holds, or null.
export function numberOf(text) {
  const trimmed = String(text).trim();
  const n = Number(trimmed);
  return /^\d+$/.test(trimmed) && n < MOST_SOUNDS ? n : null;
}

// The lowest number the game's list leaves free.
export function freeNumber(sounds) {
  const used = new Set(sounds.map((s) => s.number));
  let free = 0;
  while (used.has(free)) free++;
  return free;
}

function described(sound) {
  return 'sound ' + sound.number + (sound.fault ? ' (damaged: ' + sound.fault + ')' : ' (' + sound.seconds.toFixed(1) + ' s)');
}

// {question (null where none is needed), condition} of a save as number:
// opened is {number, etag} of the sound opened, or null; sounds the game's
// list.
export function saveCondition(number, opened, sounds) {
  if (opened && opened.number === number) return { question: null, condition: { etag: opened.etag } };
  const listed = sounds.find((s) => s.number === number);
  if (!listed) return { question: null, condition: { free: true } };
  return { question: 'Replace ' + described(listed) + '?', condition: listed.etag ? { etag: listed.etag } : null };
}

// {question, condition} of a delete of number, or {refusal}.
export function deleteCondition(number, opened, sounds) {
  const listed = sounds.find((s) => s.number === number);
  if (!listed) return { refusal: 'no sound ' + number + ' in the game' };
  const etag = opened && opened.number === number ? opened.etag : listed.etag;
  return { question: 'Delete ' + described(listed) + ' from the game?', condition: etag ? { etag } : null };
}
