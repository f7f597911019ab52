// How the sound is heard: the choices of #as, what the studio's
// rendering takes for each, and how the game's interpreter is told.

// The interpreter "as the game" means (GET /api/game): the game's own,
// else the one ScummVM takes for such a game; null where neither is told.
export function gameInterpreter(game) { return game?.interpreter ?? game?.interpreter_default ?? null; }

// What the studio's rendering takes for the choice of #as: "game" is the
// game's interpreter (gameInterpreter).
export function heardAs(as, interpreter) { return as === 'game' ? interpreter ?? 'written' : as; }

// Whether the audio of as comes whole from the studio (POST /api/render),
// not as the tracks of spans.
export function comesWhole(as) { return as === 'scummvm'; }

// "interpreter 2.936 (from KQ1.wag)", "interpreter 2.917 (as -a
// states)", or, where the game does not say, what it is heard as.
export function interpreterText(game) {
  if (game.interpreter) {
    const from = game.interpreter_from;
    return 'interpreter ' + game.interpreter + (from === '-a' ? ' (as -a states)' : from ? ' (from ' + from + ')' : '');
  }
  const heard = gameInterpreter(game);
  return 'interpreter unknown' + (heard ? ': heard as ' + heard + ', as ScummVM takes such a game' : '');
}

// The choices of #as, [value, label]: the game's interpreter first, then
// as written, each version games shipped with (GET /api/game's
// "versions"), the PC speaker and ScummVM.
export function asChoices(game) {
  const own = gameInterpreter(game);
  const ownLabel = !own ? 'as the game (as written)'
    : game.interpreter ? 'as the game (' + own + ')' : 'as the game (' + own + ', ScummVM\'s choice)';
  return [['game', ownLabel], ['written', 'as written'],
    ...(game.versions ?? []).map((v) => [v, 'interpreter ' + v]),
    ['pc', 'PC speaker'], ['scummvm', 'ScummVM']];
}
