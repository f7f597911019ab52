#include "sndstudio/page.h"

namespace sndstudio {
namespace {

// The whole page.  The sound being edited lives here, as each channel's
// notes with their start ticks; the server holds nothing between requests.
constexpr char page[] = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>sndstudio</title>
<style>
body { font-family: sans-serif; margin: 0; display: flex; height: 100vh; }
#side { width: 230px; padding: 8px; border-right: 1px solid #ccc; overflow-y: auto; flex: none; }
#main { flex: 1; display: flex; flex-direction: column; min-width: 0; }
#bar, #inspector { padding: 6px 8px; border-bottom: 1px solid #ddd; display: flex; flex-wrap: wrap; gap: 6px;
  align-items: center; }
#rollbox { flex: 1; overflow: auto; position: relative; }
#sounds div { padding: 3px 4px; cursor: pointer; font-size: 13px; }
#sounds div.current { background: #dde8ff; }
#sounds div.fault { color: #a00; cursor: default; }
#message { padding: 4px 8px; font-size: 13px; color: #333; white-space: pre-wrap; min-height: 1em; }
#message.error { color: #b00; }
input[type=number] { width: 64px; }
rect.note { stroke: #0008; stroke-width: 0.5; cursor: move; }
rect.note.selected { stroke: #000; stroke-width: 2; }
rect.ch1 { fill: #d62728; } rect.ch2 { fill: #2ca02c; } rect.ch3 { fill: #1f77b4; } rect.ch4 { fill: #7f7f7f; }
rect.lane { fill: #fafafa; } rect.lane.odd { fill: #f0f0f4; }
text { font-size: 11px; fill: #555; pointer-events: none; }
</style>
</head>
<body>
<div id="side">
<div><b id="title">sndstudio</b></div>
<div id="interp"></div>
<label>hear <select id="as"><option value="game">as the game</option><option value="written">as written</option>
<option value="pc">PC speaker</option></select></label>
<div id="sounds"></div>
</div>
<div id="main">
<div id="bar">
<button id="play">Play</button><button id="stop">Stop</button>
<button id="undo">Undo</button><button id="redo">Redo</button>
<span id="channels"></span>
<button id="new">New</button>
<label>sound <input id="number" type="number" min="0" max="255"></label><button id="save">Save</button>
<button id="delete">Delete</button>
<label>import <input id="import" type="file"></label>
<select id="kind"><option>ass</option><option>aso</option><option>mid</option><option>wav</option><option>vgm</option>
</select><button id="export">Export</button>
</div>
<div id="inspector">note: <label>count <input id="count" type="number" min="0" max="1023"></label>
<label>Hz <input id="hz" type="number" step="0.1"></label> <span id="name"></span>
<label>att <input id="att" type="number" min="0" max="15"></label>
<label>ticks <input id="ticks" type="number" min="1" max="65534"></label></div>
<div id="message"></div>
<div id="rollbox"><svg id="roll" xmlns="http://www.w3.org/2000/svg"></svg></div>
<audio id="player"></audio>
</div>
<script>
'use strict';
var HZ = 111860, PXT = 2, PXS = 3, SEMIS = 84, ROW = 10, TOP = 16;
var LOW = HZ / 1023;                       // the lowest tone: count 1023
var LANE = SEMIS * PXS + 6, NOISE_LANE = 8 * ROW;
var NS = 'http://www.w3.org/2000/svg';
var svg = document.getElementById('roll'), player = document.getElementById('player');
var game = null, number = null, items = [[], [], [], []], seq = 0, dirty = false;
var undoStack = [], redoStack = [], selected = null, lastTicks = 15, lastAtt = 4, playhead = 0;
var muted = [false, false, false, false], solo = [false, false, false, false];

function $(id) { return document.getElementById(id); }
function say(text, error) { var m = $('message'); m.textContent = text; m.className = error ? 'error' : ''; }
function api(method, path, body, type) {
  var options = {method: method, headers: {}};
  if (body !== undefined) { options.body = body; options.headers['Content-Type'] = type || 'application/json'; }
  return fetch(path, options).then(function (r) {
    if (r.ok) return r;
    return r.json().then(function (j) { throw new Error(j.error || r.statusText); },
                         function () { throw new Error(r.status + ' ' + r.statusText); });
  });
}

// --- The sound: each channel's notes with their start ticks -------------
function fromSound(sound) {
  seq = 0;
  return sound.channels.map(function (notes) {
    var at = 0;
    return notes.map(function (n) {
      var item = Object.assign({start: at, seq: seq++}, n);
      at += n.ticks;
      return item;
    });
  });
}
// Notes in order of start; a later start cuts the note before it, a gap is a rest.
function toSound(all, silence) {
  return {channels: all.map(function (list, c) {
    var sorted = list.slice().sort(function (a, b) { return a.start - b.start || a.seq - b.seq; });
    var out = [], at = 0, last = null;
    function put(note, ticks) {
      while (ticks > 65534) { out.push(Object.assign({}, note, {ticks: 65534})); ticks -= 65534; }
      out.push(Object.assign({}, note, {ticks: ticks}));
    }
    sorted.forEach(function (item, i) {
      var end = item.start + item.ticks;
      if (i + 1 < sorted.length) end = Math.min(end, sorted[i + 1].start);
      if (end <= item.start && item.ticks > 0) return;  // wholly covered
      if (item.start > at) {
        var rest = c === 3 ? {white: last ? last.white : false, rate: last ? last.rate : 0, att: 15}
                           : {count: last ? last.count : 0, att: 15};
        put(rest, item.start - at);
      }
      var note = c === 3 ? {white: item.white, rate: item.rate, att: item.att} : {count: item.count, att: item.att};
      if (silence && silence[c]) note.att = 15;
      if (end - item.start === 0) out.push(Object.assign(note, {ticks: 0})); else put(note, end - item.start);
      at = Math.max(at, end);
      last = item;
    });
    return out;
  })};
}
function snapshot() { return JSON.stringify(items); }
function edit(change) {
  undoStack.push(snapshot());
  if (undoStack.length > 200) undoStack.shift();
  redoStack = [];
  change();
  dirty = true;
  draw();
}
function restore(from, to) {
  if (!from.length) return;
  to.push(snapshot());
  items = JSON.parse(from.pop());
  selected = null;
  dirty = true;
  draw();
}

// --- The roll ------------------------------------------------------------
function semitone(count) { return 12 * Math.log2((HZ / Math.max(count, 1)) / LOW); }
function countOf(semi) { return Math.max(1, Math.min(1023, Math.round(HZ / (LOW * Math.pow(2, semi / 12))))); }
function laneTop(c) { return TOP + c * LANE; }
function noteY(c, item) {
  if (c === 3) return laneTop(3) + ((item.white ? 0 : 4) + item.rate) * ROW;
  var s = Math.max(0, Math.min(SEMIS - 1, Math.round(semitone(item.count === 0 ? 1024 : item.count))));
  return laneTop(c) + (SEMIS - 1 - s) * PXS;
}
function noteHeight(c) { return c === 3 ? ROW - 1 : PXS; }
function noteName(count) {
  var hz = HZ / (count === 0 ? 1024 : count), key = Math.round(69 + 12 * Math.log2(hz / 440));
  return ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'][((key % 12) + 12) % 12] +
         (Math.floor(key / 12) - 1);
}
function place(rect, c, item) {
  rect.setAttribute('x', item.start * PXT);
  rect.setAttribute('y', noteY(c, item));
  rect.setAttribute('width', Math.max(item.ticks * PXT, 1));
  rect.setAttribute('height', noteHeight(c));
  rect.setAttribute('fill-opacity', (1 - item.att / 16).toFixed(2));
  rect.setAttribute('data-start', item.start);
  rect.setAttribute('data-ticks', item.ticks);
}
function soundTicks() {
  var most = 0;
  items.forEach(function (list) { list.forEach(function (i) { most = Math.max(most, i.start + i.ticks); }); });
  return most;
}
function draw() {
  var width = Math.max(800, (soundTicks() + 600) * PXT), height = laneTop(3) + NOISE_LANE + 4;
  var parts = [];
  for (var c = 0; c < 4; c++) {
    parts.push('<rect class="lane' + (c % 2 ? ' odd' : '') + '" data-lane="' + c + '" x="0" y="' + laneTop(c) +
               '" width="' + width + '" height="' + (c === 3 ? NOISE_LANE : LANE) + '"/>');
    parts.push('<text x="4" y="' + (laneTop(c) + 12) + '">' + (c === 3 ? 'noise' : 'tone ' + (c + 1)) + '</text>');
  }
  for (var s = 0; s * 60 * PXT < width; s++)
    parts.push('<text x="' + (s * 60 * PXT + 2) + '" y="11">' + s + ' s</text>');
  svg.setAttribute('width', width);
  svg.setAttribute('height', height);
  svg.innerHTML = parts.join('');
  var fragment = document.createDocumentFragment();
  items.forEach(function (list, c) {
    list.forEach(function (item, i) {
      if (item.att >= 15) return;  // a rest
      var rect = document.createElementNS(NS, 'rect');
      rect.setAttribute('class', 'note ch' + (c + 1) + (selected && selected.c === c && selected.i === i ? ' selected' : ''));
      rect.setAttribute('data-channel', c + 1);
      rect.setAttribute('data-index', i);
      place(rect, c, item);
      fragment.appendChild(rect);
    });
  });
  svg.appendChild(fragment);
  var line = document.createElementNS(NS, 'line');
  line.setAttribute('id', 'playhead');
  line.setAttribute('y1', 0);
  line.setAttribute('y2', height);
  line.setAttribute('stroke', '#000');
  line.setAttribute('pointer-events', 'none');
  svg.appendChild(line);
  playheadDraw();
  inspect();
}
function playheadDraw() {
  var line = $('playhead');
  if (!line) return;
  var x = (player.paused ? playhead : player.currentTime) * 60 * PXT;
  line.setAttribute('x1', x);
  line.setAttribute('x2', x);
}

// --- Editing with the mouse and the keys -----------------------------------
function tickAt(event) { var box = svg.getBoundingClientRect(); return Math.max(0, Math.round((event.clientX - box.left) / PXT)); }
function yAt(event) { return event.clientY - svg.getBoundingClientRect().top; }
var drag = null;
svg.addEventListener('mousedown', function (event) {
  var target = event.target;
  if (target.classList.contains('note')) {
    var c = Number(target.getAttribute('data-channel')) - 1, i = Number(target.getAttribute('data-index'));
    selected = {c: c, i: i};
    var box = target.getBoundingClientRect();
    drag = {c: c, i: i, rect: target, x: event.clientX, y: event.clientY, item: Object.assign({}, items[c][i]),
            resize: event.clientX > box.right - 5, before: snapshot(), moved: false};
    svg.querySelectorAll('rect.selected').forEach(function (r) { r.classList.remove('selected'); });
    target.classList.add('selected');
    inspect();
    event.preventDefault();
  } else if (yAt(event) < TOP) {
    playhead = tickAt(event) / 60;
    if (!player.paused) player.currentTime = playhead;
    playheadDraw();
  } else if (target.getAttribute('data-lane') !== null) {
    var lane = Number(target.getAttribute('data-lane')), start = tickAt(event), y = yAt(event) - laneTop(lane);
    var item = {start: start, ticks: lastTicks, att: lastAtt, seq: seq++};
    if (lane === 3) { var row = Math.max(0, Math.min(7, Math.floor(y / ROW))); item.white = row < 4; item.rate = row % 4; }
    else item.count = countOf(SEMIS - 1 - Math.floor(y / PXS));
    edit(function () { items[lane].push(item); selected = {c: lane, i: items[lane].length - 1}; });
  }
});
window.addEventListener('mousemove', function (event) {
  if (!drag) return;
  var step = event.shiftKey ? 1 : 5, dx = Math.round((event.clientX - drag.x) / PXT / step) * step;
  var item = items[drag.c][drag.i], from = drag.item;
  if (drag.resize) {
    item.ticks = Math.max(1, Math.min(65534, from.ticks + dx));
  } else {
    item.start = Math.max(0, from.start + dx);
    var semis = Math.round((drag.y - event.clientY) / PXS);
    if (drag.c === 3) { var row = Math.max(0, Math.min(7, (from.white ? 0 : 4) + from.rate - semis));
                        item.white = row < 4; item.rate = row % 4; }
    else if (semis !== 0) item.count = Math.max(1, Math.min(1023, Math.round((from.count || 1024) * Math.pow(2, -semis / 12))));
    else item.count = from.count;
  }
  drag.moved = drag.moved || JSON.stringify(item) !== JSON.stringify(from);
  place(drag.rect, drag.c, item);
  inspect();
});
window.addEventListener('mouseup', function () {
  if (!drag) return;
  if (drag.moved) {
    undoStack.push(drag.before);
    redoStack = [];
    dirty = true;
    lastTicks = items[drag.c][drag.i].ticks;
  }
  drag = null;
});
window.addEventListener('keydown', function (event) {
  if (event.target.tagName === 'INPUT' || event.target.tagName === 'SELECT') return;
  var key = event.key.toLowerCase();
  if ((event.ctrlKey || event.metaKey) && key === 'z') {
    event.preventDefault();
    if (event.shiftKey) restore(redoStack, undoStack); else restore(undoStack, redoStack);
  } else if ((event.ctrlKey || event.metaKey) && key === 'y') {
    event.preventDefault();
    restore(redoStack, undoStack);
  } else if ((key === 'delete' || key === 'backspace') && selected) {
    event.preventDefault();
    var s = selected;
    selected = null;
    edit(function () { items[s.c].splice(s.i, 1); });
  } else if (key === ' ') {
    event.preventDefault();
    if (player.paused) play(); else stop();
  }
});

// --- The inspector ---------------------------------------------------------
function inspect() {
  var item = selected && items[selected.c][selected.i];
  ['count', 'hz', 'att', 'ticks'].forEach(function (id) { $(id).disabled = !item; });
  if (!item) { $('name').textContent = ''; return; }
  var tone = selected.c < 3;
  $('count').disabled = $('hz').disabled = !tone;
  $('count').value = tone ? item.count : '';
  $('hz').value = tone ? (HZ / (item.count === 0 ? 1024 : item.count)).toFixed(1) : '';
  $('name').textContent = tone ? noteName(item.count) : (item.white ? 'white ' : 'periodic ') + item.rate;
  $('att').value = item.att;
  $('ticks').value = item.ticks;
}
function inspectorSet(apply) {
  return function () {
    if (!selected) return;
    var s = selected;
    edit(function () { apply(items[s.c][s.i]); });
  };
}
function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, Math.round(Number(v) || 0))); }
$('count').addEventListener('change', inspectorSet(function (n) { n.count = clamp($('count').value, 0, 1023); }));
$('hz').addEventListener('change', inspectorSet(function (n) { n.count = clamp(HZ / Number($('hz').value), 1, 1023); }));
$('att').addEventListener('change', inspectorSet(function (n) { n.att = lastAtt = clamp($('att').value, 0, 15); }));
$('ticks').addEventListener('change', inspectorSet(function (n) { n.ticks = lastTicks = clamp($('ticks').value, 1, 65534); }));

// --- Channels, hearing, the game --------------------------------------------
function silenced() {
  var any = solo.some(function (s) { return s; });
  return muted.map(function (m, c) { return m || (any && !solo[c]); });
}
['tone 1', 'tone 2', 'tone 3', 'noise'].forEach(function (name, c) {
  var span = document.createElement('span');
  span.innerHTML = name + ' <label>mute<input type="checkbox"></label><label>solo<input type="checkbox"></label>';
  var boxes = span.querySelectorAll('input');
  boxes[0].addEventListener('change', function () { muted[c] = boxes[0].checked; });
  boxes[1].addEventListener('change', function () { solo[c] = boxes[1].checked; });
  $('channels').appendChild(span);
});
function asChosen() {
  var as = $('as').value;
  return as === 'game' ? (game && game.interpreter ? game.interpreter : 'written') : as;
}
function play() {
  var from = playhead;
  api('POST', '/api/render?as=' + encodeURIComponent(asChosen()), JSON.stringify(toSound(items, silenced())))
    .then(function (r) { return r.blob(); })
    .then(function (blob) {
      if (player.src) URL.revokeObjectURL(player.src);
      player.src = URL.createObjectURL(blob);
      player.addEventListener('loadedmetadata', function once() {
        player.removeEventListener('loadedmetadata', once);
        player.currentTime = Math.min(from, player.duration || 0);
        player.play().catch(function () {});
        say('playing ' + player.duration.toFixed(2) + ' s');
      });
    })
    .catch(function (e) { say(e.message, true); });
}
function stop() { player.pause(); playhead = player.currentTime; playheadDraw(); }
function follow() { playheadDraw(); if (!player.paused) requestAnimationFrame(follow); }
player.addEventListener('play', follow);
$('play').addEventListener('click', play);
$('stop').addEventListener('click', stop);
$('undo').addEventListener('click', function () { restore(undoStack, redoStack); });
$('redo').addEventListener('click', function () { restore(redoStack, undoStack); });

function listLoad() {
  return api('GET', '/api/game').then(function (r) { return r.json(); }).then(function (g) {
    game = g;
    $('title').textContent = g.folder || g.file;
    $('interp').textContent = 'interpreter ' + (g.interpreter || 'unknown');
    var list = $('sounds');
    list.innerHTML = '';
    g.sounds.forEach(function (s) {
      var div = document.createElement('div');
      div.setAttribute('data-number', s.number);
      if (s.fault) { div.className = 'fault'; div.textContent = s.number + ': ' + s.fault; }
      else {
        div.textContent = s.number + ': ' + s.seconds.toFixed(2) + ' s, ' + s.notes.join('/');
        div.addEventListener('click', function () { soundLoad(s.number); });
        if (s.number === number) div.className = 'current';
      }
      list.appendChild(div);
    });
  }).catch(function (e) { say(e.message, true); });
}
function leaveAsked() { return !dirty || confirm('The sound has changes that are not saved. Leave them?'); }
function soundShow(sound, n) {
  items = fromSound(sound);
  number = n;
  undoStack = []; redoStack = []; selected = null; dirty = false; playhead = 0;
  $('number').value = n === null ? '' : n;
  draw();
  listLoad();
}
function soundLoad(n) {
  if (!leaveAsked()) return;
  api('GET', '/api/sound/' + n).then(function (r) { return r.json(); })
    .then(function (sound) { soundShow(sound, n); say('sound ' + n); })
    .catch(function (e) { say(e.message, true); });
}
$('new').addEventListener('click', function () {
  if (!leaveAsked()) return;
  var used = game ? game.sounds.map(function (s) { return s.number; }) : [];
  var free = 0;
  while (used.indexOf(free) >= 0) free++;
  soundShow({channels: [[], [], [], []]}, null);
  $('number').value = game && game.folder ? free : 0;
  say('a new sound');
});
$('save').addEventListener('click', function () {
  var n = Number($('number').value);
  api('PUT', '/api/sound/' + n, JSON.stringify(toSound(items)))
    .then(function () { number = n; dirty = false; say('saved as sound ' + n); return listLoad(); })
    .catch(function (e) { say(e.message, true); });
});
$('delete').addEventListener('click', function () {
  var n = Number($('number').value);
  if (!confirm('Delete sound ' + n + ' from the game?')) return;
  api('DELETE', '/api/sound/' + n).then(function () { dirty = false; say('deleted sound ' + n); return listLoad(); })
    .catch(function (e) { say(e.message, true); });
});
function importBytes(file) {
  file.arrayBuffer().then(function (bytes) {
    return api('POST', '/api/import', bytes, 'application/octet-stream');
  }).then(function (r) { return r.json(); }).then(function (reply) {
    edit(function () { items = fromSound(reply.sound); selected = null; });
    say('imported ' + file.name + (reply.notices.length ? ':\n' + reply.notices.join('\n') : ''));
  }).catch(function (e) { say(e.message, true); });
}
$('import').addEventListener('change', function () { if (this.files[0]) importBytes(this.files[0]); });
document.body.addEventListener('dragover', function (event) { event.preventDefault(); });
document.body.addEventListener('drop', function (event) {
  event.preventDefault();
  if (event.dataTransfer.files[0]) importBytes(event.dataTransfer.files[0]);
});
$('export').addEventListener('click', function () {
  var kind = $('kind').value;
  api('POST', '/api/export?kind=' + kind + '&as=' + encodeURIComponent(asChosen()), JSON.stringify(toSound(items)))
    .then(function (r) { return r.blob(); }).then(function (blob) {
      var a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = 'sound' + (number === null ? '' : '.' + number) + '.' + kind;
      document.body.appendChild(a);
      a.click();
      a.remove();
    }).catch(function (e) { say(e.message, true); });
});
window.addEventListener('beforeunload', function (event) { if (dirty) { event.preventDefault(); event.returnValue = ''; } });

listLoad().then(function () {
  var first = game && game.sounds.filter(function (s) { return !s.fault; })[0];
  if (first) soundLoad(first.number); else soundShow({channels: [[], [], [], []]}, null);
});
</script>
</body>
</html>
)PAGE";

constexpr web_file files[] = {{"index.html", {page, sizeof page - 1}, "text/html; charset=utf-8"}};

}  // namespace

std::span<const web_file> web_files() { return files; }

}  // namespace sndstudio
