// The transport's events: Play (as #as says), Stop, Loop, Run game, the
// way of hearing chosen, and the keys that play or stop and loop.

export function bindTransport(doc, { session, hearing, keys }) {
  const byId = (id) => doc.getElementById(id);
  byId('play').addEventListener('click', () => session.play(byId('as').value));
  byId('run').addEventListener('click', () => session.run());
  byId('stop').addEventListener('click', () => hearing.stop());
  byId('loop').addEventListener('click', () => hearing.loop(!hearing.looping));
  byId('as').addEventListener('change', () => {
    byId('as').blur();  // Space plays again, not opens the list
    hearing.hearAs(byId('as').value);
  });
  keys.on({
    play: () => (hearing.busy ? hearing.stop() : session.play(byId('as').value)),
    loop: () => hearing.loop(!hearing.looping),
  });
}
