// The page's kept plays across closes: one play is one entry however many
// times the page is hidden, killed or reloaded on its board and the play
// brought back, its length the whole replay's on the play's one clock; a
// play closed on its board is listed as the window lists it. Then the kinds
// of ending the window lists, each a run of its own in the page: EXIT, the
// money run out, the last host gone, traced, closed during a play; the
// page's folder read by the program lists them the same.
//
//   node plays_test.mjs       (after `make web`; `make test-web` runs it)
// KORVANIX_HEADLESS names the headless program (the Makefile gives
// build/release/korvanix): it replays the page's entry and lists its
// folder; without it those checks are skipped.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  startBrowserOn, runBrowsersTest, waitForFrames, dump, tap, started, stored, fileText, noteLine, setHidden,
  LOAD_HIDDEN, keptPlays, playClock,
} from './harness.mjs';

const HEADLESS = process.env.KORVANIX_HEADLESS || '';
const haveHeadless = HEADLESS !== '' && existsSync(HEADLESS);
if (!haveHeadless) {
  console.log(`skip: no headless program at KORVANIX_HEADLESS=${HEADLESS || '(unset)'}: the page's plays are not ` +
    'replayed nor listed by it');
}
const PROFILE = '/profile/korvanixqd.sav';
const KEPT = '/profile/kept.replay';
const PLAYS = '/profile/plays';
const STANDING = '250\n4\n777\n3\n42\n';
const TITLE_LOGIN = [120, 110];
const TITLE_QUIT = [120, 165];
const HACK = [100, 173];
const BOARD_LOGIN = [20, 173];
const TRASH = [180, 173];
const EXIT = [217, 309];
const HOST_ATM = 2;
const CLOSED = 'closed during a play';

const lastMs = (text) => {
  const clock = playClock(text);
  return clock[clock.length - 1];
};
// A replay's play line: the play's id and when it began.
const passesOf = (text) => Number((/\nend unfinished passes (\d+) /.exec(text) || [0, -1])[1]);
const playLine = (text) => (/\nplay [0-9a-f]{16} \d+\n/.exec(text) || [null])[0];
const entryText = (page, name) => fileText(page, `${PLAYS}/${name}.replay`);
// Every write of the folder so far has reached the browser's storage.
const settled = (page, savesBefore) => page.waitForFunction((n) => Module.korvanixStore.saves > n &&
  !Module.korvanixStore.busy, savesBefore, { timeout: 10000 });
const saves = (page) => page.evaluate(() => Module.korvanixStore.saves);
// The game runs (or has resumed) at the next load: hidden, no pass runs.
const running = (page) => page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixDump &&
  Module.korvanixDump().running, null, { timeout: 30000, polling: 20 });
const onScreen = (page, screen) => page.waitForFunction((s) => Module.korvanixDump().screenState === s, screen,
  { timeout: 30000, polling: 20 });

async function openOn(folder, url, watch, atEnd, hidden = false) {
  const browser = await startBrowserOn(folder);
  atEnd(browser.close);
  const page = watch(await browser.context.newPage());
  if (hidden) await page.addInitScript(LOAD_HIDDEN);
  await page.goto(url);
  return { browser, page };
}

// The run on the dark screen: the standing laid down while no run reads it,
// then a tap starts a run on it.
async function switchOnWith(page, standing) {
  await page.evaluate(([path, text]) => Module.FS.writeFile(path, text), [PROFILE, standing]);
  await stored(page);
  await tap(page, 60, 60);
  await onScreen(page, 0);
}
// From the title or the game-over page to the dark screen: the run ends.
async function quitRun(page) {
  if ((await dump(page)).screenState === 2) {
    await tap(page, 120, 160);
    await onScreen(page, 0);
  }
  await tap(page, ...TITLE_QUIT);
  await page.waitForFunction(() => Module.korvanixDump().switchedOff, null, { timeout: 10000 });
  await stored(page);
}

// Hosts that are no atm trace in 4 s at CPU level 8 while a crack of theirs
// takes 8 s; an atm gets 19 s, so its play is left for another.
async function crackUntilTraced(page) {
  for (let attempt = 0; attempt < 20; ++attempt) {
    await tap(page, ...TITLE_LOGIN);
    const state = await dump(page);
    const host = state.hosts[state.slotActive.findIndex((active) => active)];
    if (host.type !== HOST_ATM) {
      await tap(page, host.x, host.y);
      await tap(page, ...HACK);
      const { score } = await dump(page);
      await onScreen(page, 2);
      return score;
    }
    await tap(page, ...EXIT);
    await onScreen(page, 0);
  }
  throw new Error('twenty hosts in a row were atms');
}

// The only host cracked (8 s at CPU level 1), logged in and trashed.
async function trashTheOnlyHost(page) {
  await tap(page, ...TITLE_LOGIN);
  let state = await dump(page);
  const slot = state.slotActive.findIndex((active) => active);
  await tap(page, state.hosts[slot].x, state.hosts[slot].y);
  await tap(page, ...HACK);
  await page.waitForFunction((s) => Module.korvanixDump().hosts[s].hacked === 1, slot,
    { timeout: 30000, polling: 50 });
  await tap(page, ...BOARD_LOGIN);
  state = await dump(page);
  await tap(page, ...TRASH);
  await onScreen(page, 2);
  return state.score;
}

// Each a run of its own: the standing it starts on, how its play goes (to
// the score the board showed last). The money runs out 2 s in: the play
// clock starts at the standing's 9 s and the first drain comes at 11 s.
const ENDINGS = [
  ['EXIT', STANDING, async (page) => {
    await tap(page, ...TITLE_LOGIN);
    await waitForFrames(page, (await dump(page)).framesOffered + 30);
    const { score } = await dump(page);
    await tap(page, ...EXIT);
    await onScreen(page, 0);
    return score;
  }],
  ['money ran out', '0\n0\n1\n1\n9\n', async (page) => {
    await tap(page, ...TITLE_LOGIN);
    const { score } = await dump(page);
    await onScreen(page, 2);
    return score;
  }],
  ['last host gone', '0\n0\n100\n1\n0\n', trashTheOnlyHost],
  ['traced', '700\n0\n500\n8\n0\n', crackUntilTraced],
];

await runBrowsersTest(async ({ url, check, watch, atEnd }) => {
  const root = mkdtempSync(join(tmpdir(), 'korvanix-plays-'));
  atEnd(async () => rmSync(root, { recursive: true, force: true }));

  // 1. One play, one entry: hidden and killed, brought back; reloaded on
  // its board, brought back; ended by EXIT.
  const folder = join(root, 'one');
  let { browser, page } = await openOn(folder, url, watch, atEnd);
  await started(page);
  await page.evaluate(([path, text]) => Module.FS.writeFile(path, text), [PROFILE, STANDING]);
  await stored(page);
  await page.reload();
  await started(page);
  await tap(page, ...TITLE_LOGIN);
  await waitForFrames(page, (await dump(page)).framesOffered + 60);
  let before = await saves(page);
  await setHidden(page, true);
  await settled(page, before);
  const firstKept = await fileText(page, KEPT);
  let plays = await keptPlays(page);
  const name = plays.length ? plays[0].name : '';
  check('a play on the board, the page hidden: listed once, as closed during a play',
    plays.length === 1 && plays[0].ending === CLOSED && !plays[0].damaged, JSON.stringify(plays));
  const firstEntry = await entryText(page, name);
  check('  ... its replay the kept play\'s, byte for byte', firstKept !== null && firstEntry === firstKept,
    `${String(firstEntry).length} / ${String(firstKept).length} bytes`);
  check('  ... its length its replay\'s on the play\'s clock', plays[0].lengthMs === lastMs(firstKept),
    `${plays[0].lengthMs} / ${lastMs(firstKept)}`);
  const playName = playLine(firstKept);
  await browser.kill();

  ({ browser, page } = await openOn(folder, url, watch, atEnd));
  await running(page);
  let state = await dump(page);
  plays = await keptPlays(page);
  check('killed while hidden, the play is brought back at the next load, still one entry',
    state.screenState === 1 && state.passes >= passesOf(firstKept) && plays.length === 1 && plays[0].name === name,
    `${await noteLine(page)} ${JSON.stringify(plays)}`);
  await waitForFrames(page, state.framesOffered + 60);

  // Hidden again, then reloaded.
  before = await saves(page);
  await setHidden(page, true);
  await settled(page, before);
  const secondKept = await fileText(page, KEPT);
  await page.reload();
  await running(page);
  await onScreen(page, 1);
  state = await dump(page);
  plays = await keptPlays(page);
  const secondEntry = await entryText(page, name);
  check('hidden again and reloaded, the play comes back from where it was left',
    state.passes >= passesOf(secondKept) && passesOf(secondKept) > passesOf(firstKept),
    `${passesOf(firstKept)} -> ${passesOf(secondKept)} -> ${state.passes}`);
  check('  ... still one entry, closed during a play, its replay the kept play\'s, as long as it',
    plays.length === 1 && plays[0].name === name && plays[0].ending === CLOSED && secondEntry === secondKept &&
      plays[0].lengthMs === lastMs(secondEntry) && plays[0].lengthMs > lastMs(firstEntry), JSON.stringify(plays));

  await waitForFrames(page, state.framesOffered + 60);
  await tap(page, ...EXIT);
  await onScreen(page, 0);
  await stored(page);
  state = await dump(page);
  plays = await keptPlays(page);
  const ended = await entryText(page, name);
  check('ended by EXIT: one entry, ending EXIT, with the score saved',
    plays.length === 1 && plays[0].name === name && plays[0].ending === 'EXIT' &&
      String(plays[0].score) === state.profile.split('\n')[0] && (await fileText(page, KEPT)) === null,
    `${JSON.stringify(plays)} ${JSON.stringify(state.profile)}`);
  check('  ... one play throughout: the same play line in each replay kept',
    playName !== null && playLine(secondEntry) === playName && playLine(ended) === playName, `${playName}`);
  const lengthMs = plays.length ? plays[0].lengthMs : -1;
  check('  ... its length the whole replay\'s on the play\'s clock', lengthMs === lastMs(ended) &&
    lengthMs > lastMs(secondEntry), `${lengthMs} / ${lastMs(ended)}`);
  if (haveHeadless) {
    const file = join(root, 'one.replay');
    writeFileSync(file, ended);
    const run = spawnSync(HEADLESS, ['--headless', '--replay', file], { encoding: 'utf8', timeout: 120000 });
    check('  ... a replay the program plays to its recorded end, closes and all', run.status === 0,
      `exit ${run.status}: ${run.stderr}`);
  }
  // The list shows it once; watching it, the theatre's length is the list's.
  await page.click('#show-plays');
  await page.waitForSelector('#plays', { state: 'visible', timeout: 20000 });
  const rows = await page.evaluate(() => [...document.querySelectorAll('#plays .play')].map((row) => row.dataset.name));
  check('  ... shown once in the list', JSON.stringify(rows) === JSON.stringify([name]), rows.join(' '));
  await Promise.all([page.waitForEvent('load', { timeout: 20000 }),
    page.click(`#plays .play[data-name="${name}"] button:has-text("Watch")`)]);
  await page.waitForFunction(() => typeof korvanixTheatre !== 'undefined' && Module.korvanixDump &&
    Module.korvanixDump().watching !== undefined, null, { timeout: 60000, polling: 20 });
  const theatre = await page.evaluate(() => korvanixTheatre.state());
  check('  ... watched, the theatre\'s length is the list\'s', theatre.lengthMs === lengthMs,
    `${theatre.lengthMs} / ${lengthMs}`);
  await browser.close();

  // 2. The kinds of ending, each a run of its own, newest first.
  ({ browser, page } = await openOn(join(root, 'kinds'), url, watch, atEnd));
  await started(page);
  await quitRun(page);
  const expected = [];
  const scores = [];
  for (const [ending, standing, play] of ENDINGS) {
    await switchOnWith(page, standing);
    state = await dump(page);
    const onStanding = state.profile === standing;
    scores.unshift(await play(page));
    await quitRun(page);
    plays = await keptPlays(page);
    expected.unshift(ending);
    check(`a run ended by ${ending}: listed as such, newest first, with its score`, onStanding &&
      plays.length === expected.length && plays[0].ending === ending && plays[0].score === scores[0] &&
      !plays[0].damaged, `${JSON.stringify(state.profile)} score ${scores[0]}: ${JSON.stringify(plays)}`);
  }
  await switchOnWith(page, STANDING);
  await tap(page, ...TITLE_LOGIN);
  await waitForFrames(page, (await dump(page)).framesOffered + 30);
  before = await saves(page);
  await setHidden(page, true);
  await settled(page, before);
  plays = await keptPlays(page);
  expected.unshift(CLOSED);
  check('a run closed on its board is listed too: every kind once, newest first',
    JSON.stringify(plays.map((p) => p.ending)) === JSON.stringify(expected), plays.map((p) => p.ending).join(', '));
  await page.click('#show-plays');
  await page.waitForSelector('#plays', { state: 'visible', timeout: 20000 });
  const told = await page.evaluate(() => [...document.querySelectorAll('#plays .play span')].map((span) =>
    span.textContent.split(' \u00b7 ').pop()));
  check('  ... the list under the picture tells each as the window does', JSON.stringify(told) === JSON.stringify(expected),
    told.join(', '));

  // The program, given the page's folder, lists the same plays.
  if (haveHeadless) {
    const stateHome = join(root, 'state');
    const into = join(stateHome, 'korvanix', 'plays');
    mkdirSync(into, { recursive: true });
    const files = await page.evaluate((path) => Module.FS.readdir(path).filter((f) => !f.startsWith('.'))
      .map((f) => [f, Module.FS.readFile(`${path}/${f}`, { encoding: 'utf8' })]), PLAYS);
    for (const [file, text] of files) writeFileSync(join(into, file), text);
    const run = spawnSync(HEADLESS, ['--plays'], { encoding: 'utf8', env: { ...process.env, XDG_STATE_HOME: stateHome } });
    const listed = run.stdout.trim().split('\n').map((line) =>
      /^\s*\d+ {2}(\S+ \S+) +(\d+):(\d\d) {2}score (-?\d+) {2}(.+)$/.exec(line));
    const shown = plays.map((p) => [p.date, Math.floor(p.lengthMs / 60000), Math.floor(p.lengthMs / 1000) % 60, p.score,
      p.ending].join('|'));
    const program = listed.map((m) => (m ? [m[1], Number(m[2]), Number(m[3]), Number(m[4]), m[5]].join('|') : 'unread'));
    check('the program lists the page\'s plays as the page does', run.status === 0 &&
      JSON.stringify(program) === JSON.stringify(shown), `${run.stdout}${run.stderr} / ${shown.join(' ; ')}`);
  }
});
