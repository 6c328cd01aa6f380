// The pages the title does not show come after the first frame, as
// pages.bin: taps before they are in wait for them and is then
// taken as given; a failed fetch is tried again; a damaged file lets the
// game go on with the pages it lacks drawn black.
//
//   node late_pages_test.mjs    (after `make web`; `make test-web` runs it)
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  DIST, WIDTH, HEIGHT, runPageTest, waitForFrames, canvasPixels, pagePixels, differingRows, dump,
} from './harness.mjs';

const title = pagePixels('title.bmp');
const board = pagePixels('board.bmp');
const help = pagePixels('help.bmp');
const late = readFileSync(join(DIST, 'pages.bin'));
const differing = (pixels, page) => [...differingRows(pixels, page).values()].reduce((sum, n) => sum + n, 0);
// The board page under the play drawn on it: most of it as painted, its
// bottom edge untouched.
const boardShown = (pixels) => differing(pixels, board) < WIDTH * HEIGHT / 4 &&
  [...differingRows(pixels, board).keys()].every((row) => row < HEIGHT - 2);

// A click on screen pixel (x, y), not waiting for the game to take it.
async function press(page, x, y) {
  const box = await page.locator('#screen').boundingBox();
  await page.mouse.click(box.x + (x + 0.5) * box.width / WIDTH, box.y + (y + 0.5) * box.height / HEIGHT);
}

// Answers pages.bin with `answer(route, attempt)` once `release` resolves.
function holdPages(page, answer) {
  let open;
  const release = new Promise((resolve) => { open = resolve; });
  const asked = [];
  const routed = page.route('**/pages.bin', async (route) => {
    asked.push(route.request().url());
    await release;
    await answer(route, asked.length);
  });
  return { routed, release: open, asked };
}

const cases = [
  {
    name: 'a tap before the pages are in',
    answer: (route) => route.fulfill({ status: 200, contentType: 'application/octet-stream', body: late }),
    input: (page) => press(page, 120, 110),
    after: (state, pixels) => state.screenState === 1 && boardShown(pixels),
    told: 'starts the play once they have come, on the board page',
  },
  {
    name: 'two taps before the pages are in',
    answer: (route) => route.fulfill({ status: 200, contentType: 'application/octet-stream', body: late }),
    input: async (page) => {
      await press(page, 120, 110);
      await press(page, 63, 309);
    },
    after: (state, pixels) => state.screenState === 1 && differing(pixels, help) < WIDTH * HEIGHT / 4,
    told: 'both taken in order once they have come: a play, then its help page',
  },
  {
    name: 'a fetch that fails the first time',
    answer: (route, attempt) => (attempt === 1
      ? route.fulfill({ status: 503, body: 'busy' })
      : route.fulfill({ status: 200, contentType: 'application/octet-stream', body: late })),
    input: (page) => press(page, 120, 110),
    after: (state, pixels) => state.screenState === 1 && boardShown(pixels),
    told: 'is tried again, and the tap then starts the play',
  },
  {
    name: 'a damaged pages file',
    answer: (route) => route.fulfill({ status: 200, contentType: 'application/octet-stream', body: late.subarray(0, 1000) }),
    input: (page) => press(page, 120, 110),
    after: (state) => state.screenState === 1,
    told: 'lets the tap start the play all the same',
  },
];

let status = 0;
for (const item of cases) {
  status |= await runPageTest({}, async ({ page, server, check }) => {
    const held = holdPages(page, item.answer);
    await held.routed;
    await page.goto(server.url);
    await waitForFrames(page, 2);
    check(`${item.name}: the title is drawn without them`, differing(await canvasPixels(page), title) < WIDTH * 40,
      `${differing(await canvasPixels(page), title)} pixels differ`);
    for (let waited = 0; held.asked.length === 0 && waited < 10000; waited += 50) await page.waitForTimeout(50);
    check('  ... which are asked for once', held.asked.length === 1, JSON.stringify(held.asked));
    await item.input(page);
    const frames = (await dump(page)).framesOffered;
    await page.waitForTimeout(300);
    const waiting = await dump(page);
    check('  ... the game waits on the title, the input kept',
      waiting.screenState === 0 && waiting.queuedMessages > 0 && waiting.stylusDowns >= 1,
      JSON.stringify({ screenState: waiting.screenState, queued: waiting.queuedMessages }));
    check('  ... and draws nothing meanwhile', waiting.framesOffered === frames,
      `${frames} -> ${waiting.framesOffered}`);
    held.release();
    await page.waitForFunction(() => Module.korvanixDump().queuedMessages === 0, null, { timeout: 20000 });
    await waitForFrames(page, (await dump(page)).framesOffered + 2);
    const state = await dump(page);
    check(`  ... ${item.told}`, item.after(state, await canvasPixels(page)),
      JSON.stringify({ screenState: state.screenState }));
  });
}
process.exit(status);
