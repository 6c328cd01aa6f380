// The replay theatre under the canvas: the timeline (REPLAY, the time and
// the length, the speed, the position and a mark at each event; a tap
// seeks there), the controls as keys and as buttons for a finger, and the
// kept plays' list. Fetched only when a replay is watched or the list is
// opened: a first frame never waits for it. Everything it does goes
// through the game's session (korvanix_theatre_do); it only draws. The
// controls, their keys and their buttons are the game's one table
// (replay/theatre_controls.hpp), handed over by korvanix_theatre_keys().
'use strict';

var korvanixTheatre = (function() {
  var CONTROLS = JSON.parse(UTF8ToString(Module._korvanix_theatre_keys()));
  var BAR_HEIGHT = 28;
  var panel = null, text = null, bar = null, pauseButton = null;
  var events = [];
  var shown = '';

  function style(css) {
    var element = document.createElement('style');
    element.textContent = css;
    document.head.appendChild(element);
  }
  style('#theatre{width:100%;padding-top:0.3em}#theatre canvas{display:block;margin:0.2em auto;' +
    'height:' + BAR_HEIGHT + 'px;touch-action:none;cursor:pointer}' +
    '#theatre-buttons{display:flex;flex-wrap:wrap;justify-content:center;max-width:30em;margin:0 auto}' +
    '#theatre button,#plays button{min-width:44px;min-height:44px;margin:2px;padding:0 0.4em;' +
    'font:16px monospace;color:#0f0;background:#021;border:1px solid #0a0;border-radius:6px}' +
    '#plays{max-height:40vh;overflow-x:hidden;overflow-y:auto;touch-action:pan-y}' +
    '#plays .play{display:flex;flex-wrap:wrap;align-items:center;justify-content:center;column-gap:0.6em;' +
    'border-top:1px solid #030}#plays .damaged{color:#ff3000}#plays button{min-height:36px;font-size:13px}');

  function state() {
    return JSON.parse(UTF8ToString(Module._korvanix_theatre()));
  }
  function act(control, value) {
    Module._korvanix_theatre_do(control, value || 0);
    draw();
  }
  function clock(ms) {
    var seconds = Math.floor(ms / 1000);
    var two = function(n) { return (n < 10 ? '0' : '') + n; };
    if (seconds >= 3600) {
      return Math.floor(seconds / 3600) + ':' + two(Math.floor(seconds / 60) % 60) + ':' + two(seconds % 60);
    }
    return Math.floor(seconds / 60) + ':' + two(seconds % 60);
  }

  // The bar's ends, in its canvas's own pixels.
  function barEnds() {
    var pad = 6 * (window.devicePixelRatio || 1);
    return [pad, bar.width - pad];
  }
  function draw() {
    if (!panel || panel.hidden) return;
    var now = state();
    if (!now || now.over) return;
    var line = 'REPLAY ' + clock(now.timeMs) + ' / ' + clock(now.lengthMs) + '  ' +
      (now.paused ? 'paused ' : '') + now.speed;
    if (line !== text.textContent) text.textContent = line;
    pauseButton.textContent = now.paused ? '\u25b6' : '\u275a\u275a';
    // The bar as wide as the picture above it, in device pixels.
    var ratio = window.devicePixelRatio || 1;
    var width = Math.max(240, document.getElementById('screen').getBoundingClientRect().width);
    var size = Math.round(width * ratio) + 'x' + Math.round(BAR_HEIGHT * ratio);
    var look = size + ' ' + now.timeMs + ' ' + now.lengthMs;
    if (look === shown) return;
    shown = look;
    if (bar.width !== Math.round(width * ratio)) {
      bar.width = Math.round(width * ratio);
      bar.height = Math.round(BAR_HEIGHT * ratio);
      bar.style.width = width + 'px';
    }
    var g = bar.getContext('2d');
    var ends = barEnds();
    var h = bar.height;
    var at = function(ms) { return ends[0] + (now.lengthMs ? Math.min(ms, now.lengthMs) / now.lengthMs : 0) * (ends[1] - ends[0]); };
    g.clearRect(0, 0, bar.width, h);
    g.fillStyle = '#444';
    g.fillRect(ends[0], h * 0.35, ends[1] - ends[0], h * 0.3);
    var head = at(now.timeMs);
    g.fillStyle = '#0f0';
    g.fillRect(ends[0], h * 0.35, head - ends[0], h * 0.3);
    g.fillStyle = '#f30';
    events.forEach(function(event) {
      var x = Math.round(at(event[1]));
      g.fillRect(x, h * 0.1, Math.max(1, ratio), h * 0.2);
      g.fillRect(x, h * 0.7, Math.max(1, ratio), h * 0.2);
    });
    g.fillStyle = '#fff';
    g.fillRect(head - 2 * ratio, h * 0.1, 4 * ratio, h * 0.8);
  }

  // A tap or click on the bar seeks to that share of the replay.
  function seekOnBar(event) {
    event.preventDefault();
    var rect = bar.getBoundingClientRect();
    var ends = barEnds();
    var x = (event.clientX - rect.left) * bar.width / rect.width;
    var share = Math.min(1, Math.max(0, (x - ends[0]) / (ends[1] - ends[0])));
    act(CONTROLS.toTime, Math.round(share * state().lengthMs));
  }

  // The control a key asks for: Ctrl's before Shift's, Shift's before the plain one.
  function controlFor(event) {
    var plain = null, shifted = null;
    for (var i = 0; i < CONTROLS.keys.length; i++) {
      var entry = CONTROLS.keys[i];
      if (entry.key !== event.key) continue;
      if (entry.ctrl) {
        if (event.ctrlKey) return entry;
      } else if (entry.shift) {
        shifted = entry;
      } else {
        plain = entry;
      }
    }
    return event.shiftKey && shifted ? shifted : plain;
  }

  function onKey(event) {
    if (!panel || panel.hidden) return;
    var entry = controlFor(event);
    // Esc is the page's own: it leaves, whatever has the focus.
    if (!entry || entry.control === CONTROLS.leave) return;
    // Held, the seeking and stepping keys repeat; the rest act once.
    if (event.repeat && !entry.repeats) return;
    act(entry.control, entry.value);
    event.preventDefault();
    event.stopPropagation();
  }

  function frame() {
    if (!panel || panel.hidden) return;
    draw();
    requestAnimationFrame(frame);
  }

  // Shows the timeline and the controls under the canvas while a replay is watched.
  function watch() {
    if (panel) return;
    events = JSON.parse(UTF8ToString(Module._korvanix_theatre_events()));
    panel = document.createElement('div');
    panel.id = 'theatre';
    panel.className = 'line';
    text = document.createElement('div');
    text.id = 'timeline-text';
    bar = document.createElement('canvas');
    bar.id = 'timeline';
    bar.title = 'Tap to seek';
    bar.addEventListener('pointerdown', seekOnBar);
    var buttons = document.createElement('div');
    buttons.id = 'theatre-buttons';
    CONTROLS.keys.forEach(function(control) {
      var button = document.createElement('button');
      button.type = 'button';
      button.textContent = control.face;
      button.title = control.says;
      button.setAttribute('aria-label', control.says);
      button.dataset.control = control.control;
      if (control.value) button.dataset.value = control.value;
      button.addEventListener('click', function(event) {
        event.preventDefault();
        if (control.control === CONTROLS.leave) {
          if (!Module.korvanixVideoBusy) location.reload();
        } else {
          act(control.control, control.value);
        }
      });
      if (control.control === CONTROLS.pause) pauseButton = button;
      buttons.appendChild(button);
    });
    panel.appendChild(text);
    panel.appendChild(bar);
    panel.appendChild(buttons);
    var note = document.getElementById('note');
    note.parentNode.insertBefore(panel, note.nextSibling);
    document.addEventListener('keydown', onKey, true);
    if (typeof fitScreen == 'function') fitScreen();
    frame();
  }

  // Watched to the end: the controls go, the line under the picture stays.
  function over() {
    if (!panel) return;
    panel.hidden = true;
    document.removeEventListener('keydown', onKey, true);
    if (typeof fitScreen == 'function') fitScreen();
  }

  // --- the kept plays --------------------------------------------------
  // Where they lie and which stay is the game's to know: asked of it.
  var list = null;

  // The play's name where the game reads it.
  function named(name) {
    var at = Module._korvanix_play_name();
    stringToUTF8(name, at, 256);
    return at;
  }
  function playText(name) {
    var text = UTF8ToString(Module._korvanix_play_text(named(name)));
    if (!text) throw new Error('its replay cannot be read');
    return text;
  }
  function download(text, fileName) {
    var url = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
    var link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function() { URL.revokeObjectURL(url); }, 1000);
  }
  function forget(name) {
    Module._korvanix_delete_play(named(name));
    showPlays();
  }
  function button(label, what, then) {
    var element = document.createElement('button');
    element.type = 'button';
    element.textContent = label;
    element.title = what;
    element.addEventListener('click', function(event) {
      event.preventDefault();
      try {
        then();
      } catch (error) {
        showLine('note', 'This play cannot be read: ' + error);
      }
    });
    return element;
  }
  function part(row, text) {
    var span = document.createElement('span');
    span.textContent = text;
    row.appendChild(span);
  }

  // The list under the canvas: each play with its date, length, final score
  // and how it ended; watch it, save it, delete it.
  function showPlays() {
    var plays = [];
    try {
      plays = JSON.parse(UTF8ToString(Module._korvanix_plays()));
    } catch (error) {
      console.warn('korvanix: the plays cannot be listed: ' + error);
    }
    if (!list) {
      list = document.createElement('div');
      list.id = 'plays';
      list.className = 'line';
      var note = document.getElementById('note');
      note.parentNode.insertBefore(list, note.nextSibling);
    }
    list.textContent = '';
    list.hidden = false;
    var head = document.createElement('div');
    var rule = JSON.parse(UTF8ToString(Module._korvanix_plays_rule()));
    head.textContent = plays.length ? 'Plays (the last ' + rule.last + ' and the ' + rule.best + ' best) '
                                    : 'No play is kept yet. ';
    head.appendChild(button('Close', 'Close the list', hidePlays));
    list.appendChild(head);
    // One line of what it was and its buttons, wrapped on a narrow phone.
    plays.forEach(function(play) {
      var row = document.createElement('div');
      row.className = play.damaged ? 'play damaged' : 'play';
      row.dataset.name = play.name;
      if (play.damaged) {
        part(row, play.name + ' damaged: ' + play.damage);
      } else {
        var seconds = Math.floor(play.lengthMs / 1000);
        part(row, play.date + ' \u00b7 ' + Math.floor(seconds / 60) + ':' + (seconds % 60 < 10 ? '0' : '') +
          seconds % 60 + ' \u00b7 score ' + play.score + ' \u00b7 ' + play.ending);
        row.appendChild(button('Watch', 'Watch this play', function() {
          Module.korvanixWatchText(playText(play.name));
        }));
        row.appendChild(button('Save', 'Save as a file', function() {
          download(playText(play.name), 'korvanix-' + play.name + '.replay');
        }));
        if (typeof window.korvanixSaveVideo === 'function') {
          row.appendChild(button('Video', 'Save as video', function() {
            window.korvanixSaveVideo(playText(play.name), 'korvanix-' + play.name);
          }));
        }
      }
      row.appendChild(button('Delete', 'Delete this play', function() { forget(play.name); }));
      list.appendChild(row);
    });
    if (typeof fitScreen == 'function') fitScreen();
  }
  function hidePlays() {
    if (!list) return;
    list.hidden = true;
    if (typeof fitScreen == 'function') fitScreen();
  }
  function togglePlays() {
    if (list && !list.hidden) hidePlays();
    else showPlays();
  }

  // The legend of the controls' keys, for the line above the picture.
  function legend() {
    return CONTROLS.line;
  }

  return { watch: watch, over: over, state: state, act: act, showPlays: showPlays, togglePlays: togglePlays,
           legend: legend };
})();
