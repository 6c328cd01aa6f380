// The replay theatre in the page: every control, by key and by a finger's
// tap on its button, lands on a pass where the page holds exactly the state
// the headless program's straight replay holds at that pass (its dump of
// every pass); the events are where the state says they are; a tap on the
// timeline seeks there. Then the kept plays' list: it survives a reload,
// shows a damaged play as damaged and lets it be deleted, and keeps the
// last 20 and the 10 best.
//
//   node theatre_test.mjs     (after `make web`; `make test-web` runs it)
// KORVANIX_HEADLESS names the headless program (the Makefile gives
// build/release/korvanix): the straight replay's dumps come from it.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  REPO, runPageTest, dump, tap, waitForFrames, playClock, passAt, emulateDevice,
} from './harness.mjs';

const HEADLESS = process.env.KORVANIX_HEADLESS || join(REPO, 'build', 'release', 'korvanix');
const FIXTURE = 'win.replay';
// The controls as korvanix_theatre_do numbers them (theatre.js).
const C = { PAUSE: 0, SLOWER: 1, FASTER: 2, STEP: 3, STEP_BACK: 4, SEEK_BY: 5, START: 6, END: 7, PREVIOUS: 8, NEXT: 9 };
// The longest a pass may take on the timeline, for a tap on it, whose
// moment is only as exact as the pixel.
const LONGEST_GAP_MS = 2000;

// The headless program's dump of every pass of `text`, by pass.
function straightDumps(text) {
  const work = mkdtempSync(join(tmpdir(), 'korvanix-theatre-test-'));
  try {
    const file = join(work, 'fixture.replay');
    writeFileSync(file, text);
    const run = spawnSync(HEADLESS, ['--headless', '--replay', file, '--dump-every', '1'],
      { encoding: 'utf8', timeout: 120000, maxBuffer: 1 << 30 });
    if (run.status !== 0) throw new Error(`the headless replay failed (${run.status}): ${run.stderr}`);
    const byPass = new Map();
    for (const line of run.stdout.trim().split('\n')) {
      const state = JSON.parse(line);
      if (!byPass.has(state.passes)) byPass.set(state.passes, state);
    }
    // The last pass ends the replay and is dumped only after the shut-down,
    // which stops the sound: of that dump, all but the sound.
    const last = Math.max(...byPass.keys());
    delete byPass.get(last).soundPlaying;
    return byPass;
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

// The fields of the straight replay's dump the page's differs in.
const differing = (page, straight) => straight === SKIPPED ? [] : straight ? Object.keys(straight)
  .filter((key) => JSON.stringify(page[key]) !== JSON.stringify(straight[key]))
  .map((key) => `${key}: ${JSON.stringify(page[key])} != ${JSON.stringify(straight[key])}`) : ['no such pass'];

const theatreState = (page) => page.evaluate(() => korvanixTheatre.state());
// The theatre and the game's state read together, with no frame between.
const both = (page) => page.evaluate(() => ({ at: korvanixTheatre.state(), state: Module.korvanixDump() }));

async function watch(page, text) {
  // The game started: the text is for the next load, not this one.
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixDump, null, { timeout: 30000 });
  await Promise.all([page.waitForEvent('load', { timeout: 20000 }),
    page.evaluate((t) => Module.korvanixWatchText(t), text)]);
  try {
    await page.waitForFunction(() => typeof korvanixTheatre !== 'undefined' && document.getElementById('theatre') &&
      Module.korvanixDump().watching === true, null, { timeout: 60000, polling: 20 });
  } catch (error) {
    const seen = await page.evaluate(() => ({
      theatre: typeof korvanixTheatre, panel: !!document.getElementById('theatre'),
      watching: typeof Module !== 'undefined' && Module.korvanixDump ? Module.korvanixDump().watching : 'no game yet',
      note: document.getElementById('note').textContent,
    })).catch((why) => String(why));
    throw new Error(`the replay is not watched: ${JSON.stringify(seen)}: ${error}`);
  }
}

// Without the headless program the seeks are still made, but not held to
// a straight replay, as the replay test skips its cross checks.
const SKIPPED = 'skipped';
const haveHeadless = existsSync(HEADLESS);
if (!haveHeadless) {
  console.log(`skip: no headless program at ${HEADLESS}, so the seeks are not held to a straight replay ` +
    '(build it: cmake --preset release && cmake --build --preset release --target korvanix)');
}
const fixture = readFileSync(join(REPO, 'tests', 'replays', FIXTURE), 'utf8');
// The play's one clock, from the second reader: a seek lands on the last
// pass whose frame was up by its moment, as a moment on the command line does.
const clock = playClock(fixture);
const straight = haveHeadless ? straightDumps(fixture) : null;
const straightAt = (pass) => (straight ? straight.get(pass) : SKIPPED);

const theatreStatus = await runPageTest({ device: { viewport: { width: 480, height: 800 } } }, async ({ page, server, check }) => {
  await page.goto(server.url);
  await watch(page, fixture);
  const events = await page.evaluate(() => JSON.parse(UTF8ToString(Module._korvanix_theatre_events())));
  let at = await theatreState(page);
  const lastPass = at.lastPass;
  if (straight) {
    check('the theatre reads the whole replay', lastPass === Math.max(...straight.keys()),
      `${lastPass} passes, headless ${straight.size} dumps`);

    // The events are where the straight replay's state says they are.
    const was = (pass) => straight.get(pass - 1) || {};
    const now = (pass) => straight.get(pass) || {};
    const EVENT_RULES = {
      login: (p) => was(p).screenState === 0 && now(p).screenState === 1,
      'a host appears': (p) => now(p).activeHostCount > (was(p).screenState === 1 ? was(p).activeHostCount : 0),
      'a crack ends': (p) => now(p).hacks === was(p).hacks + 1,
      EXIT: (p) => was(p).screenState === 1 && now(p).screenState === 0,
    };
    const kinds = new Set(events.map((event) => event[2]));
    const wrong = events.filter(([pass, , kind]) => EVENT_RULES[kind] && !EVENT_RULES[kind](pass));
    check(`the events (${events.length}: ${[...kinds].join(', ')}) are where the state changes`,
      events.length > 3 && kinds.has('login') && kinds.has('a crack ends') && wrong.length === 0, JSON.stringify(wrong));
  }
  const marks = await page.evaluate(() => document.getElementById('timeline').width > 0);
  check('the timeline is drawn under the canvas, not over it', marks && await page.evaluate(() =>
    document.getElementById('timeline').getBoundingClientRect().top >=
      document.getElementById('screen').getBoundingClientRect().bottom - 0.5));

  // 1. The keys, paused: each lands where it says, on the straight state.
  await page.keyboard.press('Space');
  at = await theatreState(page);
  check('Space pauses', at.paused === true, JSON.stringify(at));
  const firstEvent = events[0][0];
  const lastEvent = events[events.length - 1][0];
  check('the theatre\'s length is the play\'s clock\'s', at.lengthMs === clock[clock.length - 1] &&
    lastPass === clock.length, `${at.lengthMs} ms in ${lastPass} passes, ${clock[clock.length - 1]} in ${clock.length}`);
  const seekBy = (ms) => (before, after) => {
    const target = Math.min(Math.max(before.timeMs + ms, 0), after.lengthMs);
    return after.pass === passAt(clock, target) && after.timeMs === clock[after.pass - 1];
  };
  const KEY_CASES = [
    ['End goes to the last pass', 'End', (b, a) => a.pass === lastPass],
    ['Shift+Left goes back 30 s', 'Shift+ArrowLeft', seekBy(-30000)],
    ['Left goes back 5 s', 'ArrowLeft', seekBy(-5000)],
    [', goes one pass back', 'Comma', (b, a) => a.pass === b.pass - 1],
    ['. goes one pass on', 'Period', (b, a) => a.pass === b.pass + 1],
    ['Home goes to the start', 'Home', (b, a) => a.pass === 1],
    ['Ctrl+Left at the start stays', 'Control+ArrowLeft', (b, a) => a.pass === 1],
    ['Right goes on 5 s', 'ArrowRight', seekBy(5000)],
    ['Shift+Right goes on 30 s', 'Shift+ArrowRight', seekBy(30000)],
    ['Ctrl+Right goes to the next event', 'Control+ArrowRight',
      (b, a) => a.pass === events.find((e) => e[0] > b.pass)[0]],
    ['Ctrl+Left goes to the event before', 'Control+ArrowLeft',
      (b, a) => a.pass === [...events].reverse().find((e) => e[0] < b.pass)[0]],
    ['End at the last pass stays there', 'End', (b, a) => a.pass === lastPass],
    ['Ctrl+Left from the end goes to the last event', 'Control+ArrowLeft', (b, a) => a.pass === lastEvent],
    ['Shift+Left from the last event, over a snapshot', 'Shift+ArrowLeft', seekBy(-30000)],
  ];
  for (const [name, key, lands] of KEY_CASES) {
    const before = await theatreState(page);
    await page.keyboard.press(key);
    const { at: after, state } = await both(page);
    const apart = differing(state, straightAt(state.passes));
    check(`key ${name}`, lands(before, after) && after.paused && state.passes === after.pass && apart.length === 0,
      `from ${JSON.stringify(before)} to ${JSON.stringify(after)}; ${apart.slice(0, 4).join(', ')}`);
  }

  // 2. Every event in turn, forward, by key.
  await page.keyboard.press('Home');
  const landed = [];
  for (;;) {
    const before = await theatreState(page);
    await page.keyboard.press('Control+ArrowRight');
    const { at: after, state } = await both(page);
    if (after.pass === before.pass) break;
    landed.push([after.pass, differing(state, straightAt(state.passes))]);
  }
  const distinct = [...new Set(events.map((e) => e[0]))];
  const missed = landed.filter(([, apart]) => apart.length > 0);
  check(`Ctrl+Right lands on each of the ${distinct.length} event passes, in the straight state`,
    JSON.stringify(landed.map(([pass]) => pass)) === JSON.stringify(distinct) && missed.length === 0,
    `${landed.map(([pass]) => pass)} vs ${distinct}; ${JSON.stringify(missed.slice(0, 2))}`);

  // 3. The same controls as buttons, tapped with a finger.
  const BUTTON_CASES = [
    ['to the end', C.END, (b, a) => a.pass === lastPass],
    ['back 30 s', C.SEEK_BY, seekBy(-30000), -30000],
    ['back 5 s', C.SEEK_BY, seekBy(-5000), -5000],
    ['one pass back', C.STEP_BACK, (b, a) => a.pass === b.pass - 1],
    ['one pass on', C.STEP, (b, a) => a.pass === b.pass + 1],
    ['the previous event', C.PREVIOUS, (b, a) => a.pass === [...events].reverse().find((e) => e[0] < b.pass)[0]],
    ['the next event', C.NEXT, (b, a) => a.pass === events.find((e) => e[0] > b.pass)[0]],
    ['to the start', C.START, (b, a) => a.pass === 1],
    ['on 30 s', C.SEEK_BY, seekBy(30000), 30000],
    ['on 5 s', C.SEEK_BY, seekBy(5000), 5000],
  ];
  for (const [name, control, lands, value] of BUTTON_CASES) {
    const before = await theatreState(page);
    const selector = `#theatre-buttons button[data-control="${control}"]` +
      (value === undefined ? '' : `[data-value="${value}"]`);
    await page.tap(selector);
    const { at: after, state } = await both(page);
    const apart = differing(state, straightAt(state.passes));
    check(`button ${name}`, lands(before, after) && state.passes === after.pass && apart.length === 0,
      `from ${JSON.stringify(before)} to ${JSON.stringify(after)}; ${apart.slice(0, 4).join(', ')}`);
  }
  const speeds = [];
  for (let i = 0; i < 8; ++i) {
    speeds.push((await theatreState(page)).speed);
    await page.tap(`#theatre-buttons button[data-control="${C.SLOWER}"]`);
  }
  for (let i = 0; i < 8; ++i) {
    await page.tap(`#theatre-buttons button[data-control="${C.FASTER}"]`);
    speeds.push((await theatreState(page)).speed);
  }
  check('the speed buttons step from 1/4x to 16x and stop there',
    speeds.join(' ') === '1x 1/2x 1/4x 1/4x 1/4x 1/4x 1/4x 1/4x 1/2x 1x 2x 4x 8x 16x 16x 16x', speeds.join(' '));
  // From the start, so the replay cannot run out while it plays below.
  await page.tap(`#theatre-buttons button[data-control="${C.START}"]`);
  await page.tap(`#theatre-buttons button[data-control="${C.PAUSE}"]`);
  check('the pause button goes on', (await theatreState(page)).paused === false);

  // 4. Seeking while it plays, at several speeds: the seek and the state
  // read in one go, so no frame runs between.
  for (const [speed, keys] of [['4x', '[['], ['1x', '[['], ['1/4x', '[['], ['16x', ']]]]]]']]) {
    for (const key of keys) await page.keyboard.press(key === '[' ? 'BracketLeft' : 'BracketRight');
    for (const [what, key, options] of [['back 5 s', 'ArrowLeft', {}], ['on 30 s', 'ArrowRight', { shiftKey: true }],
      ['to the previous event', 'ArrowLeft', { ctrlKey: true }], ['to the start', 'Home', {}]]) {
      const { before, after, state } = await page.evaluate(([k, o]) => {
        const before = korvanixTheatre.state();
        document.dispatchEvent(new KeyboardEvent('keydown', { key: k, ...o, bubbles: true }));
        return { before, after: korvanixTheatre.state(), state: Module.korvanixDump() };
      }, [key, options]);
      const apart = differing(state, straightAt(state.passes));
      check(`playing at ${speed}, ${what}`, after.speed === speed && !after.paused && state.passes === after.pass &&
        (after.pass !== before.pass || before.pass === 1) && apart.length === 0,
      `${JSON.stringify(before)} -> ${JSON.stringify(after)}; ${apart.slice(0, 4).join(', ')}`);
    }
    await page.waitForTimeout(150);
  }

  // 5. A tap on the timeline seeks there.
  await page.keyboard.press('Space');
  for (const share of [0.8, 0.25, 0.5, 0]) {
    const box = await page.evaluate(() => {
      const rect = document.getElementById('timeline').getBoundingClientRect();
      return { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
    });
    // The bar's ends are 6 CSS pixels in from the canvas's.
    const x = box.left + 6 + share * (box.width - 12);
    await page.touchscreen.tap(x, box.top + box.height / 2);
    const { at: after, state } = await both(page);
    const target = share * after.lengthMs;
    const apart = differing(state, straightAt(state.passes));
    check(`a tap at ${share * 100} % of the timeline seeks there`,
      Math.abs(after.timeMs - target) <= LONGEST_GAP_MS + after.lengthMs / 200 && after.paused &&
        apart.length === 0, `${JSON.stringify(after)} for ${target}; ${apart.slice(0, 4).join(', ')}`);
  }

  // A seek given anything lands within the replay.
  const odd = await page.evaluate(() => [[10, NaN], [10, Infinity], [5, -Infinity], [10, 1e300], [5, 1e300],
    [10, -5]].map(([control, value]) => {
    Module._korvanix_theatre_do(control, value);
    return korvanixTheatre.state().pass;
  }));
  check('a seek to NaN, an infinity or far past the end lands within the replay',
    JSON.stringify(odd) === JSON.stringify([1, lastPass, 1, lastPass, lastPass, 1]), JSON.stringify(odd));

  // 6. On a phone the controls fit under the picture, big enough for a
  // finger, and nothing scrolls sideways. (Pages of their own: a watched
  // replay goes on beside another tab.)
  for (const [phone, width, height, ratio] of [['Pixel 7', 412, 915, 2.625], ['iPhone 13', 390, 844, 3]]) {
    const other = await page.context().newPage();
    await emulateDevice(other, { width, height, ratio });
    // Loaded to watch, as the page reloads for it: the first tab holds the standing.
    await other.addInitScript((text) => sessionStorage.setItem('korvanix-watch', text), fixture);
    await other.goto(server.url);
    await other.waitForFunction(() => typeof korvanixTheatre !== 'undefined' && document.getElementById('theatre'),
      null, { timeout: 60000, polling: 20 });
    const laid = await other.evaluate(() => {
      const box = (element) => element.getBoundingClientRect();
      const screen = box(document.getElementById('screen'));
      const buttons = [...document.querySelectorAll('#theatre-buttons button')].map(box);
      return {
        screenBottom: screen.bottom, timelineTop: box(document.getElementById('timeline')).top,
        panelBottom: box(document.getElementById('theatre')).bottom, innerWidth, innerHeight,
        scrollWidth: document.documentElement.scrollWidth, smallest: Math.min(...buttons.map((b) => Math.min(b.width, b.height))),
        right: Math.max(...buttons.map((b) => b.right)), left: Math.min(...buttons.map((b) => b.left)),
      };
    });
    check(`on a ${phone} the timeline and controls sit under the picture, 44 px buttons, no sideways scroll`,
      laid.timelineTop >= laid.screenBottom - 0.5 && laid.panelBottom <= laid.innerHeight + 0.5 &&
        laid.smallest >= 44 && laid.left >= 0 && laid.right <= laid.innerWidth && laid.scrollWidth <= laid.innerWidth,
      JSON.stringify(laid));
    if (process.env.KORVANIX_SHOTS) await other.screenshot({ path: join(process.env.KORVANIX_SHOTS, `${phone}.png`) });
    await other.close();
  }

  // 7. Esc leaves for the title.
  await Promise.all([page.waitForEvent('load', { timeout: 20000 }), page.keyboard.press('Escape')]);
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixDump &&
    Module.korvanixDump().screenState === 0 && Module.korvanixDump().watching === undefined, null, { timeout: 20000 });
  check('Esc leaves the replay for the title, with no theatre', await page.evaluate(() =>
    !document.getElementById('theatre')));
});

// --- the kept plays -----------------------------------------------------
const PLAYS = '/profile/plays';
// Plays laid into the page's storage as the game keeps them, oldest first:
// the ten oldest score best, the rest score their index; one more is
// damaged. Of them and one real play after, the last 20 and the 10 best stay.
const WRITTEN = Array.from({ length: 34 }, (_, i) => ({
  name: `20250101-0000${String(i).padStart(2, '0')}`, score: i < 10 ? 500 + i : i,
}));
const DAMAGED = '20250102-000000';
const GOING = ['20250101-000010', '20250101-000011', '20250101-000012', '20250101-000013', '20250101-000014'];

const listed = (page) => page.evaluate(() => [...document.querySelectorAll('#plays .play')].map((row) => ({
  name: row.dataset.name, damaged: row.classList.contains('damaged'), text: row.textContent,
})));
async function openPlays(page) {
  await page.click('#show-plays');
  await page.waitForSelector('#plays', { state: 'visible', timeout: 20000 });
}
const stored = (page) => page.evaluate(() => new Promise((done) => Module.korvanixStore.persist(done)));
const started = (page) => page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixDump &&
  Module.korvanixDump().passes > 0, null, { timeout: 30000, polling: 20 });

const playsStatus = await runPageTest({ device: { viewport: { width: 480, height: 800 } } }, async ({ page, server, check }) => {
  await page.goto(server.url);
  await started(page);
  const valid = readFileSync(join(REPO, 'tests', 'replays', 'closed.replay'), 'utf8');
  // The newest an hour long: larger than any profile the storage takes.
  const hour = readFileSync(join(REPO, 'tests', 'replays', 'hour.replay'), 'utf8');
  await page.evaluate(([folder, plays, damaged, text, long]) => {
    try {
      Module.FS.mkdir(folder);
    } catch (error) {
      // There already.
    }
    const about = (second, score) =>
      `date 2025-01-01 00:00:${second}\nlength 61000\nscore ${score}\nended EXIT\n`;
    plays.forEach((play, i) => {
      Module.FS.writeFile(`${folder}/${play.name}.replay`, i === plays.length - 1 ? long : text);
      Module.FS.writeFile(`${folder}/${play.name}.about`, about(String(i).padStart(2, '0'), play.score));
    });
    Module.FS.writeFile(`${folder}/${damaged}.replay`, 'korvanix-replay 3\nthis is no replay\n');
    Module.FS.writeFile(`${folder}/${damaged}.about`, about('00', 99999));
  }, [PLAYS, WRITTEN, DAMAGED, valid, hour]);
  await stored(page);
  await page.reload();
  await started(page);
  await openPlays(page);
  let rows = await listed(page);
  const expectedAll = [DAMAGED, ...WRITTEN.map((p) => p.name).reverse()];
  check('the kept plays are listed after a reload, newest first',
    JSON.stringify(rows.map((r) => r.name)) === JSON.stringify(expectedAll), rows.map((r) => r.name).join(' '));
  const shown = rows.find((r) => r.name === WRITTEN[3].name);
  check('  ... each with its date, length, final score and how it ended',
    shown && shown.text.includes('2025-01-01 00:00:03') && shown.text.includes('1:01') &&
      shown.text.includes('503') && shown.text.includes('EXIT'), shown && shown.text);
  const long = rows.find((r) => r.name === WRITTEN[33].name);
  const storeNote = await page.evaluate(() => document.getElementById('store-note').hidden);
  check(`a play of ${hour.length} bytes, more than any profile, is kept whole`, long && !long.damaged && storeNote,
    long && long.text);
  const bad = rows.find((r) => r.name === DAMAGED);
  // Only its two ends are read: one with no end line is cut short.
  check('a damaged play is listed as damaged', bad && bad.damaged && /damaged: its replay is cut short/.test(bad.text),
    bad && bad.text);

  // Deleted, and still gone after a reload.
  await page.click(`#plays .play[data-name="${DAMAGED}"] button:has-text("Delete")`);
  rows = await listed(page);
  check('  ... and can be deleted', !rows.some((r) => r.name === DAMAGED) && rows.length === WRITTEN.length);
  await stored(page);
  await page.reload();
  await started(page);
  const files = await page.evaluate((folder) => Module.FS.readdir(folder), PLAYS);
  check('  ... its files gone from the storage', !files.some((f) => f.startsWith(DAMAGED)), files.join(' '));

  // A real play, kept without being asked; then the last 20 and the 10 best stay.
  await tap(page, 120, 110);  // login
  await waitForFrames(page, (await dump(page)).framesOffered + 30);
  await tap(page, 217, 309);  // EXIT
  await page.waitForFunction(() => Module.korvanixDump().screenState === 0, null, { timeout: 10000 });
  await stored(page);
  await page.reload();
  await started(page);
  await openPlays(page);
  rows = await listed(page);
  const names = rows.map((r) => r.name);
  const expected = WRITTEN.map((p) => p.name).filter((n) => !GOING.includes(n)).reverse();
  check('a finished play is kept without being asked, newest first, with how it ended',
    rows.length > 0 && /^\d{8}-\d{6}$/.test(names[0]) && names[0] > WRITTEN[33].name && rows[0].text.includes('EXIT') &&
      !rows[0].damaged, rows[0] && rows[0].text);
  check('of 35 plays the last 20 and the 10 best stay', JSON.stringify(names.slice(1)) === JSON.stringify(expected),
    `${names.join(' ')}`);

  // Save as a file, save as video, watch.
  const [download] = await Promise.all([page.waitForEvent('download'),
    page.click(`#plays .play[data-name="${names[0]}"] button:has-text("Save")`)]);
  const saved = readFileSync(await download.path(), 'utf8');
  check('"Save" downloads the play\'s replay', saved.startsWith('korvanix-replay ') &&
    download.suggestedFilename() === `korvanix-${names[0]}.replay`, download.suggestedFilename());
  // A stand-in for the page's video export (its own test makes videos),
  // in place of the page's own.
  await page.evaluate(() => {
    window.korvanixSaveVideo = (text, baseName) => { window.videoAsked = { head: text.slice(0, 16), baseName }; };
  });
  await page.click(`#plays .play[data-name="${names[0]}"] button:has-text("Video")`);
  const video = await page.evaluate(() => window.videoAsked);
  check('"Video" hands the replay to the page\'s video export', video && video.head.startsWith('korvanix-replay') &&
    video.baseName === `korvanix-${names[0]}`, JSON.stringify(video));
  await Promise.all([page.waitForEvent('load', { timeout: 20000 }),
    page.click(`#plays .play[data-name="${WRITTEN[33].name}"] button:has-text("Watch")`)]);
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixDump &&
    Module.korvanixDump().watching !== undefined, null, { timeout: 30000, polling: 20 });
  check('"Watch" watches the play', (await dump(page)).watching !== undefined);
});

process.exit(theatreStatus || playsStatus);
