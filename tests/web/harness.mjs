// Shared by the page tests and the web figures: serve the built page on
// 127.0.0.1 and drive a browser. KORVANIX_BROWSER picks the engine:
// chromium (the default, Debian's, through playwright-core) or firefox
// (Debian's Firefox ESR, through puppeteer-core over WebDriver BiDi, in the
// same API: see firefox.mjs).
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { launchFirefox } from './firefox.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const REPO = resolve(here, '..', '..');
export const DIST = process.env.KORVANIX_WEB_DIST || join(REPO, 'build', 'web', 'dist');
export const CHROMIUM = process.env.KORVANIX_CHROMIUM || '/usr/bin/chromium';
export const ENGINE = process.env.KORVANIX_BROWSER || 'chromium';
if (!['chromium', 'firefox'].includes(ENGINE)) throw new Error(`KORVANIX_BROWSER=${ENGINE}: chromium or firefox`);
const FIREFOX = ENGINE === 'firefox';
const PYTHON = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

// The play's clock of a replay's text, as the second reader works it out
// from the format's page alone (tests/replays/read_replay.py): when each
// pass's frame went up, in ms from the start, times[p - 1] for pass p.
export function playClock(text) {
  const script = 'import json, sys\nimport read_replay\nbook = read_replay.Book()\n' +
    'read_replay.read(sys.stdin.buffer.read(), book)\nprint(json.dumps(read_replay.pass_times(book)))';
  const run = spawnSync(PYTHON, ['-c', script], {
    input: text, cwd: join(REPO, 'tests', 'replays'), encoding: 'utf8', maxBuffer: 1 << 30,
  });
  if (run.status !== 0) throw new Error(`the second reader refused the replay: ${run.stderr}`);
  return JSON.parse(run.stdout);
}

// The last pass whose frame was up at `ms` on that clock (1 at the least),
// where a seek to `ms` lands.
export function passAt(times, ms) {
  let low = 0;
  let high = times.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (times[middle] <= ms) low = middle + 1;
    else high = middle;
  }
  return Math.max(low, 1);
}

// --- hand-made replays ---------------------------------------------------
// As tests/replays/bounds.py makes them: files that claim many passes, the
// text digests right, for the page's reader to refuse or take.

// FNV-1a 64 of `bytes` from `start` (the offset basis), as 16 hex digits
// and the running value; in two 32-bit halves, for speed.
export function fnv1a64(bytes, start = [0xcbf29ce4, 0x84222325]) {
  let [hi, lo] = start;
  for (let i = 0; i < bytes.length; ++i) {
    lo = (lo ^ bytes[i]) >>> 0;
    // times 2^40 + 0x1b3, modulo 2^64
    const low = lo * 0x1b3;
    hi = (Math.imul(hi, 0x1b3) + Math.floor(low / 4294967296) + ((lo << 8) >>> 0)) >>> 0;
    lo = low >>> 0;
  }
  return [hi, lo];
}
const hex64 = ([hi, lo]) => hi.toString(16).padStart(8, '0') + lo.toString(16).padStart(8, '0');

// A profile text as the format quotes it.
export function quotedText(text) {
  let out = '"';
  for (const c of Buffer.from(text, 'latin1')) {
    if (c === 0x5c) out += '\\\\';
    else if (c === 0x22) out += '\\"';
    else if (c === 0x0a) out += '\\n';
    else if (c === 0x0d) out += '\\r';
    else if (c === 0x09) out += '\\t';
    else if (c < 0x20 || c >= 0x7f) out += `\\x${c.toString(16).padStart(2, '0')}`;
    else out += String.fromCharCode(c);
  }
  return `${out}"`;
}

const ZERO_DIGEST = '0'.repeat(16);
const endLine = (passes, { profile = null, finished = false } = {}, frame = 'none') =>
  `end ${finished ? 'finished' : 'unfinished'} passes ${passes} dump ${ZERO_DIGEST} profile ` +
  `${profile === null ? 'none' : quotedText(profile)} frame ${frame} text `;

// `body` claiming `passes` passes with no check at all (bounds.py sealed()).
// `profile`: the end's profile text (null: none); `finished`.
export function sealedReplay(body, passes, options = {}) {
  const text = `korvanix-replay 2\nprofile none\n${body}`;
  const head = text + endLine(passes, options, ZERO_DIGEST);
  return `${head}${hex64(fnv1a64(Buffer.from(text)))}\n`;
}

// `records` of `perBlock` passes, each block followed by the check a
// recording writes (its text digest right, its state digests not: a replay
// of it parts at the first check), `blocks` times (bounds.py blocks()).
export function checkedReplay(records, perBlock, blocks, options = {}) {
  const parts = ['korvanix-replay 2\nprofile none\n'];
  let digest = fnv1a64(Buffer.from(parts[0]));
  let passes = 0;
  const block = Buffer.from(records);
  for (let i = 0; i < blocks; ++i) {
    digest = fnv1a64(block, digest);
    passes += perBlock;
    const check = `check ${passes + 1} ${ZERO_DIGEST} ${hex64(digest)}\n`;
    digest = fnv1a64(Buffer.from(check), digest);
    parts.push(records, check);
  }
  parts.push(`${endLine(passes, options)}${hex64(digest)}\n`);
  return parts.join('');
}

// Starts the page's own file server (as `make serve-web` runs it) on a free
// port; resolves once it listens. The server prints the port it was given.
// `requests` fills with what it sent: { method, path, status, bytes }, the
// bytes as they went (compressed where they were). `gzipOnly`: as a host
// that sends no brotli copies.
export function startServer(root = DIST, { gzipOnly = false } = {}) {
  return new Promise((resolvePromise, reject) => {
    const server = spawn(PYTHON, ['-u', join(REPO, 'tools', 'serve_web.py'), '--port', '0',
      ...(gzipOnly ? ['--gzip-only'] : []), root],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    let seen = '';
    const timer = setTimeout(() => {
      server.kill();
      reject(new Error(`the file server did not start: ${seen}`));
    }, 15000);
    const listen = (chunk) => {
      seen += chunk.toString();
      const match = /port (\d+)/.exec(seen);
      if (match) {
        clearTimeout(timer);
        server.stdout.off('data', listen);
        resolvePromise({
          url: `http://127.0.0.1:${match[1]}/`,
          requests,
          stop: () => new Promise((done) => {
            if (server.exitCode !== null) return done();
            server.once('exit', () => done());
            server.kill();
          }),
        });
      }
    };
    server.stdout.on('data', listen);
    const requests = [];
    let partLine = '';
    server.stderr.on('data', (chunk) => {
      const lines = (partLine + chunk.toString()).split('\n');
      partLine = lines.pop();
      for (const line of lines) {
        const match = /"(\w+) (\S+) [^"]*" (\d{3}) (\d+)/.exec(line);
        if (match) requests.push({ method: match[1], path: match[2], status: Number(match[3]), bytes: Number(match[4]) });
      }
    });
    server.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the file server ended (${code}): ${seen}`));
    });
  });
}

// The window a test's browser has unless the test says otherwise.
const DEVICE = { viewport: { width: 480, height: 640 }, deviceScaleFactor: 1, hasTouch: true };

// A headless browser with a fresh profile folder; close() removes it.
// `device` overrides the window: viewport, deviceScaleFactor, isMobile.
export async function startBrowser(device = {}) {
  const userDataDir = mkdtempSync(join(tmpdir(), `korvanix-${ENGINE}-`));
  if (FIREFOX) {
    const browser = await launchFirefox(userDataDir, { ...DEVICE, ...device });
    return {
      context: browser.context,
      close: async () => {
        await browser.close();
        rmSync(userDataDir, { recursive: true, force: true });
      },
    };
  }
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    headless: true,
    ...DEVICE,
    ...device,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// `page` shown as a device's screen: CSS `width` x `height` at `ratio`
// device pixels each, as a phone (mobile) or not.
export async function emulateDevice(page, { width, height, ratio, mobile = true }) {
  if (FIREFOX) {
    await page.emulateDevice({ width, height, deviceScaleFactor: ratio, isMobile: mobile });
    return;
  }
  await page.setViewportSize({ width, height });
  const client = await page.context().newCDPSession(page);
  await client.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: ratio, mobile });
}

// Waits until the game has run at least `frames` passes (each offers a
// frame; a still one is not drawn again).
export async function waitForFrames(page, frames, timeout = 20000) {
  await page.waitForFunction(
    (count) => typeof Module !== 'undefined' && Module.korvanixDump && Module.korvanixDump().framesOffered >= count,
    frames, { timeout, polling: 20 });
}

// The canvas's own 240 x 320 RGBA pixels (not the scaled screenshot).
export async function canvasPixels(page) {
  const data = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const pixels = canvas.getContext('2d').getImageData(0, 0, 240, 320).data;
    return Array.from(pixels);
  });
  return Uint8Array.from(data);
}

export const WIDTH = 240;
export const HEIGHT = 320;

// --- what the screen should show ----------------------------------------

// RGB565 as the game stores it, widened back as the page shows it.
export function through565(r, g, b) {
  const r5 = r >> 3, g6 = g >> 2, b5 = b >> 3;
  return [(r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2)];
}

// An 8-bit palettized 240 x 320 page as the RGBA the canvas should hold.
export function pagePixels(name) {
  const bmp = readFileSync(join(REPO, 'res', 'pages', name));
  const pixelOffset = bmp.readUInt32LE(10);
  const infoSize = bmp.readUInt32LE(14);
  const height = bmp.readInt32LE(22);
  const colours = bmp.readUInt32LE(46) || 256;
  const rgba = new Uint8Array(WIDTH * HEIGHT * 4);
  for (let row = 0; row < HEIGHT; ++row) {
    const sourceRow = height > 0 ? HEIGHT - 1 - row : row;
    for (let x = 0; x < WIDTH; ++x) {
      const index = bmp[pixelOffset + sourceRow * WIDTH + x];
      if (index >= colours) throw new Error(`${name}: colour ${index} outside the palette`);
      const quad = 14 + infoSize + index * 4;
      const [r, g, b] = through565(bmp[quad + 2], bmp[quad + 1], bmp[quad]);
      rgba.set([r, g, b, 255], (row * WIDTH + x) * 4);
    }
  }
  return rgba;
}

// Rows on which pixels differ from the page, with how many differ.
export function differingRows(actual, expected) {
  const rows = new Map();
  for (let i = 0; i < WIDTH * HEIGHT; ++i) {
    for (let c = 0; c < 4; ++c) {
      if (actual[i * 4 + c] !== expected[i * 4 + c]) {
        const row = Math.floor(i / WIDTH);
        rows.set(row, (rows.get(row) || 0) + 1);
        break;
      }
    }
  }
  return rows;
}

export function countColour(pixels, [r, g, b], left, top, right, bottom) {
  let count = 0;
  for (let y = Math.max(0, top); y <= Math.min(HEIGHT - 1, bottom); ++y) {
    for (let x = Math.max(0, left); x <= Math.min(WIDTH - 1, right); ++x) {
      const i = (y * WIDTH + x) * 4;
      if (pixels[i] === r && pixels[i + 1] === g && pixels[i + 2] === b) ++count;
    }
  }
  return count;
}

// The background loop's layout, as the players read it.
export function soundLayout() {
  const header = readFileSync(join(REPO, 'res', 'sound_loop.hpp'), 'utf8');
  const number = (name) => Number(new RegExp(`${name} = (\\d+);`).exec(header)[1]);
  const rate = number('SOUND_RATE');
  return {
    fileSeconds: number('SOUND_FILE_SAMPLES') / rate,
    loopStart: number('SOUND_LOOP_START') / rate,
    loopSeconds: number('SOUND_LOOP_SAMPLES') / rate,
  };
}


// The state dump through the page's debug hook.
export const dump = (page) => page.evaluate(() => Module.korvanixDump());

// The game has started (or resumed) and run a pass.
export const started = (page) => page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixDump &&
  Module.korvanixDump().passes > 0, null, { timeout: 30000, polling: 20 });
// Everything written so far has reached IndexedDB.
export const stored = (page) => page.evaluate(() => new Promise((done) => Module.korvanixStore.persist(done)));
// A file of the page's storage read as the game would (null when there is
// none): a file replaced and then removed must be gone.
export const fileText = (page, path) => page.evaluate((name) => {
  try {
    return Module.FS.readFile(name, { encoding: 'utf8' });
  } catch (error) {
    return null;
  }
}, path);
// The line under the picture ('' when none is shown).
export const noteLine = (page) => page.evaluate(() => {
  const line = document.getElementById('note');
  return line.hidden ? '' : line.textContent;
});
// The page hidden or shown as the browser tells it, through the handler the
// page listens with.
export const setHidden = (page, hidden) => page.evaluate((value) => {
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (value ? 'hidden' : 'visible') });
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => value });
  document.dispatchEvent(new Event('visibilitychange'));
}, hidden);
// An init script for a page that loads hidden, as a tab brought back in
// the background.
export const LOAD_HIDDEN = () => {
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
};
// The kept plays as the page's list gets them, newest first: { name, date,
// lengthMs, score, ending, damaged, damage } each.
export const keptPlays = (page) => page.evaluate(() => JSON.parse(UTF8ToString(Module._korvanix_plays())));

// A press on screen pixel (x, y), through the canvas as it is laid out.
export async function tap(page, x, y, how = 'mouse') {
  const box = await page.locator('#screen').boundingBox();
  const clientX = box.x + (x + 0.5) * box.width / WIDTH;
  const clientY = box.y + (y + 0.5) * box.height / HEIGHT;
  const before = (await dump(page)).stylusDowns;
  if (how === 'touch') await page.touchscreen.tap(clientX, clientY);
  else await page.mouse.click(clientX, clientY);
  // The tap is dispatched by the next pass and taken in its frame.
  await page.waitForFunction((n) => {
    const state = Module.korvanixDump();
    return state.stylusDowns > n && state.queuedMessages === 0 && state.tapPending === 0;
  }, before, { timeout: 10000, polling: 10 });
}

// Collects named checks and prints each; finish() gives the exit status.
export function checker() {
  const results = [];
  return {
    check(name, ok, detail = '') {
      results.push(ok);
      console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${!ok && detail ? `: ${detail}` : ''}`);
      return ok;
    },
    finish(failedHard) {
      const failed = results.filter((ok) => !ok).length;
      console.log(`${ENGINE}: ${results.length - failed} passed, ${failed} failed`);
      return failed > 0 || failedHard ? 1 : 0;
    },
  };
}

// One page test's frame: a file server on `root` (the built page when
// left out) and a browser for `device`, both ended whatever happens; body
// gets { page, server, browser, check } and makes its checks. Page errors
// fail the test; so does a body that throws. Resolves to the exit status.
export async function runPageTest({ root, device } = {}, body) {
  const { check, finish } = checker();
  const server = await startServer(root);
  const browser = await startBrowser(device);
  let failedHard = false;
  try {
    const page = browser.context.pages()[0] || await browser.context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(String(error)));
    await body({ page, server, browser, check });
    check('no script errors on the page', problems.length === 0, problems.join(' | '));
  } catch (error) {
    failedHard = true;
    check('the page ran to its end', false, error.stack || String(error));
  } finally {
    await browser.close();
    await server.stop();
  }
  return finish(failedHard);
}

// A headless browser on `userDataDir`, which the caller owns and may open
// again: kill() ends it at once, with no event more for its pages (as a
// phone ends a hidden tab), close() ends it in order. Chromium is driven
// over CDP, since only a browser of our own start can be killed.
export async function startBrowserOn(userDataDir) {
  // Room for the links under the picture, as Chromium's first tab has.
  if (FIREFOX) return launchFirefox(userDataDir, { viewport: { width: 480, height: 700 } });
  const chrome = spawn(CHROMIUM, [
    '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${userDataDir}`, '--remote-debugging-port=0', '--window-size=480,640',
    'about:blank',
  ], { stdio: ['ignore', 'ignore', 'pipe'] });
  const endpoint = await new Promise((resolvePromise, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`Chromium did not start: ${seen}`)), 30000);
    chrome.stderr.on('data', (chunk) => {
      seen += chunk.toString();
      const match = /DevTools listening on (ws:\/\/\S+)/.exec(seen);
      if (match) {
        clearTimeout(timer);
        resolvePromise(match[1]);
      }
    });
    chrome.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`Chromium ended (${code}): ${seen}`));
    });
  });
  const browser = await chromium.connectOverCDP(endpoint);
  const ended = new Promise((done) => chrome.once('exit', done));
  const end = async (signal) => {
    if (chrome.exitCode === null && chrome.signalCode === null) chrome.kill(signal);
    await ended;
  };
  return {
    context: browser.contexts()[0],
    kill: () => end('SIGKILL'),
    close: async () => {
      await browser.close().catch(() => {});
      await end('SIGTERM');
    },
  };
}

// The frame of a test that starts its own browsers (startBrowser, or
// startBrowserOn): the file server, the checks, every watched page's script
// errors (watch(page) adds one), and whatever was started closed
// (atEnd(close)) whether the body ran to its end or not. Exits with the
// test's status.
export async function runBrowsersTest(body) {
  const { check, finish } = checker();
  const problems = [];
  const closers = [];
  let watched = false;
  let failedHard = false;
  const server = await startServer();
  try {
    await body({
      url: server.url,
      server,
      check,
      watch: (page) => {
        watched = true;
        page.on('pageerror', (error) => problems.push(String(error)));
        return page;
      },
      atEnd: (close) => closers.push(close),
    });
    if (watched) check('no script errors on the pages', problems.length === 0, problems.join(' | '));
  } catch (error) {
    failedHard = true;
    check('the page ran to its end', false, error.stack || String(error));
  } finally {
    for (const close of closers.reverse()) await close().catch(() => {});
    await server.stop();
  }
  process.exit(finish(failedHard));
}
