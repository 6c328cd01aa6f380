// The web build's figures: what a player's first visit downloads, page and
// service worker together, as the server sent it (the build's brotli
// copies, as a host sends them to browsers that take them), and whether
// any file came twice; the time from the start of a page load to the first
// frame on the canvas, in Debian's headless Chromium with a cold cache,
// served from 127.0.0.1: once as fast as the machine goes, once through an
// emulated slow phone line (400 kbit/s, 400 ms latency), and once more on
// that line from a host that sends gzip only. The targets: a first visit of at most 300 KB, each file once,
// and the first frame within 3 s on the slow line.
// Then the page's memory: its heap at the first frame, and once it watches
// a recorded hour (the heap grows only for what a replay needs). Last, the
// main thread's busy share on a still title and on an idle board over 20 s
// (Chromium's TaskDuration; target at most 2 %: a still page rests), the
// title taken once the page has settled (the late pages, the sound and the
// offline cache in; what that settling costs is told first), beside
// what the same browser spends on an empty callback every animation frame
// (what the game would pay if it asked for frames on a still screen) and on
// an empty 60-a-second timer (the least it pays for running its passes).
// The seeks within that hour: the worst and the median of a table of seeks,
// forward and back (target: each at most 200 ms).
// And the load that brings back a kept play of the recorded hour
// (tests/replays/hour.replay, kept at its last play by the bench tool
// korvanix_kept_hour, which KORVANIX_KEPT_HOUR_TOOL names): the resume
// itself (read, checked, the hour replayed unseen, handed over) and the page
// load to the resumed board; target: the resume under 2 s.
// Then the hand-made files of bench/replay_files.py that the page can be
// given (its largest watch and its largest kept play are 4 MiB): small
// files that claim ten million passes, the most passes a file may hold
// with every check in place, and the recorded hour; each given to the page
// to watch, and each stored as its kept play, and the page loaded: the
// main thread's busy time (Chromium's TaskDuration) from the load to the
// refusal's line (or the theatre), beside a plain load's, the longest task
// of it, and whether the runtime aborted. Target: what the file adds to a
// load under 1 s each, and no abort.
//
//   make bench-web      (or: node bench/web_figures.mjs [runs] [--files], after
//                        make web and npm ci in tests/web; --files: only the
//                        hand-made files)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync, constants } from 'node:zlib';
import { DIST, REPO, startServer, startBrowser, checkedReplay, sealedReplay } from '../tests/web/harness.mjs';

const runs = Number(process.argv.slice(2).find((arg) => /^\d+$/.test(arg)) || 5);
const FIRST_VISIT_TARGET = 300 * 1024;
const FIRST_FRAME_TARGET_MS = 3000;
const IDLE_CPU_TARGET = 0.02;
const IDLE_SECONDS = 20;
// 400 kbit/s each way, 400 ms before each response begins.
const SLOW_LINE = { offline: false, latency: 400, downloadThroughput: 400000 / 8, uploadThroughput: 400000 / 8 };
const RESUME_TARGET_MS = 2000;
const KEPT_HOUR_TOOL = process.env.KORVANIX_KEPT_HOUR_TOOL || '';
const SEEK_TARGET_MS = 200;
// [what, the theatre's control (theatre.js numbers them), its value, whether
// the value is a share of the length]: seeks to a time, by 5 s and 30 s
// either way, to either end, by one pass and by events.
const SEEKS = [
  ['to the end', 7, 0], ['to the start', 6, 0], ['on to 90 %', 10, 0.9, true], ['back to 10 %', 10, 0.1, true],
  ['on to 50 %', 10, 0.5, true], ['back to 49 %', 10, 0.49, true], ['back to 2 %', 10, 0.02, true],
  ['on to 99 %', 10, 0.99, true], ['back 30 s', 5, -30000], ['back 5 s', 5, -5000], ['on 5 s', 5, 5000],
  ['on 30 s', 5, 30000], ['one pass back', 4, 0], ['one pass on', 3, 0], ['the previous event', 8, 0],
  ['the next event', 9, 0], ['back to 30 %', 10, 0.3, true], ['on to 70 %', 10, 0.7, true],
];

// Every file of the page, raw and gzipped.
const files = readdirSync(DIST).filter((name) => !name.startsWith('.')).sort();
console.log(`the page's files (${DIST})`);
let rawTotal = 0;
let gzipTotal = 0;
for (const name of files) {
  const bytes = readFileSync(join(DIST, name));
  const gzip = gzipSync(bytes, { level: constants.Z_BEST_COMPRESSION }).length;
  rawTotal += bytes.length;
  gzipTotal += gzip;
  console.log(`  ${name.padEnd(22)} ${String(bytes.length).padStart(9)} bytes   gzip ${String(gzip).padStart(9)}`);
}
console.log(`  ${'total'.padEnd(22)} ${String(rawTotal).padStart(9)} bytes   gzip ${String(gzipTotal).padStart(9)}`);

const firstFrameShown = (page) => page.waitForFunction(
  () => typeof Module !== 'undefined' && Module.korvanixFirstFrameMs > 0, null, { timeout: 60000, polling: 5 });

// A fresh browser's page, on the slow line when `line` is given.
async function freshPage(line) {
  const browser = await startBrowser();
  const page = browser.context.pages()[0] || await browser.context.newPage();
  if (line) {
    const client = await browser.context.newCDPSession(page);
    await client.send('Network.enable');
    await client.send('Network.emulateNetworkConditions', line);
  }
  return { browser, page };
}

async function coldLoads(url, line) {
  const times = [];
  for (let run = 0; run < runs; ++run) {
    // A fresh browser each time: nothing cached, no compiled module kept.
    const { browser, page } = await freshPage(line);
    try {
      await page.goto(url);
      await firstFrameShown(page);
      times.push(await page.evaluate(() => ({
        firstFrame: Module.korvanixFirstFrameMs,
        loaded: performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd,
        wasm: (performance.getEntriesByName(new URL('korvanix.wasm', location.href).href)[0] || {}).responseEnd || 0,
      })));
    } finally {
      await browser.close();
    }
  }
  return times;
}

// One first visit on the slow line, until the service worker has kept the
// page: every request the server answered, with the bytes it sent.
async function firstVisit(server) {
  const { browser, page } = await freshPage(SLOW_LINE);
  try {
    const from = server.requests.length;
    await page.goto(server.url);
    await firstFrameShown(page);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 120000 });
    return server.requests.slice(from);
  } finally {
    await browser.close();
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const show = (times, label, key) => {
  const values = times.map((t) => t[key]);
  console.log(`  ${label.padEnd(26)} median ${median(values).toFixed(1).padStart(7)} ms   ` +
    `min ${Math.min(...values).toFixed(1).padStart(7)}   max ${Math.max(...values).toFixed(1).padStart(7)}`);
  return median(values);
};

// --- hand-made files -------------------------------------------------------
const FILE_TARGET_MS = 1000;
// As bench/replay_files.py makes them, those the page takes in at all.
const HAND_MADE = [
  ['n 9999999 (139 bytes before)', () => sealedReplay('n 9999999\n', 9999999)],
  ['ten million r 0 on the board', () => sealedReplay('p tap 5 5 : 1000\nr 0 9999999\n', 10_000_000)],
  ['b 0 6 of ten million', () => sealedReplay('b 0 6 10000000 AA(9999999)\n', 10_000_000)],
  ['ten million title passes, checked', () => checkedReplay('n 2000\n', 2000, 5000)],
  ['the recorded hour (222605 passes)', () => readFileSync(join(REPO, 'tests', 'replays', 'hour.replay'), 'utf8')],
];

// Each file given to the page to watch, and stored as its kept play: the
// main thread's busy time over the load, `runs` loads each.
async function handMadeFiles(server) {
  const browser = await startBrowser();
  try {
    const page = browser.context.pages()[0] || await browser.context.newPage();
    const client = await browser.context.newCDPSession(page);
    await client.send('Performance.enable');
    const busyMs = async () => 1000 * (await client.send('Performance.getMetrics')).metrics
      .find((metric) => metric.name === 'TaskDuration').value;
    const aborts = [];
    page.on('console', (message) => {
      if (message.text().includes('Aborted(')) aborts.push(message.text());
    });
    // Every task of 50 ms or more of each load, as the browser tells them.
    await page.addInitScript(() => {
      window.korvanixLongTasks = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.korvanixLongTasks.push(entry.duration);
      }).observe({ type: 'longtask', buffered: true });
    });
    await page.goto(server.url);
    const loaded = () => page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixDump &&
      Module.korvanixFirstFrameMs > 0 && Module.korvanixDump().passes > 0, null, { timeout: 120000, polling: 5 });
    await loaded();
    // The line the page ends the load with: a refusal, the theatre's, or none.
    const settled = (words) => page.waitForFunction((w) => {
      const note = document.getElementById('note');
      return typeof Module !== 'undefined' && Module.korvanixDump && Module.korvanixFirstFrameMs > 0 &&
        Module.korvanixDump().passes > 0 && (w === '' || (!note.hidden && note.textContent.includes(w)));
    }, words, { timeout: 120000, polling: 5 });
    // One load by `how`, to `words`: its busy time, its longest task, its line.
    const measure = async (how, words) => {
      const before = await busyMs();
      await how();
      await settled(words);
      const busy = await busyMs() - before;
      const { longest, line } = await page.evaluate(() => ({
        longest: Math.max(0, ...window.korvanixLongTasks),
        line: document.getElementById('note').hidden ? '' : document.getElementById('note').textContent,
      }));
      return { busy, longest, line };
    };
    // One load first, not counted: the browser's caches warm.
    await measure(() => page.reload(), '');
    const plain = [];
    for (let run = 0; run < runs; ++run) plain.push(await measure(() => page.reload(), ''));
    const plainMs = median(plain.map((figure) => figure.busy));
    console.log(`hand-made files given to the page, ${runs} loads each: the main thread's busy time from the load ` +
      `to its line, beside a plain load's ${plainMs.toFixed(0)} ms (target: the file adds under ${FILE_TARGET_MS} ms, ` +
      'no abort)');
    const WAYS = [
      ['to watch', async (text) => {
        await Promise.all([page.waitForEvent('load', { timeout: 60000 }),
          page.evaluate((t) => Module.korvanixWatchText(t), text)]);
      }, 'This'],
      ['as the kept play', async (text) => {
        await page.evaluate((t) => new Promise((done) => {
          Module.FS.writeFile('/profile/kept.replay', t);
          Module.korvanixStore.persist(done);
        }), text);
        await page.reload();
      }, 'Your play was not resumed'],
    ];
    let all = true;
    for (const [name, make] of HAND_MADE) {
      const text = make();
      console.log(`  ${name} (${text.length} bytes)`);
      for (const [way, how, words] of WAYS) {
        const figures = [];
        const abortsBefore = aborts.length;
        for (let run = 0; run < runs; ++run) {
          // A replay watched to its start is no refusal: the theatre's line.
          figures.push(await measure(() => how(text), name.startsWith('the recorded hour') && way === 'to watch'
            ? 'Watching a replay' : words));
          // Back to a plain page: the theatre left, what was set aside gone.
          await page.evaluate(() => {
            sessionStorage.removeItem('korvanix-watch');
            for (const file of Module.FS.readdir('/profile')) {
              if (file.startsWith('kept.replay')) Module.FS.unlink(`/profile/${file}`);
            }
            return new Promise((done) => Module.korvanixStore.persist(done));
          });
          if (await page.evaluate(() => Module.korvanixDump().watching !== undefined)) {
            await page.goto(server.url);
            await loaded();
          }
        }
        const busy = median(figures.map((figure) => figure.busy));
        const added = busy - plainMs;
        const aborted = aborts.length > abortsBefore;
        const ok = added < FILE_TARGET_MS && !aborted;
        all = all && ok;
        console.log(`    ${way.padEnd(17)} ${busy.toFixed(0).padStart(6)} ms (${added >= 0 ? '+' : ''}${added.toFixed(0)}), ` +
          `longest task ${median(figures.map((f) => f.longest)).toFixed(0).padStart(4)} ms, ` +
          `${aborted ? 'ABORTED' : 'no abort'}: ${ok ? 'met' : 'MISSED'}`);
        console.log(`      "${figures[0].line.slice(0, 150)}${figures[0].line.length > 150 ? '...' : ''}"`);
      }
    }
    console.log(`  ${all ? 'every file within its target' : 'a file MISSED its target'}`);
  } finally {
    await browser.close();
  }
}

if (process.argv.includes('--files')) {
  const server = await startServer();
  try {
    await handMadeFiles(server);
  } finally {
    await server.stop();
  }
  process.exit(0);
}

const server = await startServer();
try {
  const visit = await firstVisit(server);
  console.log('a first visit on the slow line (400 kbit/s, 400 ms), page and service worker together, as served ' +
    '(brotli copies where the browser takes them)');
  const bodies = new Map();
  for (const request of visit) {
    console.log(`  ${request.path.padEnd(24)} ${String(request.status).padStart(3)} ${String(request.bytes).padStart(9)} bytes`);
    if (request.status === 200) bodies.set(request.path, (bodies.get(request.path) || 0) + 1);
  }
  const visitBytes = visit.reduce((sum, request) => sum + request.bytes, 0);
  const twice = [...bodies].filter(([, count]) => count > 1).map(([path]) => path);
  console.log(`  ${'total'.padEnd(28)} ${String(visitBytes).padStart(9)} bytes (${(visitBytes / 1024).toFixed(1)} KB)` +
    `   (target at most ${FIRST_VISIT_TARGET / 1024} KB: ${visitBytes <= FIRST_VISIT_TARGET ? 'met' : 'MISSED'})`);
  console.log(`  each file once: ${twice.length === 0 ? 'yes' : `NO (twice: ${twice.join(', ')})`}`);

  const gzipServer = await startServer(DIST, { gzipOnly: true });
  try {
    for (const [title, line, host, target] of [
      ['unthrottled', null, server, false],
      ['on the slow line (400 kbit/s, 400 ms latency)', SLOW_LINE, server, true],
      ['on the slow line, from a host that sends gzip only', SLOW_LINE, gzipServer, false],
    ]) {
      const times = await coldLoads(host.url, line);
      console.log(`page load to first frame, ${runs} cold loads in headless Chromium, ${title}`);
      show(times, 'page parsed', 'loaded');
      show(times, 'korvanix.wasm downloaded', 'wasm');
      const first = show(times, 'first frame on the canvas', 'firstFrame');
      if (target) {
        console.log(`  (target under ${FIRST_FRAME_TARGET_MS} ms: ${first < FIRST_FRAME_TARGET_MS ? 'met' : 'MISSED'})`);
      }
    }
  } finally {
    await gzipServer.stop();
  }

  const browser = await startBrowser();
  try {
    const page = browser.context.pages()[0] || await browser.context.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixFirstFrameMs > 0,
      null, { timeout: 60000, polling: 5 });
    const heap = () => page.evaluate(() => Module.HEAPU8.length);
    const mib = (bytes) => `${(bytes / (1 << 20)).toFixed(1).padStart(7)} MiB`;
    console.log('the page\'s heap');
    console.log(`  ${'at the first frame'.padEnd(26)} ${mib(await heap())}`);
    const hour = readFileSync(join(REPO, 'tests', 'replays', 'hour.replay'), 'utf8');
    await Promise.all([page.waitForEvent('load'), page.evaluate((text) => Module.korvanixWatchText(text), hour)]);
    await page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixDump &&
      Module.korvanixDump().watching === true, null, { timeout: 60000, polling: 20 });
    console.log(`  ${`watching an hour (${hour.length} bytes)`.padEnd(26)} ${mib(await heap())}`);
    // Seeks within the hour, paused, each timed in the page around the
    // game's own call: forward, backward, by steps and by events.
    const seeks = await page.evaluate((table) => {
      const state = () => JSON.parse(UTF8ToString(Module._korvanix_theatre()));
      if (!state().paused) Module._korvanix_theatre_do(0, 0);
      const length = state().lengthMs;
      return table.map(([name, control, value, share]) => {
        const before = performance.now();
        Module._korvanix_theatre_do(control, share ? value * length : value);
        return { name, ms: performance.now() - before, pass: state().pass };
      });
    }, SEEKS);
    console.log(`seeks within the hour (${seeks.length}, paused; target at most ${SEEK_TARGET_MS} ms each)`);
    for (const seek of seeks) {
      console.log(`  ${seek.name.padEnd(30)} ${seek.ms.toFixed(1).padStart(7)} ms   to pass ${seek.pass}`);
    }
    const seekTimes = seeks.map((seek) => seek.ms);
    const worst = Math.max(...seekTimes);
    console.log(`  ${'median'.padEnd(30)} ${median(seekTimes).toFixed(1).padStart(7)} ms`);
    console.log(`  ${'worst'.padEnd(30)} ${worst.toFixed(1).padStart(7)} ms   (target at most ${SEEK_TARGET_MS} ms: ` +
      `${worst <= SEEK_TARGET_MS ? 'met' : 'MISSED'})`);
  } finally {
    await browser.close();
  }

  if (!KEPT_HOUR_TOOL) {
    console.log('the kept hour\'s resume: skipped (KORVANIX_KEPT_HOUR_TOOL names no tool; `make bench-web` builds it)');
  } else {
    const folder = mkdtempSync(join(tmpdir(), 'korvanix-kept-hour-'));
    const hourPath = join(REPO, 'tests', 'replays', 'hour.replay');
    let keptText;
    let standing;
    try {
      execFileSync(KEPT_HOUR_TOOL, [hourPath, folder]);
      keptText = readFileSync(join(folder, 'kept.replay'), 'utf8');
      standing = readFileSync(join(folder, 'standing'), 'utf8');
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
    const browser = await startBrowser();
    try {
      const page = browser.context.pages()[0] || await browser.context.newPage();
      // Hidden: the resumed play runs no pass, so leaving it keeps the same hour.
      await page.addInitScript(() => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      });
      await page.goto(server.url);
      const times = [];
      for (let run = 0; run < runs; ++run) {
        await page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixDump, null,
          { timeout: 60000, polling: 5 });
        await page.evaluate(([text, profile]) => new Promise((done) => {
          Module.FS.writeFile('/profile/korvanixqd.sav', profile);
          Module.FS.writeFile('/profile/kept.replay', text);
          Module.korvanixStore.persist(done);
        }), [keptText, standing]);
        await page.reload();
        await page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixDump &&
          Module.korvanixFirstFrameMs > 0, null, { timeout: 60000, polling: 5 });
        const figure = await page.evaluate(() => ({
          resume: Module.korvanixResumeMs || 0,
          board: Module.korvanixFirstFrameMs,
          passes: Module.korvanixDump().passes,
          screen: Module.korvanixDump().screenState,
        }));
        if (!figure.resume || figure.screen !== 1) throw new Error(`the kept hour was not resumed: ${JSON.stringify(figure)}`);
        times.push(figure);
      }
      console.log(`the kept hour brought back (${keptText.length} bytes, ${times[0].passes} passes), ${runs} loads`);
      const resume = show(times, 'resume (replayed, handed)', 'resume');
      show(times, 'page load to the board', 'board');
      console.log(`  (target under ${RESUME_TARGET_MS} ms: ${resume < RESUME_TARGET_MS ? 'met' : 'MISSED'})`);
    } finally {
      await browser.close();
    }
  }

  await handMadeFiles(server);

  const idle = await startBrowser();
  try {
    const page = idle.context.pages()[0] || await idle.context.newPage();
    const client = await idle.context.newCDPSession(page);
    await client.send('Performance.enable');
    const busySeconds = async () => (await client.send('Performance.getMetrics')).metrics
      .find((metric) => metric.name === 'TaskDuration').value;
    const share = async (label, target = true) => {
      const busy = await busySeconds();
      const at = Date.now();
      await page.waitForTimeout(IDLE_SECONDS * 1000);
      const part = (await busySeconds() - busy) / ((Date.now() - at) / 1000);
      console.log(`  ${label.padEnd(26)} ${(100 * part).toFixed(2).padStart(6)} %` + (target
        ? `   (target at most ${100 * IDLE_CPU_TARGET} %: ${part <= IDLE_CPU_TARGET ? 'met' : 'MISSED'})` : ''));
      return part;
    };
    await page.goto(server.url);
    await page.waitForFunction(() => typeof Module !== 'undefined' && Module.korvanixFirstFrameMs > 0,
      null, { timeout: 60000, polling: 5 });
    console.log(`the main thread's busy share over ${IDLE_SECONDS} s`);
    // Right after the first frame the page still takes in the other pages
    // and the sound, and installs its offline cache: told apart, then the
    // still title once all that is done.
    const busyAtFirstFrame = await busySeconds();
    const firstFrameAt = Date.now();
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 60000 });
    await page.waitForTimeout(1000);
    const settling = (await busySeconds() - busyAtFirstFrame) / ((Date.now() - firstFrameAt) / 1000);
    console.log(`  ${'settling after the first frame'.padEnd(26)} ${(100 * settling).toFixed(2).padStart(6)} %` +
      `   (over its first ${((Date.now() - firstFrameAt) / 1000).toFixed(1)} s, until the offline cache is in)`);
    const title = await share('a still title');
    const box = await page.locator('#screen').boundingBox();
    await page.mouse.click(box.x + 120.5 * box.width / 240, box.y + 110.5 * box.height / 320);
    await page.waitForFunction(() => Module.korvanixDump().screenState === 1, null, { timeout: 10000 });
    const board = await share('an idle board');
    // What this browser spends on an empty callback every animation frame,
    // and on an empty timer 60 times a second, with the game asleep (as
    // when hidden).
    const floors = {};
    for (const [label, key] of [['an empty frame callback', 'frame'], ['an empty 60/s timer', 'timer']]) {
      await page.evaluate((key) => {
        Module._korvanix_visibility(1);
        window.korvanixFloor = true;
        const f = () => window.korvanixFloor &&
          (key === 'frame' ? requestAnimationFrame(f) : setTimeout(f, 1000 / 60));
        f();
      }, key);
      floors[key] = await share(label, false);
      await page.evaluate(() => {
        window.korvanixFloor = false;
        Module._korvanix_visibility(0);
      });
    }
    const floor = floors.timer;
    console.log(`  the game's own part above the timer: title ${(100 * (title - floor)).toFixed(2)} %, ` +
      `board ${(100 * (board - floor)).toFixed(2)} %`);
  } finally {
    await idle.close();
  }
} finally {
  await server.stop();
}
