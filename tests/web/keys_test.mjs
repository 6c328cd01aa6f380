// The window's keys in the page: during a play each board key taps the
// middle of its button (0-9 the host slots), taken by the rules exactly as
// a tap; the browser keeps its own keys, and a legend tells the keys where
// there is a keyboard, not on a phone: the board's, or the theatre's while
// a replay is watched. Esc leaves a watched replay whatever has the focus,
// and after "Save as video" the keys reach the theatre again.
//
//   node keys_test.mjs        (after `make web`; `make test-web` does both)
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { REPO, runBrowsersTest, startBrowser, waitForFrames, dump, tap } from './harness.mjs';

const PROFILE = '/profile/korvanixqd.sav';
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// The button centres, read from the layout the game is built from.
const layout = readFileSync(join(REPO, 'res', 'layout.hpp'), 'utf8');
function centre(name) {
  const [left, top, right, bottom] = new RegExp(`${name}\\{(\\d+), (\\d+), (\\d+), (\\d+)\\}`).exec(layout)
    .slice(1).map(Number);
  return [Math.trunc((left + right) / 2), Math.trunc((top + bottom) / 2)];
}
const slots = [.../MAP_SLOTS\[MAP_SLOT_COUNT\] = \{([^;]*)\};/.exec(layout)[1].matchAll(/\{(\d+), (\d+)\}/g)]
  .map((match) => [Number(match[1]), Number(match[2])]);
const BOARD_KEYS = [
  ['h', 'TAP_HACK'], ['l', 'TAP_LOGIN'], ['x', 'TAP_XFER'], ['o', 'TAP_LOGOUT'], ['t', 'TAP_TRASH'],
  ['b', 'TAP_BNC'], ['m', 'TAP_SOUND'], ['M', 'TAP_SOUND'],
].map(([key, button]) => [key, centre(button)]).concat(slots.map((point, slot) => [String(slot), point]));

// Presses `key` (with `modifiers`) and tells whether the page took it from
// the browser, and the tap the play recorded last.
async function press(page, key, modifiers = []) {
  await page.evaluate(() => {
    window.lastKeyPrevented = null;
    window.addEventListener('keydown', (event) => { window.lastKeyPrevented = event.defaultPrevented; }, { once: true });
  });
  const before = await dump(page);
  const chord = [...modifiers, key].join('+');
  await page.keyboard.press(chord);
  await waitForFrames(page, before.framesOffered + 3);
  const after = await dump(page);
  const taps = [...(await page.evaluate(() => Module.korvanixReplayText())).matchAll(/^t \d+ (\d+) (\d+)$/gm)];
  const last = taps.length ? [Number(taps[taps.length - 1][1]), Number(taps[taps.length - 1][2])] : null;
  return {
    taps: after.stylusDowns - before.stylusDowns,
    prevented: await page.evaluate(() => window.lastKeyPrevented),
    last,
    state: after,
  };
}

// What the legend says while a replay is watched, and once it has ended.
const THEATRE_KEYS = ['Space', '[ ]', ', .', 'Left/Right', 'Shift', 'Ctrl', 'Home', 'End', 'Esc', '-/= volume'];
const KEYS_OVER = 'Keys: any key plays again \u00b7 -/= volume';
const WATCH_ROWS = [
  { name: 'watching a replay', over: false },
  { name: 'a replay watched to its end', over: true },
];
const FIXTURE = readFileSync(join(REPO, 'tests', 'replays', 'stopped.replay'), 'utf8');

// The page reloaded to watch the fixture, with the theatre up.
async function watchFixture(page) {
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixWatchText, null, { timeout: 30000 });
  await Promise.all([page.waitForEvent('load', { timeout: 20000 }),
    page.evaluate((text) => Module.korvanixWatchText(text), FIXTURE)]);
  await page.waitForFunction(() => typeof korvanixTheatre !== 'undefined' && document.getElementById('theatre') &&
    Module.korvanixDump && Module.korvanixDump().watching !== undefined, null, { timeout: 60000, polling: 20 });
}
// The legend's text, and whether the player sees it.
const legendOf = (page) => page.evaluate(() => {
  const keys = document.getElementById('keys');
  return { text: keys.textContent, shown: !keys.hidden && getComputedStyle(keys).visibility === 'visible' };
});

await runBrowsersTest(async ({ server, check }) => {
  const desktop = await startBrowser({ viewport: { width: 1000, height: 1000 }, hasTouch: false });
  try {
    const page = desktop.context.pages()[0] || await desktop.context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(String(error)));
    await page.goto(server.url);
    await waitForFrames(page, 3);
    const legend = await page.evaluate(() => {
      const keys = document.getElementById('keys');
      const box = keys.getBoundingClientRect();
      const screen = document.getElementById('screen').getBoundingClientRect();
      return { hidden: keys.hidden, visibility: getComputedStyle(keys).visibility, text: keys.textContent,
        clear: box.bottom <= screen.top || box.top >= screen.bottom };
    });
    check('a desktop page tells the keys', !legend.hidden && legend.visibility === 'visible' &&
      /H hack/.test(legend.text) && /0-9/.test(legend.text), JSON.stringify(legend));
    check('  ... beside the picture, not over it', legend.clear, JSON.stringify(legend));

    let result = await press(page, 'h');
    check('on the title a board key taps nothing and is left to the browser',
      result.taps === 0 && result.prevented === false && result.state.screenState === 0, JSON.stringify(result));

    await page.evaluate((path) => Module.FS.writeFile(path, '250\n4\n777\n3\n42\n'), PROFILE);
    await tap(page, 120, 110);
    check('a tap starts a play', (await dump(page)).screenState === 1);

    for (const [key, point] of BOARD_KEYS) {
      result = await press(page, key);
      check(`key ${key} taps ${point.join(', ')}`, result.taps === 1 && result.prevented === true &&
        JSON.stringify(result.last) === JSON.stringify(point), JSON.stringify({ ...result, state: undefined }));
    }
    for (const [key, modifiers] of [['h', ['Control']], ['l', ['Alt']], ['r', ['Meta']], ['q', []], ['F5', ['Shift']]]) {
      result = await press(page, key, modifiers);
      check(`${[...modifiers, key].join('+')} is left to the browser`, result.taps === 0 && result.prevented === false,
        JSON.stringify({ ...result, state: undefined }));
    }

    // The keys play as the taps do: a host picked by its number, then cracked.
    let state = await dump(page);
    if (state.commandState !== 0) {
      await page.waitForFunction(() => Module.korvanixDump().commandState === 0, null, { timeout: 60000 });
      state = await dump(page);
    }
    // The dump's hosts are by slot.
    const slot = state.slotActive.findIndex((active, i) => active && state.hosts[i].hacked === 0);
    check('a host to crack is on the map', slot >= 0, JSON.stringify(state));
    await press(page, String(slot));
    result = await press(page, 'h');
    check('a host picked by its number and H start a crack', result.state.commandState === 1,
      JSON.stringify(result.state));
    result = await press(page, 'F1');
    check('F1 taps HELP', result.taps === 1 && result.prevented === true &&
      JSON.stringify(result.last) === JSON.stringify(centre('TAP_HELP')), JSON.stringify({ ...result, state: undefined }));
    check('no script errors on the page', problems.length === 0, problems.join(' | '));
  } finally {
    await desktop.close();
  }

  // Watching a replay: the legend tells the theatre's keys, and Esc leaves
  // whatever has the focus, the video's link just pressed too.
  for (const row of WATCH_ROWS) {
    // Room above and below the picture for the legend and the links, with
    // or without the theatre's controls under it.
    const watcher = await startBrowser({ viewport: { width: 1000, height: 900 }, hasTouch: false });
    try {
      const page = watcher.context.pages()[0] || await watcher.context.newPage();
      const problems = [];
      page.on('pageerror', (error) => problems.push(String(error)));
      await page.goto(server.url);
      await watchFixture(page);
      let legend = await legendOf(page);
      if (row.over) {
        await page.waitForFunction(() => Module.korvanixDump().watching === false, null, { timeout: 60000 });
        legend = await legendOf(page);
        check(`${row.name}: the legend says any key plays again`, legend.text === KEYS_OVER && legend.shown,
          JSON.stringify(legend));
      } else {
        // Held at its start: the replay must not end under the checks.
        await page.keyboard.press('Space');
        await page.keyboard.press('Home');
        const missing = THEATRE_KEYS.filter((key) => !legend.text.includes(key));
        check(`${row.name}: the legend tells the theatre's keys`, missing.length === 0 && legend.shown &&
          !/H hack/.test(legend.text), `missing ${missing.join(' ')} in ${JSON.stringify(legend)}`);
      }

      const [download] = await Promise.all([page.waitForEvent('download', { timeout: 120000 }),
        page.click('#save-video')]);
      await page.waitForFunction(() => !Module.korvanixVideoBusy, null, { timeout: 60000 });
      const focus = await page.evaluate(() => document.activeElement === document.body);
      check('  ... after "Save as video" the focus is back on the page', download.suggestedFilename().endsWith('.webm') &&
        focus, download.suggestedFilename());
      if (!row.over) {
        const before = await page.evaluate(() => korvanixTheatre.state().paused);
        await page.keyboard.press('Space');
        const after = await page.evaluate(() => korvanixTheatre.state().paused);
        await page.keyboard.press('Space');
        check('  ... where the theatre\'s keys reach', before === true && after === false, `${before} -> ${after}`);
      }
      const left = await Promise.all([page.waitForEvent('load', { timeout: 10000 }), page.keyboard.press('Escape')])
        .then(() => true, () => false);
      check('  ... and Esc leaves the replay', left);
      if (left) {
        await page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixDump &&
          Module.korvanixDump().framesOffered > 2, null, { timeout: 20000 });
        const state = await dump(page);
        legend = await legendOf(page);
        check('  ... for the title, whose legend tells the board\'s keys again', state.watching === undefined &&
          state.screenState === 0 && /H hack/.test(legend.text) && legend.shown, JSON.stringify(legend));
      }
      check('  ... with no script errors', problems.length === 0, problems.join(' | '));
    } finally {
      await watcher.close();
    }
  }

  const phone = await startBrowser(PHONE);
  try {
    const page = phone.context.pages()[0] || await phone.context.newPage();
    await page.goto(server.url);
    await waitForFrames(page, 3);
    const hidden = await page.evaluate(() => {
      const keys = document.getElementById('keys');
      return keys.hidden || getComputedStyle(keys).display === 'none';
    });
    check('a phone tells no keys', hidden);
    await watchFixture(page);
    check('  ... nor while it watches a replay', !(await legendOf(page)).shown);
  } finally {
    await phone.close();
  }
});
