// The page's store never stops silently: a write the browser aborts (a full
// storage, or another reason) or never answers is told in one line under
// the picture and tried again; once there is room the newest standing and
// play are written, the line goes, and the next load shows them. A tab whose
// store fails hands the game to a second tab at once. A folder that cannot
// be read at the start is said, and never written over.
//
//   node store_test.mjs       (after `make web`; `make test-web` does both)
import { runBrowsersTest, startBrowser, waitForFrames, dump, tap } from './harness.mjs';

const DATABASE = '/profile';
const AT_LOAD = 'store-fault-at-load';
const PROFILE = '/profile/korvanixqd.sav';
const TITLE_LOGIN = [120, 110];
const EXIT = [217, 309];
const FULL = 'Could not save: the browser\'s storage is full';
const QUOTA = { name: 'QuotaExceededError', message: 'The quota has been exceeded.' };
// How long a write may go unanswered before the page gives it up, with room
// to spare (KORVANIX_WRITE_ANSWER_MS in store.js).
const UNANSWERED_MS = 10000;

// Every page of the browser gets a switch for its own IndexedDB: the next
// `left` transactions of `mode` on the profile's database are aborted as
// the browser aborts a commit it has no room for (their error is `name`,
// `message`), or, with `hang`, commit but never tell the page. A switch
// set in the local storage under AT_LOAD is on from the page's start.
function faultSwitch([database, atLoad]) {
  window.storeFault = { left: 0, name: '', message: '', hang: false, mode: 'readwrite', made: 0,
    ...JSON.parse(localStorage.getItem(atLoad) || '{}') };
  const transaction = IDBDatabase.prototype.transaction;
  IDBDatabase.prototype.transaction = function(...args) {
    const made = transaction.apply(this, args);
    const fault = window.storeFault;
    if ((args[1] || 'readonly') !== fault.mode || this.name !== database || fault.left <= 0) return made;
    fault.left -= 1;
    fault.made += 1;
    if (fault.hang) {
      for (const name of ['oncomplete', 'onabort', 'onerror']) {
        Object.defineProperty(made, name, { configurable: true, get: () => null, set: () => {} });
      }
      return made;
    }
    const error = new DOMException(fault.message, fault.name);
    Object.defineProperty(made, 'error', { configurable: true, get: () => error });
    // Once its writes are asked for, as a commit is refused: where the page
    // commits them itself, in its place (a committed transaction can no
    // longer be aborted in every engine).
    let refused = false;
    const refuse = () => {
      if (refused) return;
      refused = true;
      made.abort();
    };
    Object.defineProperty(made, 'commit', { configurable: true, value: refuse });
    queueMicrotask(refuse);
    return made;
  };
}

// Each row: the fault, how many writes it takes, the line it shows.
const ROWS = [
  { name: 'a full storage, once', fault: QUOTA, times: 1, line: FULL },
  { name: 'a full storage three times, then room', fault: QUOTA, times: 3, line: FULL },
  { name: 'a full storage for good', fault: QUOTA, times: Infinity, line: FULL },
  { name: 'an abort whose error only names the quota',
    fault: { name: 'AbortError', message: 'Transaction aborted: storage quota exceeded.' }, times: 1, line: FULL },
  { name: 'an error that is no quota', fault: { name: 'UnknownError', message: 'Internal error committing the transaction.' },
    times: 1, line: 'Could not save: Internal error committing the transaction.' },
  { name: 'a write nothing answers', fault: { hang: true }, times: 1,
    line: 'Could not save: the browser\'s storage did not answer' },
];

const started = (page) => page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixDump &&
  Module.korvanixDump().passes > 0, null, { timeout: 30000, polling: 20 });
const lineText = (page, id) => page.evaluate((name) => {
  const line = document.getElementById(name);
  return !line || line.hidden ? '' : line.textContent;
}, id);
const store = (page) => page.evaluate(() => {
  const { busy, saves, failures } = Module.korvanixStore;
  return { busy, saves, failures, failure: Module.korvanixStore.failure ? String(Module.korvanixStore.failure) : null,
    fault: window.storeFault };
});
// Asks for everything to be written through; resolves to the error it
// answers with ('' for none), or 'no answer' after `ms`.
const writeThrough = (page, ms) => page.evaluate((wait) => new Promise((done) => {
  setTimeout(() => done('no answer'), wait);
  Module.korvanixStore.persist((error) => done(error ? String(error.name || error) : ''));
}), ms);
// The standing as the browser's storage holds it, read past the page.
const storedStanding = (page) => page.evaluate(([database, path]) => new Promise((resolve, reject) => {
  const opening = indexedDB.open(database);
  opening.onerror = () => reject(opening.error);
  opening.onsuccess = () => {
    const db = opening.result;
    const get = db.transaction('FILE_DATA', 'readonly').objectStore('FILE_DATA').get(path);
    get.onerror = () => reject(get.error);
    get.onsuccess = () => {
      db.close();
      resolve(get.result ? new TextDecoder().decode(get.result.contents) : null);
    };
  };
}), [DATABASE, PROFILE]);

// Keeps every text the line `id` shows, in window.linesShown.
function watchLine(id) {
  const line = document.getElementById(id);
  window.linesShown = [];
  new MutationObserver(() => {
    if (!line.hidden) window.linesShown.push(line.textContent);
  }).observe(line, { attributes: true, childList: true, characterData: true, subtree: true });
}

// A play of a second or more, left by EXIT; resolves to the standing saved.
async function playAndExit(page) {
  await tap(page, ...TITLE_LOGIN);
  await waitForFrames(page, (await dump(page)).framesOffered + 80);
  await tap(page, ...EXIT);
  const state = await dump(page);
  if (state.screenState !== 0) throw new Error(`EXIT did not leave the board: ${JSON.stringify(state)}`);
  return state.profile;
}

async function runRow(server, check, row) {
  const browser = await startBrowser({ viewport: { width: 480, height: 800 } });
  const problems = [];
  try {
    await browser.context.addInitScript(faultSwitch, [DATABASE, AT_LOAD]);
    const page = browser.context.pages()[0] || await browser.context.newPage();
    page.on('pageerror', (error) => problems.push(String(error)));
    await page.goto(server.url);
    await started(page);
    const first = await playAndExit(page);
    const healthy = await writeThrough(page, 5000);
    if (healthy !== '') throw new Error(`a write with room failed: ${healthy}`);

    // The fault, then a save it hits.
    await page.evaluate(([fault, times]) => Object.assign(window.storeFault, fault, { left: times }),
      [row.fault, row.times === Infinity ? 1e9 : row.times]);
    await page.evaluate(watchLine, 'store-fault');
    const hit = await playAndExit(page);
    // A save made meanwhile may try again at once, and get through: the
    // line is read from all it showed.
    await page.waitForFunction(() => window.linesShown.length > 0, null, { timeout: UNANSWERED_MS + 5000, polling: 20 });
    const shown = await page.evaluate(() => window.linesShown);
    check(`${row.name}: the line under the picture says so`, shown.includes(row.line), JSON.stringify(shown));

    // A later save (the next EXIT's), while the fault lasts or once it is gone.
    const newest = await playAndExit(page);
    check('  ... each EXIT saved a standing of its own', new Set([first, hit, newest]).size === 3,
      JSON.stringify([first, hit, newest]));
    if (row.times === Infinity) {
      const answer = await writeThrough(page, 3000);
      check('  ... a write asked for answers with the failure, not waiting', answer === 'QuotaExceededError', answer);
      await page.waitForTimeout(4000);
      const now = await store(page);
      check('  ... the line stays, and the page keeps trying, never stuck',
        (await lineText(page, 'store-fault')) === row.line && !now.busy && now.failures >= 3, JSON.stringify(now));
      check('  ... the storage keeps the last standing that was written', (await storedStanding(page)) === first,
        JSON.stringify(await storedStanding(page)));
    } else {
      await page.waitForFunction(() => Module.korvanixStore.failure === null && !Module.korvanixStore.busy, null,
        { timeout: UNANSWERED_MS + 20000, polling: 50 });
      const now = await store(page);
      check('  ... the fault was met as often as it was set', now.fault.made === row.times && now.fault.left === 0,
        JSON.stringify(now.fault));
      check('  ... once there is room the line goes', (await lineText(page, 'store-fault')) === '',
        await lineText(page, 'store-fault'));
      check('  ... and the newest standing is stored', (await storedStanding(page)) === newest,
        `${JSON.stringify(await storedStanding(page))} for ${JSON.stringify(newest)}`);
    }

    // A second tab takes the game over while this one plays.
    await tap(page, ...TITLE_LOGIN);
    await waitForFrames(page, (await dump(page)).framesOffered + 30);
    const second = await browser.context.newPage();
    second.on('pageerror', (error) => problems.push(String(error)));
    await second.goto(server.url);
    await second.waitForSelector('#take-over', { timeout: 15000 });
    const asked = Date.now();
    await second.click('#take-over');
    await second.waitForFunction(() => korvanixStanding.owner, null, { timeout: 10000, polling: 10 });
    const tookMs = Date.now() - asked;
    check(`  ... a take-over from a second tab takes under a second (${tookMs} ms)`, tookMs < 1000);
    await started(second);
    const taken = await dump(second);
    const note = await lineText(page, 'note');
    if (row.times === Infinity) {
      check('  ... the first tab says it cannot write, and lets go', note.startsWith(`${FULL}. The game went on`) &&
        !(await page.evaluate(() => korvanixStanding.owner)) && (await lineText(page, 'store-fault')) === '', note);
      check('  ... the second goes on from the last standing written', taken.screenState === 0 && taken.profile === first,
        JSON.stringify(taken));
    } else {
      check('  ... the first tab lets go as ever', note.startsWith('The game went on in another tab'), note);
      check('  ... the second goes on with its play, on the newest standing', taken.screenState === 1 &&
        taken.profile === newest, JSON.stringify(taken));
    }
    await second.reload();
    await started(second);
    const reloaded = await dump(second);
    check('  ... and a reload shows that standing', reloaded.profile === (row.times === Infinity ? first : newest),
      JSON.stringify(reloaded.profile));
    check('  ... with no script errors', problems.length === 0, problems.join(' | '));
  } catch (error) {
    // One row's failure leaves the others to run.
    check(`${row.name}: ran to its end`, false, error.stack || String(error));
  } finally {
    await browser.close();
  }
}

// A reading of the stored folder that fails at the page's start: said in
// the line, and nothing of that visit is written over what is stored.
async function unreadStore(server, check) {
  const browser = await startBrowser();
  const problems = [];
  try {
    await browser.context.addInitScript(faultSwitch, [DATABASE, AT_LOAD]);
    const page = browser.context.pages()[0] || await browser.context.newPage();
    page.on('pageerror', (error) => problems.push(String(error)));
    await page.goto(server.url);
    await started(page);
    const kept = '250\n4\n777\n3\n42\n';
    await page.evaluate(([path, text]) => Module.FS.writeFile(path, text), [PROFILE, kept]);
    await writeThrough(page, 5000);
    await page.evaluate((key) => localStorage.setItem(key, JSON.stringify({ mode: 'readonly', left: 1e9,
      name: 'UnknownError', message: 'The read was refused.' })), AT_LOAD);
    await page.reload();
    await started(page);
    await page.evaluate((key) => {
      localStorage.removeItem(key);
      window.storeFault.left = 0;
    }, AT_LOAD);
    const line = await lineText(page, 'store-fault');
    check('a reading refused at the start is said',
      line === 'Could not read your stored standing: The read was refused. This visit does not save.', line);
    const fresh = await dump(page);
    check('  ... the game starts from the defaults', fresh.profile === '' && fresh.screenState === 0,
      JSON.stringify(fresh));
    const played = await playAndExit(page);
    const answer = await writeThrough(page, 5000);
    check('  ... and its EXIT writes nothing over the stored standing', played !== kept && answer === '' &&
      (await storedStanding(page)) === kept, `${answer} ${JSON.stringify(await storedStanding(page))}`);
    await page.reload();
    await started(page);
    check('  ... which the next load reads, with no line',
      (await dump(page)).profile === kept && (await lineText(page, 'store-fault')) === '');
    check('  ... with no script errors', problems.length === 0, problems.join(' | '));
  } finally {
    await browser.close();
  }
}

await runBrowsersTest(async ({ server, check }) => {
  for (const row of ROWS) await runRow(server, check, row);
  await unreadStore(server, check);
});
