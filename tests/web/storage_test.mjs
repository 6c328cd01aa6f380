// The page on damaged input: stored profile entries that IDBFS cannot take
// (too large, a timestamp that is no date, ...) are moved aside with a line
// and saves go on; a damaged replay given to "Watch a replay" is refused
// with a line, whatever reading it costs, and the title plays.
//
//   node storage_test.mjs     (after `make web`; `make test-web` does both)
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { REPO, runBrowsersTest, startBrowser, waitForFrames, dump, tap } from './harness.mjs';

const FOLDER = '/profile';
const PROFILE = `${FOLDER}/korvanixqd.sav`;
const STANDING = '250\n4\n777\n3\n42\n';
const FILE = 0o100644;
const DIRECTORY = 0o40755;
const LIMIT = 64 << 10;  // STORED_FILE_LIMIT in web_platform.hpp

// --- the stored profile folder -------------------------------------------

// The standing, then spaces up to `size` bytes: read that far, it still
// gives the standing.
function padded(size) {
  const bytes = new Uint8Array(size).fill(0x20);
  bytes.set(new TextEncoder().encode(STANDING));
  return Array.from(bytes);
}
const text = (value) => Array.from(new TextEncoder().encode(value));

// Each entry: key, timestamp ('now', 'invalid' or as stored), mode and
// contents (an array of bytes, or as stored). `aside` the keys expected
// moved aside, `read` the score the page starts from.
const STORED = [
  { name: 'a healthy profile', entries: [{ key: PROFILE, contents: text(STANDING) }], aside: [], read: 250 },
  { name: 'a 2 MiB profile', entries: [{ key: PROFILE, contents: padded(2 << 20) }], aside: [PROFILE], read: 250,
    line: /korvanixqd\.sav \(it is 2\.0 MiB\).*kept aside.*first 64 KiB/ },
  { name: 'a profile whose timestamp is a string', entries: [{ key: PROFILE, timestamp: '2026-12-17', contents: text(STANDING) }],
    aside: [PROFILE], read: 0, line: /korvanixqd\.sav \(its time is not a date\).*kept aside/ },
  { name: 'a profile whose timestamp is a number', entries: [{ key: PROFILE, timestamp: 1766000000000, contents: text(STANDING) }],
    aside: [PROFILE], read: 0, line: /its time is not a date/ },
  { name: 'a profile whose timestamp is an invalid date', entries: [{ key: PROFILE, timestamp: 'invalid', contents: text(STANDING) }],
    aside: [PROFILE], read: 0, line: /its time is not a date/ },
  { name: 'a profile whose contents are text, not bytes', entries: [{ key: PROFILE, contents: STANDING }],
    aside: [PROFILE], read: 0, line: /its contents are not bytes/ },
  { name: 'a file in a folder that has no entry, beside a healthy profile',
    entries: [{ key: PROFILE, contents: text(STANDING) }, { key: `${FOLDER}/old/korvanixqd.sav`, contents: text('1\n') }],
    aside: [`${FOLDER}/old/korvanixqd.sav`], read: 250, line: /old\/korvanixqd\.sav \(its folder is missing\)/ },
  { name: 'a folder and the file in it', entries: [{ key: PROFILE, contents: text(STANDING) },
    { key: `${FOLDER}/old`, mode: DIRECTORY }, { key: `${FOLDER}/old/korvanixqd.sav`, contents: text('1\n') }],
  aside: [], read: 250 },
  { name: 'a damaged profile, where an earlier visit left the kept-aside database without its store',
    entries: [{ key: PROFILE, timestamp: 'x', contents: text(STANDING) }], bareAside: true,
    aside: [PROFILE], read: 0, line: /its time is not a date.*kept aside/ },
  { name: 'two damaged entries', entries: [{ key: PROFILE, timestamp: 'x', contents: text(STANDING) },
    { key: `${FOLDER}/korvanixqd.sav.tmp`, contents: padded(LIMIT + 1) }],
  aside: [PROFILE, `${FOLDER}/korvanixqd.sav.tmp`], read: 0, line: /^2 damaged stored files/ },
];

// Lays `entries` into the folder's database as IDBFS keeps them, from a
// page of the same origin that runs no game; `bareAside` also makes the
// kept-aside database with nothing in it.
async function layEntries(page, entries, bareAside = false) {
  await page.evaluate(async ({ folder, entries, FILE, bareAside }) => {
    if (bareAside) {
      await new Promise((resolve, reject) => {
        const request = indexedDB.open(`${folder} (kept aside)`, 1);
        request.onsuccess = () => resolve(request.result.close());
        request.onerror = () => reject(request.error);
      });
    }
    const db = await new Promise((resolve, reject) => {
      const request = indexedDB.open(folder, 21);
      request.onupgradeneeded = () => {
        request.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp', { unique: false });
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const writing = db.transaction('FILE_DATA', 'readwrite');
    for (const entry of entries) {
      let timestamp = entry.timestamp === undefined ? new Date() : entry.timestamp;
      if (timestamp === 'invalid') timestamp = new Date(NaN);
      const contents = Array.isArray(entry.contents) ? Uint8Array.from(entry.contents) : entry.contents;
      const value = { timestamp, mode: entry.mode ?? FILE };
      if (contents !== undefined) value.contents = contents;
      writing.objectStore('FILE_DATA').put(value, entry.key);
    }
    await new Promise((resolve, reject) => {
      writing.oncomplete = resolve;
      writing.onerror = () => reject(writing.error);
    });
    db.close();
  }, { folder: FOLDER, entries, FILE, bareAside });
}

// What the browser holds: the folder's entries (key: size or 'folder') and
// the entries kept aside (key, why, size).
async function storedState(page) {
  return page.evaluate(async (folder) => {
    const names = (await indexedDB.databases()).map((db) => db.name);
    const all = (name, store) => new Promise((resolve) => {
      // Opening a database that is not there would make it.
      if (!names.includes(name)) return resolve([]);
      const request = indexedDB.open(name);
      request.onsuccess = () => {
        const db = request.result;
        if (!db.objectStoreNames.contains(store)) {
          db.close();
          return resolve([]);
        }
        const reading = db.transaction(store, 'readonly').objectStore(store);
        const keys = reading.getAllKeys();
        const values = reading.getAll();
        values.onsuccess = () => {
          db.close();
          resolve(keys.result.map((key, i) => [key, values.result[i]]));
        };
      };
    });
    const files = {};
    for (const [key, value] of await all(folder, 'FILE_DATA')) {
      files[key] = value.contents ? value.contents.length : 'folder';
    }
    const aside = (await all(`${folder} (kept aside)`, 'entries')).map(([, kept]) => ({
      key: kept.key, why: kept.why, size: kept.entry.contents?.length ?? -1,
    }));
    return { files, aside };
  }, FOLDER);
}

const lineText = (page, id) => page.evaluate((name) => {
  const line = document.getElementById(name);
  return !line || line.hidden ? '' : line.textContent;
}, id);

// A play from the title to EXIT, whose standing is then saved.
async function playAndExit(page) {
  const before = await page.evaluate(() => Module.korvanixStore.saves);
  await tap(page, 120, 110);
  const playing = (await dump(page)).screenState === 1;
  await tap(page, 217, 309);
  await page.waitForFunction((n) => Module.korvanixStore.saves > n && !Module.korvanixStore.busy, before,
    { timeout: 10000 }).catch(() => {});
  return { playing, state: await dump(page), saves: await page.evaluate(() => Module.korvanixStore.saves) };
}

// --- damaged replays -------------------------------------------------------

function fnv1a(textValue) {
  let hash = 0xcbf29ce484222325n;
  for (let i = 0; i < textValue.length; ++i) {
    hash ^= BigInt(textValue.charCodeAt(i));
    hash = (hash * 0x100000001b3n) & 0xffffffffffffffffn;
  }
  return hash.toString(16).padStart(16, '0');
}

// A replay around `records` whose digests are right, so a reader takes it
// in as far as the numbers.
function replayOf(records, passes) {
  const body = `korvanix-replay 2\nprofile "${STANDING.replaceAll('\n', '\\n')}"\n${records}`;
  return `${body}end finished passes ${passes} dump ${'0'.repeat(16)} profile none frame none text ${fnv1a(body)}\n`;
}

// About `bytes` of packed lines, each a few characters standing for ten
// thousand passes: the claim grows five hundred times faster than the file.
function expanding(bytes) {
  const line = 'b 0 6 9999 A(9999)\n';
  const count = Math.floor(bytes / line.length);
  return replayOf(line.repeat(count), count * 9999);
}

const REPLAYS = [
  ['a damaged replay of 200 KB', expanding(200e3)],
  ['a damaged replay of 4 MB', expanding(4e6)],
  ['one packed line of a hundred million passes', replayOf('b 0 6 99999981 AA(99999980)\n', 99999981)],
];
// Refused by the reader, or for the memory reading it took; a reader that
// takes a claim that large in may watch it instead, and the first pass
// parts from it (the title reads no tick).
const REFUSAL = /^This (is no replay to watch|replay cannot be watched)|^This replay parts from its recording at pass 1:/;

// Whatever the reader costs, the game failing while it takes a replay in
// is a refusal: each fault is made to happen as a good replay starts.
const FAULTS = [
  ['running out of memory', 'abort', /^This replay cannot be watched: it needs more memory than the page has\.$/],
  ['a fault in the game', 'trap', /^This replay cannot be watched: the game failed reading it \(.*out of bounds.*\)\.$/],
];

// Gives the first replay the page starts watching the fault `how`.
function injectFault(how) {
  const timer = setInterval(() => {
    if (typeof Module === 'undefined' || !Module.korvanixWatchNews) return;
    clearInterval(timer);
    const news = Module.korvanixWatchNews;
    Module.korvanixWatchNews = (state, line) => {
      if (state === 'watching') {
        // As the runtime fails when the heap cannot grow, or the code traps.
        if (how === 'abort') abort('OOM');
        throw new WebAssembly.RuntimeError('memory access out of bounds');
      }
      news(state, line);
    };
  }, 0);
}

// Hands the page `replay` through "Watch a replay", and waits until it is
// on its title again (or ended watching) with a line under the picture.
async function watchToLine(page, replay) {
  // Watching reloads the page; a failure while reading reloads it again.
  const loaded = page.waitForEvent('load', { timeout: 30000 });
  await page.setInputFiles('#watch-replay', { name: 'given.replay', mimeType: 'text/plain', buffer: Buffer.from(replay) });
  await loaded;
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixDump &&
    Module.korvanixDump().framesOffered >= 2 && !document.getElementById('note').hidden, null,
  { timeout: 120000, polling: 100 });
  return { state: await dump(page), note: await lineText(page, 'note') };
}

// --- the run ---------------------------------------------------------------

await runBrowsersTest(async ({ server, check }) => {
  for (const stored of STORED) {
    const browser = await startBrowser();
    try {
      const page = browser.context.pages()[0] || await browser.context.newPage();
      const problems = [];
      page.on('pageerror', (error) => problems.push(String(error)));
      // An image: a page of the origin that runs no game, and one that every
      // engine shows rather than downloads.
      await page.goto(`${server.url}icon.png`);
      await layEntries(page, stored.entries, stored.bareAside);
      await page.goto(server.url);
      await waitForFrames(page, 3);
      let state = await dump(page);
      check(`${stored.name}: the page starts on the title`, state.screenState === 0 && state.running === true,
        JSON.stringify(state));
      check('  ... from the standing it can read', state.savedScore === stored.read, `savedScore ${state.savedScore}`);
      const line = await lineText(page, 'store-note');
      check(stored.line ? '  ... saying so in one line' : '  ... saying nothing',
        stored.line ? stored.line.test(line) : line === '', line);
      let held = await storedState(page);
      const keptKeys = held.aside.map((kept) => kept.key).sort();
      check('  ... the damaged entries kept aside, whole',
        JSON.stringify(keptKeys) === JSON.stringify([...stored.aside].sort()) &&
          held.aside.every((kept) => {
            const laid = stored.entries.find((entry) => entry.key === kept.key);
            return kept.size === (laid.contents?.length ?? -1);
          }) && stored.aside.every((key) => {
            // An oversized file leaves the part the page reads in its place.
            const laid = stored.entries.find((entry) => entry.key === key);
            return laid.contents.length > LIMIT ? held.files[key] === LIMIT : !(key in held.files);
          }),
        JSON.stringify(held));

      const played = await playAndExit(page);
      check('  ... a play starts, and its EXIT saves', played.playing && played.saves >= 1 &&
        played.state.screenState === 0, `${JSON.stringify(played.state)} saves ${played.saves}`);
      const saved = played.state.profile;

      // Damage written while the page is open leaves the saves going.
      await layEntries(page, [{ key: `${FOLDER}/stray`, timestamp: 'x', contents: text('1\n') }]);
      const again = await playAndExit(page);
      check('  ... and so does the next, past an entry damaged meanwhile',
        again.saves >= 2, `saves ${again.saves}`);

      await page.reload();
      await waitForFrames(page, 2);
      state = await dump(page);
      check('  ... a reload shows the saved standing', saved.length > 0 && state.profile === again.state.profile &&
        state.savedScore === again.state.savedScore, `${JSON.stringify(state.profile)} / ${JSON.stringify(again.state.profile)}`);
      held = await storedState(page);
      check('  ... and keeps what was kept aside', held.aside.length === stored.aside.length + 1,
        JSON.stringify(held.aside));
      check('  ... with no script errors', problems.length === 0, problems.join(' | '));
    } catch (error) {
      // One case's failure leaves the others to run.
      check(`${stored.name}: ran to its end`, false, error.stack || String(error));
    } finally {
      await browser.close();
    }
  }

  const browser = await startBrowser();
  try {
    const page = browser.context.pages()[0] || await browser.context.newPage();
    await page.goto(server.url);
    await waitForFrames(page, 2);
    for (const [name, replay] of REPLAYS) {
      const { state, note } = await watchToLine(page, replay);
      check(`${name} (${replay.length} bytes) is refused with a line`, REFUSAL.test(note), note);
      check('  ... the page back on its title', state.watching !== true && state.screenState === 0 &&
        state.running === true, JSON.stringify(state));
      if (state.watching === false) {
        // A watch that parted: the tap that ends it loads the page to play.
        await Promise.all([page.waitForEvent('load', { timeout: 20000 }), page.mouse.click(5, 5)]);
        await waitForFrames(page, 2);
      }
      // The play is ended with EXIT: a play left on the board is kept, and
      // the next load would go back to it, not to the title.
      const played = await playAndExit(page);
      check('  ... where a tap starts a play', played.playing, JSON.stringify(played.state));
      await page.reload();
      await waitForFrames(page, 2);
    }
  } finally {
    await browser.close();
  }

  const good = readFileSync(join(REPO, 'tests', 'replays', 'closed.replay'), 'utf8');
  for (const [name, how, line] of FAULTS) {
    const faulty = await startBrowser();
    try {
      await faulty.context.addInitScript(injectFault, how);
      const page = faulty.context.pages()[0] || await faulty.context.newPage();
      await page.goto(server.url);
      await waitForFrames(page, 2);
      const { state, note } = await watchToLine(page, good);
      check(`${name} while a replay is taken in is its refusal`, line.test(note), note);
      check('  ... on the title', state.watching === undefined && state.screenState === 0 && state.running === true,
        JSON.stringify(state));
      await tap(page, 120, 110);
      check('  ... where a tap starts a play', (await dump(page)).screenState === 1);
    } finally {
      await faulty.close();
    }
  }
});
