// The page never loses a play: hidden, it keeps the play in its storage,
// and the next load goes on with it, though the browser was killed in
// between; EXIT ends it. A second tab on the standing is told and can take
// it over. The title's quit switches the screen off until a tap. A kept
// play that cannot be resumed is refused with a line and moved aside.
//
//   node kept_test.mjs        (after `make web`; `make test-web` does both)
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  REPO, startBrowserOn, runBrowsersTest, waitForFrames, canvasPixels, differingRows, pagePixels, dump, tap,
  started, stored, fileText, noteLine, setHidden, LOAD_HIDDEN, checkedReplay,
} from './harness.mjs';

const PROFILE = '/profile/korvanixqd.sav';
const KEPT = '/profile/kept.replay';
const STANDING = '250\n4\n777\n3\n42\n';
const TITLE_LOGIN = [120, 110];
const TITLE_QUIT = [120, 165];
const HACK = [100, 173];
const EXIT = [217, 309];
// What only the page knows, not the game: the rest of a dump must agree.
const PAGE_FACTS = ['framesPresented', 'framesOffered', 'stylusDowns', 'queuedMessages'];

const differing = (a, b) => Object.keys({ ...a, ...b })
  .filter((key) => !PAGE_FACTS.includes(key) && JSON.stringify(a[key]) !== JSON.stringify(b[key]))
  .map((key) => `${key}: ${JSON.stringify(a[key])} != ${JSON.stringify(b[key])}`);

// A standing to play on, laid down before the run that records the play
// starts (a file changed behind a running game would part the recording).
async function layStanding(page) {
  await started(page);
  await page.evaluate(([path, text]) => Module.FS.writeFile(path, text), [PROFILE, STANDING]);
  await stored(page);
  await page.reload();
  await started(page);
}

// A play with a crack running on the first host that can be hacked.
async function startCrack(page) {
  await tap(page, ...TITLE_LOGIN);
  const state = await dump(page);
  const host = state.hosts[state.slotActive.findIndex((active) => active)];
  await tap(page, host.x, host.y);
  await tap(page, ...HACK);
  await waitForFrames(page, (await dump(page)).framesOffered + 30);
  return dump(page);
}

// A folder of the test's own, a browser on it, a page on the game.
async function openOn(folder, url, watch, atEnd, hidden = false) {
  const browser = await startBrowserOn(folder);
  atEnd(browser.close);
  const page = watch(await browser.context.newPage());
  if (hidden) await page.addInitScript(LOAD_HIDDEN);
  await page.goto(url);
  return { browser, page };
}

await runBrowsersTest(async ({ url, check, watch, atEnd }) => {
  const root = mkdtempSync(join(tmpdir(), 'korvanix-kept-'));
  atEnd(async () => rmSync(root, { recursive: true, force: true }));

  // 1. Kept when hidden, the browser killed, resumed at the next load.
  const folder = join(root, 'kept');
  let { browser, page } = await openOn(folder, url, watch, atEnd);
  await layStanding(page);
  const playing = await startCrack(page);
  check('a crack runs', playing.screenState === 1 && playing.commandState === 1, JSON.stringify(playing));
  const savesBefore = await page.evaluate(() => Module.korvanixStore.saves);
  await setHidden(page, true);
  await page.waitForFunction((n) => Module.korvanixStore.saves > n && !Module.korvanixStore.busy, savesBefore,
    { timeout: 10000 });
  const kept = await dump(page);
  await page.waitForTimeout(300);
  check('hidden, the play stands still', differing(await dump(page), kept).length === 0);
  const keptText = await fileText(page, KEPT);
  check('hidden, the play is kept beside the profile', keptText !== null && keptText.startsWith('korvanix-replay'),
    String(keptText).slice(0, 60));
  check('  ... and the standing is left as it was', kept.profile === STANDING, JSON.stringify(kept.profile));
  await browser.kill();

  ({ browser, page } = await openOn(folder, url, watch, atEnd, true));
  // Hidden, no pass runs: the game has started (or resumed) once it runs.
  // A kept play first waits for the pages the title does not show.
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixDump &&
    Module.korvanixDump().running, null, { timeout: 30000, polling: 20 });
  const resumed = await dump(page);
  check('a kept play is resumed', resumed.screenState === 1, await noteLine(page));
  const apart = differing(resumed, kept);
  check('the next load goes straight on with the play, field for field', apart.length === 0, apart.join(', '));
  await setHidden(page, false);
  await waitForFrames(page, resumed.framesOffered + 30);
  let state = await dump(page);
  check('  ... and it plays on once shown', state.passes > resumed.passes && state.screenState === 1 &&
    state.clockMs >= resumed.clockMs, JSON.stringify(state));
  // Half a minute of play brings the kept play up to date, with no hiding.
  const savesShown = await page.evaluate(() => Module.korvanixStore.saves);
  await page.waitForFunction(([path, old]) => Module.FS.readFile(path, { encoding: 'utf8' }) !== old,
    [KEPT, keptText], { timeout: 90000, polling: 500 });
  await page.waitForFunction((n) => Module.korvanixStore.saves > n && !Module.korvanixStore.busy, savesShown,
    { timeout: 10000 });
  state = await dump(page);
  check('  ... and is kept again after half a minute of play', state.tick - resumed.tick >= 30000 &&
    (await fileText(page, KEPT)).length > keptText.length, `${resumed.tick} -> ${state.tick}`);

  // EXIT saves the standing and the kept play goes.
  await tap(page, ...EXIT);
  await waitForFrames(page, (await dump(page)).framesOffered + 3);
  await stored(page);
  state = await dump(page);
  const saved = state.profile;
  check('EXIT saves the standing', state.screenState === 0 && saved !== STANDING, JSON.stringify(saved));
  check('  ... and the kept play goes', (await fileText(page, KEPT)) === null);
  await page.close();
  page = watch(await browser.context.newPage());
  await page.goto(url);
  await started(page);
  state = await dump(page);
  check('the next load shows the title and the standing EXIT saved',
    state.screenState === 0 && state.profile === saved && (await fileText(page, KEPT)) === null,
    JSON.stringify(state));

  // Reloaded on its board with no hiding first (the player presses F5, or
  // the browser reloads the tab): the play written as the page goes, in a
  // write begun then, comes back. Three times, as a reload may race it.
  for (let round = 1; round <= 3; round++) {
    const onBoard = await startCrack(page);
    await page.reload();
    await started(page);
    const back = await dump(page);
    check(`a page reloaded on its board, never hidden, brings the play back (${round})`,
      back.screenState === 1 && back.passes >= onBoard.passes && back.commandState === onBoard.commandState,
      `${onBoard.passes} -> ${back.passes}, screen ${back.screenState}`);
    await tap(page, ...EXIT);
    await waitForFrames(page, (await dump(page)).framesOffered + 3);
    await stored(page);
  }

  // 2. A second tab on the standing is told, and takes over.
  const first = page;
  const crack = await startCrack(first);
  // A page frozen or left keeps the play too, with no hiding before.
  for (const [event, where] of [['freeze', 'document'], ['pagehide', 'window']]) {
    const before = await fileText(first, KEPT);
    await first.evaluate(([name, target]) => (target === 'window' ? window : document).dispatchEvent(new Event(name)),
      [event, where]);
    await stored(first);
    check(`${event} keeps the play`, before === null && (await fileText(first, KEPT)) !== null);
    await first.evaluate((path) => Module.FS.unlink(path), KEPT);
  }
  const second = watch(await browser.context.newPage());
  await second.goto(url);
  await second.waitForSelector('#take-over', { timeout: 15000 });
  check('a second tab says the game is open elsewhere', (await noteLine(second)).includes('open elsewhere'),
    await noteLine(second));
  check('  ... and starts no game', await second.evaluate(() => !Module.korvanixDump));
  await second.click('#take-over');
  await second.waitForFunction(() => Module.korvanixDump && Module.korvanixDump().screenState === 1, null,
    { timeout: 15000, polling: 20 });
  const left = await dump(first);
  const taken = await dump(second);
  check('taking over goes on with the first tab\'s play', taken.commandState === 1 && taken.passes >= left.passes &&
    left.passes > crack.passes && JSON.stringify(taken.hosts) === JSON.stringify(left.hosts), JSON.stringify(taken));
  const firstSaves = await first.evaluate(() => Module.korvanixStore.saves);
  await waitForFrames(second, taken.framesOffered + 60);
  check('the first tab stops and says so', left.switchedOff && (await dump(first)).passes === left.passes &&
    (await noteLine(first)).includes('another tab') && !(await first.evaluate(() => korvanixStanding.owner)),
    await noteLine(first));
  await setHidden(first, true);
  await first.evaluate(() => Module._korvanix_keep());
  check('  ... and writes nothing more', (await first.evaluate(() => Module.korvanixStore.saves)) === firstSaves);
  await first.close();

  // A tab that does not answer (frozen) has the game taken from it.
  const third = watch(await browser.context.newPage());
  await third.goto(url);
  await third.waitForSelector('#take-over', { timeout: 15000 });
  await second.evaluate(() => korvanixStanding.channel.close());
  await third.click('#take-over');
  await third.waitForFunction(() => Module.korvanixDump && Module.korvanixDump().screenState === 1, null,
    { timeout: 20000, polling: 20 });
  await second.waitForFunction(() => !korvanixStanding.owner && Module.korvanixDump().switchedOff, null,
    { timeout: 5000 });
  check('a tab that does not answer has the game taken, and stops', true);
  await second.close();

  // 3. EXIT THE CONSOLE switches the screen off; a tap starts again.
  page = third;
  await tap(page, ...EXIT);
  await waitForFrames(page, (await dump(page)).framesOffered + 3);
  await stored(page);
  const standing = (await dump(page)).profile;
  await tap(page, ...TITLE_QUIT);
  state = await dump(page);
  const dark = (await canvasPixels(page)).every((value, i) => (i % 4 === 3 ? value === 255 : value === 0));
  check('EXIT THE CONSOLE ends the run on a dark screen', !state.running && state.switchedOff && dark,
    JSON.stringify(state));
  await tap(page, 60, 60);
  await waitForFrames(page, (await dump(page)).framesOffered + 3);
  state = await dump(page);
  const rows = differingRows(await canvasPixels(page), pagePixels('title.bmp'));
  check('  ... and a tap shows the title again', state.running && !state.switchedOff && state.screenState === 0 &&
    [...rows.keys()].every((row) => row >= 58 && row <= 78), `${JSON.stringify(state)} rows ${[...rows.keys()]}`);
  check('  ... on the standing as saved', state.profile === standing && state.savedScore === Number(standing.split('\n')[0]),
    JSON.stringify(state));
  // The run started again listens as the first did: one press, one tap.
  let downs = (await dump(page)).stylusDowns;
  await tap(page, ...TITLE_LOGIN);
  state = await dump(page);
  check('  ... where a play starts as ever, a press one tap', state.screenState === 1 &&
    state.stylusDowns === downs + 1, `${downs} -> ${state.stylusDowns} stylus-downs, screen ${state.screenState}`);
  downs = state.stylusDowns;
  await page.keyboard.press('F1');
  await waitForFrames(page, state.framesOffered + 3);
  state = await dump(page);
  check('  ... and a key one tap (F1 shows the help)', state.helpShown === 1 && state.stylusDowns === downs + 1,
    `${downs} -> ${state.stylusDowns} stylus-downs, help ${state.helpShown}`);
  await tap(page, 120, 200);

  // A tab waiting on the standing takes it when the other closes.
  const fourth = watch(await browser.context.newPage());
  await fourth.goto(url);
  await fourth.waitForSelector('#take-over', { timeout: 15000 });
  await setHidden(page, true);
  await stored(page);
  const closing = await dump(page);
  await page.close();
  await fourth.waitForFunction(() => Module.korvanixDump && Module.korvanixDump().screenState === 1, null,
    { timeout: 15000, polling: 20 });
  state = await dump(fourth);
  check('a waiting tab goes on with the play once the other tab closes', state.passes >= closing.passes &&
    (await noteLine(fourth)) === '', JSON.stringify(state));
  await browser.close();

  // 4. Kept plays that cannot be resumed: each with its line, moved aside
  // beside those set aside before it (never over one), the title shown,
  // the standing untouched. The page brings back at most a million passes:
  // past that it does not even try, and at it the play is tried.
  const win = readFileSync(join(REPO, 'tests', 'replays', 'win.replay'), 'utf8');
  const cases = [
    ['a truncated one', (text) => text.slice(0, text.length >> 1), STANDING, /damaged or from another version/],
    ['another version\'s', (text) => text.replace(/^korvanix-replay \d+/, 'korvanix-replay 9'), STANDING,
      /another version/],
    ['a standing saved since', (text) => text, '250\n4\n778\n3\n42\n', /is not the one it was kept with/],
    ['a finished replay', () => win, STANDING, /no play in progress|not the one it was kept with/],
    // 1 002 000 passes over the standing it names, every check in place.
    ['one longer than the page brings back', () => checkedReplay('n 2000\n', 2000, 501, { profile: STANDING }),
      STANDING, /it is too long to bring back here \(some 4 h 38 min of play\); the program can watch it;/],
    ['one of as many passes as the page brings back', () => checkedReplay('n 2000\n', 2000, 500, { profile: STANDING }),
      STANDING, /it parts from the game between pass 1 and pass 2001/],
  ];
  ({ browser, page } = await openOn(join(root, 'refused'), url, watch, atEnd));
  await layStanding(page);
  await startCrack(page);
  await setHidden(page, true);
  await stored(page);
  const good = await fileText(page, KEPT);
  // Left by EXIT, so that leaving the page keeps nothing over the cases.
  await setHidden(page, false);
  await tap(page, ...EXIT);
  await stored(page);
  const aside = [];  // [name, text] of each set aside so far
  for (const [what, make, profile, reason] of cases) {
    const bad = make(good);
    const name = `${KEPT}.damaged${aside.length ? `-${aside.length + 1}` : ''}`;
    await page.evaluate(([kept, profilePath, text, standingText]) => {
      Module.FS.writeFile(kept, text);
      Module.FS.writeFile(profilePath, standingText);
    }, [KEPT, PROFILE, bad, profile]);
    await stored(page);
    await page.reload();
    await started(page);
    const line = await noteLine(page);
    state = await dump(page);
    await waitForFrames(page, state.framesOffered + 5);
    await stored(page);
    check(`${what}: refused with its line, naming where it was set aside`, reason.test(line) &&
      line.includes(`it is kept as ${name}.`), line);
    check(`${what}: the title plays, the standing untouched`, state.screenState === 0 && state.profile === profile &&
      (await dump(page)).screenState === 0, JSON.stringify(state));
    check(`${what}: moved aside as it was`, (await fileText(page, KEPT)) === null && (await fileText(page, name)) === bad);
    const touched = [];
    for (const [earlier, text] of aside) if ((await fileText(page, earlier)) !== text) touched.push(earlier);
    check(`${what}: those set aside before stay byte for byte`, touched.length === 0, touched.join(' '));
    aside.push([name, bad]);
  }
  // What was moved aside is kept in the browser's storage too, every one.
  await page.reload();
  await started(page);
  const lost = [];
  for (const [name, text] of aside) if ((await fileText(page, name)) !== text) lost.push(name);
  check(`the ${aside.length} kept plays moved aside stay in the storage, byte for byte`, lost.length === 0 &&
    (await noteLine(page)) === '', `${lost.join(' ')}; ${await noteLine(page)}`);
});
