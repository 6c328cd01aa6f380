// Debian's Firefox ESR through puppeteer-core over WebDriver BiDi, dressed
// in the part of playwright's API the page tests use, so a suite is written
// once for both engines. Only harness.mjs imports this file.
import { copyFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

export const FIREFOX = process.env.KORVANIX_FIREFOX || '/usr/bin/firefox-esr';

// Firefox's own switches: no updates or telemetry reaching out, and a
// stand-in sound device, since a test machine has none and an AudioContext
// would stay suspended without one (headless Chromium fakes its own).
const PREFS = {
  'app.update.enabled': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'toolkit.telemetry.enabled': false,
  'media.cubeb.force_mock_context': true,
};

// The bits of Firefox's pointer capabilities.
const POINTER = { coarse: 1, fine: 2, hover: 4 };

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// playwright's `:has-text("x")` as puppeteer's text selector.
const selector = (text) => text.replace(/:has-text\("([^"]*)"\)/g, '::-p-text($1)');

// playwright's key names that puppeteer spells otherwise.
const KEY_NAMES = { Space: ' ' };

// A key chord as playwright writes it ("Control+h"), pressed in order.
async function pressChord(keyboard, chord) {
  const keys = (chord.length > 1 && chord.includes('+') ? chord.split('+') : [chord])
    .map((key) => KEY_NAMES[key] || key);
  const last = keys.pop();
  for (const key of keys) await keyboard.down(key);
  await keyboard.press(last);
  for (const key of keys.reverse()) await keyboard.up(key);
}

// A response fetched from node, shaped as playwright's APIResponse.
async function fetched(url) {
  const response = await fetch(url);
  const body = Buffer.from(await response.arrayBuffer());
  const headers = {};
  response.headers.forEach((value, name) => { headers[name] = value; });
  return {
    ok: () => response.ok,
    status: () => response.status,
    headers: () => headers,
    body: async () => body,
    text: async () => body.toString('utf8'),
    json: async () => JSON.parse(body.toString('utf8')),
  };
}

// An init script as playwright runs it: in the pages loaded, not in the
// blank document Firefox starts each tab with (where, for one, the local
// storage is refused).
const initScript = (fn, arg) =>
  `if (location.href !== '' && location.protocol !== 'about:') (${fn})(${JSON.stringify(arg)});`;

class Page {
  constructor(context, page) {
    this.inner = page;
    this.owner = context;
    this.mouse = page.mouse;
    this.touchscreen = page.touchscreen;
    this.keyboard = { press: (chord) => pressChord(page.keyboard, chord), down: (k) => page.keyboard.down(k),
      up: (k) => page.keyboard.up(k), type: (text) => page.keyboard.type(text) };
    this.request = { get: (url) => fetched(url) };
  }

  context() { return this.owner; }
  on(event, handler) { this.inner.on(event, handler); return this; }
  off(event, handler) { this.inner.off(event, handler); return this; }
  goto(url, options) { return this.inner.goto(url, options); }
  reload(options) { return this.inner.reload(options); }
  title() { return this.inner.title(); }
  url() { return this.inner.url(); }
  close() { return this.inner.close(); }
  screenshot(options) { return this.inner.screenshot(options); }
  evaluate(fn, arg) { return this.inner.evaluate(fn, arg); }
  waitForTimeout(ms) { return sleep(ms); }
  addInitScript(fn, arg) { return this.inner.evaluateOnNewDocument(initScript(fn, arg)); }

  waitForFunction(fn, arg, { timeout = 30000, polling = 'raf' } = {}) {
    return this.inner.waitForFunction(fn, { timeout, polling }, arg);
  }

  async waitForSelector(text, { state = 'visible', timeout = 30000 } = {}) {
    return this.inner.waitForSelector(selector(text),
      { visible: state === 'visible', hidden: state === 'hidden', timeout });
  }

  async click(text, options) {
    const element = await this.waitForSelector(text);
    await element.click(options);
  }

  // A finger's tap on the element.
  async tap(text) {
    const element = await this.waitForSelector(text);
    await element.tap();
  }

  locator(text) {
    const element = () => this.inner.waitForSelector(selector(text));
    return {
      boundingBox: async () => (await element()).boundingBox(),
      // As playwright fills a field: the value set, then its input and change.
      fill: async (value) => (await element()).evaluate((field, given) => {
        field.focus();
        field.value = given;
        field.dispatchEvent(new Event('input', { bubbles: true }));
        field.dispatchEvent(new Event('change', { bubbles: true }));
      }, value),
    };
  }

  async setViewportSize({ width, height }) {
    await this.inner.setViewport({ ...this.owner.device, width, height });
  }

  // The screen of a device: its CSS size and device pixel ratio.
  async emulateDevice({ width, height, deviceScaleFactor, isMobile }) {
    await this.inner.setViewport({ ...this.owner.device, width, height, deviceScaleFactor, isMobile });
  }

  waitForEvent(event, { timeout = 30000 } = {}) {
    if (event === 'download') return this.owner.nextDownload(timeout);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.inner.off(event, seen);
        reject(new Error(`no ${event} within ${timeout} ms`));
      }, timeout);
      const seen = (value) => {
        clearTimeout(timer);
        resolve(value);
      };
      this.inner.once(event, seen);
    });
  }

  // Requests whose URL matches `pattern` (playwright's glob, of which the
  // tests use '**/name') handed to `handler` as playwright's Route; the rest
  // go on as asked.
  async route(pattern, handler) {
    const ending = pattern.replace(/^\*\*/, '');
    if (!this.routes) {
      this.routes = [];
      await this.inner.setRequestInterception(true);
      this.inner.on('request', (request) => {
        if (request.isInterceptResolutionHandled()) return;
        const found = this.routes.find(([end]) => request.url().endsWith(end));
        if (!found) return request.continue();
        return found[1]({
          request: () => ({ url: () => request.url() }),
          fulfill: ({ status = 200, contentType, body = '' }) => request.respond({ status, contentType, body }),
          continue: () => request.continue(),
        });
      });
    }
    this.routes.push([ending, handler]);
  }

  async setInputFiles(text, { name, buffer }) {
    const folder = mkdtempSync(join(tmpdir(), 'korvanix-upload-'));
    try {
      const path = join(folder, name);
      writeFileSync(path, buffer);
      const input = await this.inner.waitForSelector(selector(text), { timeout: 30000 });
      await input.uploadFile(path);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  }
}

class Context {
  constructor(browser, device) {
    this.browser = browser;
    this.device = device;
    this.wrapped = new Map();
    this.initScripts = [];
  }

  wrap(page) {
    if (!this.wrapped.has(page)) this.wrapped.set(page, new Page(this, page));
    return this.wrapped.get(page);
  }

  // The open tabs, the first one Firefox opened with among them.
  pages() {
    return [...this.wrapped.values()].filter((page) => !page.inner.isClosed());
  }

  async newPage() {
    const page = await this.browser.newPage();
    await page.setViewport(this.device);
    for (const [fn, arg] of this.initScripts) await page.evaluateOnNewDocument(initScript(fn, arg));
    return this.wrap(page);
  }

  async addInitScript(fn, arg) {
    this.initScripts.push([fn, arg]);
    for (const page of this.pages()) await page.addInitScript(fn, arg);
  }

  async setOffline(offline) {
    for (const page of this.pages()) await page.inner.setOfflineMode(offline);
  }

  // The next download of any of the browser's tabs, as playwright's
  // Download, once Firefox has it whole: WebDriver BiDi tells both ends,
  // which puppeteer passes on only on its connection.
  nextDownload(timeout) {
    const connection = this.browser.connection;
    return new Promise((resolve, reject) => {
      const names = new Map();
      const begun = (event) => names.set(event.url, event.suggestedFilename);
      const ended = (event) => {
        if (!names.has(event.url)) return;
        stop();
        if (event.status !== 'complete') return reject(new Error(`the download ended ${event.status}`));
        const path = event.filepath;
        return resolve({
          suggestedFilename: () => names.get(event.url),
          path: async () => path,
          saveAs: async (to) => copyFileSync(path, to),
        });
      };
      const timer = setTimeout(() => {
        stop();
        reject(new Error(`no download within ${timeout} ms`));
      }, timeout);
      const stop = () => {
        clearTimeout(timer);
        connection.off('browsingContext.downloadWillBegin', begun);
        connection.off('browsingContext.downloadEnd', ended);
      };
      connection.on('browsingContext.downloadWillBegin', begun);
      connection.on('browsingContext.downloadEnd', ended);
    });
  }

  newCDPSession() {
    throw new Error('Firefox has no Chromium DevTools session: for a device\'s screen, emulateDevice()');
  }
}

// A Firefox on `userDataDir` (a fresh one when left out), its window as
// `device` says (viewport, deviceScaleFactor, isMobile, hasTouch).
export async function launchFirefox(userDataDir, device) {
  const viewport = {
    width: device.viewport.width,
    height: device.viewport.height,
    deviceScaleFactor: device.deviceScaleFactor ?? 1,
    isMobile: device.isMobile ?? false,
    hasTouch: device.hasTouch ?? false,
  };
  // Headless Firefox has no pointer of its own (pointer: none): the device's,
  // as Chromium tells it, a finger's on a touch screen, else a mouse's.
  const pointer = viewport.hasTouch ? POINTER.coarse : POINTER.fine | POINTER.hover;
  const downloads = mkdtempSync(join(tmpdir(), 'korvanix-downloads-'));
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: FIREFOX,
    headless: true,
    userDataDir,
    defaultViewport: null,
    extraPrefsFirefox: {
      ...PREFS,
      'ui.primaryPointerCapabilities': pointer,
      'ui.allPointerCapabilities': pointer,
      // Every download straight into a folder of the test's, asking nothing.
      'browser.download.folderList': 2,
      'browser.download.dir': downloads,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      'browser.download.start_downloads_in_tmp_dir': false,
    },
    args: [`--window-size=${viewport.width},${viewport.height}`],
  });
  const context = new Context(browser, viewport);
  for (const page of await browser.pages()) {
    await page.setViewport(viewport);
    context.wrap(page);
  }
  const child = browser.process();
  const ended = new Promise((done) => {
    if (child.exitCode !== null || child.signalCode !== null) done();
    else child.once('exit', done);
  });
  return {
    context,
    kill: async () => {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
      await ended;
      browser.disconnect().catch(() => {});
      rmSync(downloads, { recursive: true, force: true });
    },
    close: async () => {
      await browser.close().catch(() => {});
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await ended;
      rmSync(downloads, { recursive: true, force: true });
    },
  };
}
