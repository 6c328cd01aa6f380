// Replays across backends: a play recorded in the page replays headless to
// the same end, and a play recorded in the window, watched in the page,
// ends where the headless program ends it. Both show that every backend
// hands the rules the same ticks and taps.
//
//   node replay_test.mjs      (after `make web`; `make test-web` does both)
// KORVANIX_HEADLESS names the headless program (the Makefile gives
// build/release/korvanix); without it the cross checks are skipped.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  REPO, runPageTest, startBrowser, waitForFrames, dump, tap, checkedReplay, sealedReplay, emulateDevice,
} from './harness.mjs';

const HEADLESS = process.env.KORVANIX_HEADLESS || '';
const haveHeadless = HEADLESS !== '' && existsSync(HEADLESS);
if (!haveHeadless) {
  console.log(`skip: no headless program at KORVANIX_HEADLESS=${HEADLESS || '(unset)'}, so the page's ` +
    'replays are not replayed headless (build it: cmake --preset release && ' +
    'cmake --build --preset release --target korvanix)');
}
const work = mkdtempSync(join(tmpdir(), 'korvanix-replay-test-'));
let written = 0;

// Replays `text` headless; with `finalDump`, also the state dump it ends with
// (one dump, after the shut-down, as the page dumps once watching is over).
function replayHeadless(text, finalDump = false) {
  const file = join(work, `run-${++written}.replay`);
  writeFileSync(file, text);
  const args = ['--headless', '--replay', file];
  if (finalDump) args.push('--dump-every', '1000000000');
  const run = spawnSync(HEADLESS, args, { encoding: 'utf8', timeout: 120000 });
  const detail = `exit ${run.status}${run.signal ? ` (${run.signal})` : ''}: ${run.stderr.trim()}`;
  let state = null;
  if (finalDump && run.status === 0) state = JSON.parse(run.stdout.trim().split('\n').pop());
  return { status: run.status, detail, state };
}

// The links to save and watch replays (saving as a video stays while watching).
const linksShown = (page) => page.evaluate(() =>
  getComputedStyle(document.getElementById('replay')).visibility === 'visible' &&
  !document.getElementById('save-replay').hidden && !document.getElementById('watch-label').hidden);

const noteText = (page) => page.evaluate(() => {
  const note = document.getElementById('note');
  return note.hidden ? '' : note.textContent;
});

// Watching starts and ends with a reload of the page.
async function reloadBy(page, action) {
  await Promise.all([page.waitForEvent('load', { timeout: 20000 }), action()]);
}

const status = await runPageTest({ device: { viewport: { width: 480, height: 700 } } }, async ({ page, server, check }) => {
  // The runtime tells an abort on the console before it throws.
  const aborts = [];
  page.on('console', (message) => {
    if (message.text().includes('Aborted(')) aborts.push(message.text());
  });

  // 1. A short play by taps, saved through the link while it runs.
  await page.goto(server.url);
  await waitForFrames(page, 3);
  await tap(page, 120, 110);  // login
  let state = await dump(page);
  check('a tap on the login button starts a play', state.screenState === 1, JSON.stringify(state));
  const host = state.hosts[state.slotActive.indexOf(1)];
  await tap(page, host.x, host.y);
  await tap(page, 214, 156);  // the sound off and on again
  await tap(page, 214, 156);
  await page.waitForTimeout(800);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-replay')]);
  const saved = readFileSync(await download.path(), 'utf8');
  check('"Save replay" downloads a replay of the play so far',
    saved.startsWith('korvanix-replay 4\nart 2\nplay ') && /\nend unfinished passes \d+ /.test(saved) &&
      download.suggestedFilename().endsWith('.replay'),
    `${download.suggestedFilename()}: ${saved.slice(0, 80)} ... ${saved.slice(-160)}`);
  state = await dump(page);
  check('  ... and the play goes on', state.running === true && state.screenState === 1, JSON.stringify(state));

  // 2. The play ended from the title: the whole run, finished.
  await page.waitForTimeout(500);
  await tap(page, 217, 309);  // EXIT
  await waitForFrames(page, (await dump(page)).framesOffered + 2);
  await tap(page, 120, 165);  // EXIT THE CONSOLE
  await page.waitForFunction(() => Module.korvanixDump().running === false, null, { timeout: 10000 });
  const whole = await page.evaluate(() => Module.korvanixReplayText());
  check('the ended run gives a finished replay', /\nend finished passes \d+ /.test(whole), whole.slice(-160));

  if (haveHeadless) {
    for (const [name, text] of [['the replay saved mid-play', saved], ['the finished replay', whole]]) {
      const run = replayHeadless(text);
      check(`${name} replays headless to the recorded end`, run.status === 0, run.detail);
    }
  }

  // 3. Fixtures recorded in the window, watched in the page to their end.
  for (const name of ['closed.replay', 'stopped.replay']) {
    const text = readFileSync(join(REPO, 'tests', 'replays', name), 'utf8');
    await reloadBy(page, () => page.evaluate((t) => Module.korvanixWatchText(t), text));
    await page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixDump &&
      Module.korvanixDump().watching === false, null, { timeout: 120000, polling: 100 });
    const watched = await dump(page);
    const note = await noteText(page);
    check(`${name} watched in the page ends as recorded`, note.includes('ended as recorded'), note);
    if (haveHeadless) {
      const run = replayHeadless(text, true);
      const keys = ['passes', 'score', 'hacks', 'money', 'clockMs', 'screenState', 'savedScore', 'savedHacks',
        'savedMoney', 'soundOn', 'activeHostCount'];
      const differing = run.state ? keys.filter((key) => JSON.stringify(watched[key]) !== JSON.stringify(run.state[key]))
        : keys;
      check(`  ... at the state the headless program ends it in`, run.status === 0 && differing.length === 0,
        `${run.detail}; differing: ${differing.map((k) => `${k} ${watched[k]} / ${run.state?.[k]}`).join(', ')}`);
    }
    // A tap after the end plays again.
    await reloadBy(page, () => page.mouse.click(5, 5));
    await page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixDump &&
      Module.korvanixDump().watching === undefined, null, { timeout: 20000 });
  }

  // 4. Esc while watching leaves it and the title comes back, fresh.
  const long = readFileSync(join(REPO, 'tests', 'replays', 'traced.replay'), 'utf8');
  await reloadBy(page, () => page.evaluate((t) => Module.korvanixWatchText(t), long));
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixDump &&
    Module.korvanixDump().watching === true && Module.korvanixDump().screenState === 1, null,
  { timeout: 30000, polling: 50 });
  const shownWhileWatching = await linksShown(page);
  await reloadBy(page, () => page.keyboard.press('Escape'));
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixDump &&
    Module.korvanixDump().watching === undefined, null, { timeout: 20000 });
  await waitForFrames(page, 2);
  state = await dump(page);
  check('Esc while watching returns to the title', state.screenState === 0 && state.running === true,
    JSON.stringify(state));
  check('  ... with the replay links back under the picture', !shownWhileWatching && await linksShown(page));

  // 5. The links live in the margin under the picture and never shrink or
  // move it: a window without that margin leaves them out. (A browser of
  // their own: a second tab on the standing would wait for the first.)
  const windows = await startBrowser({ viewport: { width: 480, height: 700 } });
  for (const [width, height, ratio, shown] of [[480, 700, 1, true], [480, 640, 1, false], [390, 844, 3, true],
    [360, 640, 2, true], [320, 480, 2, true], [200, 300, 1, false]]) {
    const phone = await windows.context.newPage();
    await emulateDevice(phone, { width, height, ratio, mobile: ratio > 1 });
    await phone.goto(server.url);
    await waitForFrames(phone, 2);
    const laid = await phone.evaluate(() => {
      const canvas = document.getElementById('screen').getBoundingClientRect();
      const links = document.getElementById('replay').getBoundingClientRect();
      return { canvasTop: canvas.top, canvasBottom: canvas.bottom, linksTop: links.top, linksBottom: links.bottom,
        innerHeight, visible: getComputedStyle(document.getElementById('replay')).visibility === 'visible' };
    });
    check(`a ${width} x ${height} window ${shown ? 'shows the replay links under' : 'leaves the replay links out of'} the picture`,
      laid.visible === shown && Math.abs(laid.canvasTop - (laid.innerHeight - laid.canvasBottom)) < 0.5 &&
        (!shown || (laid.linksTop >= laid.canvasBottom - 0.5 && laid.linksBottom <= laid.innerHeight + 0.5)),
      JSON.stringify(laid));
    await phone.close();
  }
  await windows.close();

  // 6. Text that is no replay, or more than the page can watch, is refused
  // with a line; the page plays on. The page watches at most 6 000 000
  // passes; files of checked blocks of 2000 passes are as many as any
  // recording of that length holds.
  const TOO_LONG = 'This replay is too long to watch here (some 27 hours of play): the program can, korvanix --replay FILE.';
  const UNCHECKED = new RegExp('^This is no replay to watch \\(line [34]\\): more than 2000 passes without a check: ' +
    'no version of the game writes that\\.$');
  for (const [what, text, line] of [['junk', 'not a replay\n', 'This is no replay to watch (line '],
    ['a cut-off replay', long.slice(0, long.length / 2), 'This is no replay to watch (line '],
    ['a file far larger than any replay', long.repeat(Math.ceil((5 << 20) / long.length)), 'This file is too large'],
    ['a replay of 6 002 000 passes, checked', checkedReplay('n 2000\n', 2000, 3001), TOO_LONG],
    ['a file of 150 bytes that claims ten million title passes', sealedReplay('n 10000000\n', 10000000), UNCHECKED],
    ['a small file that claims ten million passes on the board',
      sealedReplay('p tap 5 5 : 1000\nr 0 9999999\n', 10000000), UNCHECKED],
    ['a small file that packs ten million passes', sealedReplay('b 0 6 10000000 AA(9999999)\n', 10000000), UNCHECKED]]) {
    // Text too large to be a replay is refused before the page reloads.
    const loaded = page.waitForEvent('load', { timeout: 20000 }).catch(() => null);
    if (await page.evaluate((t) => Module.korvanixWatchText(t), text)) await loaded;
    await page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixDump, null,
      { timeout: 20000 });
    await waitForFrames(page, 2);
    state = await dump(page);
    const note = await noteText(page);
    check(`${what} to watch is refused with a line`, (line instanceof RegExp ? line.test(note) : note.startsWith(line)) &&
      state.watching === undefined && state.screenState === 0 && state.running === true, `${note} ${JSON.stringify(state)}`);
  }
  await tap(page, 120, 110);
  check('  ... and a play starts as usual', (await dump(page)).screenState === 1);

  // As many passes as the page watches: watched (its states are no game's,
  // so it parts at its first check, and says so).
  await reloadBy(page, () => page.evaluate((t) => Module.korvanixWatchText(t), checkedReplay('n 2000\n', 2000, 3000)));
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixDump &&
    Module.korvanixDump().watching === false, null, { timeout: 60000, polling: 100 });
  const parted = await noteText(page);
  check('a replay of 6 000 000 passes is watched', /^This replay parts from its recording .*pass 2001/.test(parted), parted);
  check('the page never aborts', aborts.length === 0, aborts.join(' | '));
});
rmSync(work, { recursive: true, force: true });
process.exit(status);
