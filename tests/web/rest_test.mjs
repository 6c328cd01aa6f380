// The page rests on a still screen: the game still runs its 60 passes a
// second, but only a frame that changed is drawn on the canvas, and once
// the screen stands still the passes run on a timer instead of asking the
// browser for animation frames, which cost a frame's work even when empty.
//
//   node rest_test.mjs        (after `make web`; `make test-web` does both)
import { runPageTest, waitForFrames, canvasPixels, differingRows, dump, tap } from './harness.mjs';

const PROFILE = '/profile/korvanixqd.sav';
const TITLE_LOGIN = [120, 110];
const HACK = [100, 173];

// Passes, uploads and animation frames asked for over `passes` passes of
// a screen left alone, and the passes' pace.
async function still(page, passes) {
  const before = await dump(page);
  const [asked, at] = await page.evaluate(() => [window.framesAsked, performance.now()]);
  await waitForFrames(page, before.framesOffered + passes, 60000);
  const after = await dump(page);
  const [askedAfter, end] = await page.evaluate(() => [window.framesAsked, performance.now()]);
  const offered = after.framesOffered - before.framesOffered;
  return {
    offered,
    presented: after.framesPresented - before.framesPresented,
    asked: askedAfter - asked,
    perSecond: Math.round(1000 * offered / (end - at)),
  };
}
// Loose bounds on the pace: a timer gone wrong runs far off 60 a second,
// and a busy machine may slow a pass but not by half.
const PACE_OK = (run) => run.perSecond >= 20 && run.perSecond <= 90;

const status = await runPageTest({}, async ({ page, server, check }) => {
  await page.addInitScript(() => {
    window.framesAsked = 0;
    const ask = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => {
      ++window.framesAsked;
      return ask(callback);
    };
  });
  await page.goto(server.url);
  await waitForFrames(page, 3);
  check('the first frame is drawn', (await dump(page)).framesPresented >= 1);

  // Five seconds of passes at 60 a second: a handful of uploads, not 300.
  const title = await still(page, 300);
  console.log(`  (a still title, 300 passes: ${JSON.stringify(title)})`);
  check('a still title draws nothing new', title.presented <= 2, JSON.stringify(title));
  check('  ... and asks the browser for hardly any animation frames', title.asked <= 10, JSON.stringify(title));
  check('  ... while its passes keep their pace', PACE_OK(title), JSON.stringify(title));

  // Whatever may have cleared the canvas draws the same frame again (on the
  // still title, where nothing else would draw it).
  for (const [name, cause] of [
    ['a resize', () => page.setViewportSize({ width: 600, height: 800 })],
    ['the page shown again', () => page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')))],
  ]) {
    const at = (await dump(page)).framesPresented;
    const shown = await canvasPixels(page);
    await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
    });
    const cleared = await canvasPixels(page);
    await cause();
    await waitForFrames(page, (await dump(page)).framesOffered + 3);
    const drawn = await canvasPixels(page);
    check(`${name} draws the frame again`, differingRows(shown, cleared).size > 100 &&
      (await dump(page)).framesPresented > at && differingRows(drawn, shown).size === 0, `${at} -> ${(await dump(page)).framesPresented}`);
  }
  await page.evaluate((path) => Module.FS.writeFile(path, '250\n4\n777\n3\n42\n'), PROFILE);
  await tap(page, ...TITLE_LOGIN);
  let state = await dump(page);
  check('a tap starts a play', state.screenState === 1, JSON.stringify(state));
  // The board's clock changes once a second; nothing else moves when idle.
  const board = await still(page, 300);
  console.log(`  (an idle board, 300 passes: ${JSON.stringify(board)})`);
  check('an idle board draws only what changes', board.presented <= 20, JSON.stringify(board));
  // Each lone move of the clock is drawn from the timer.
  check('  ... and asks for hardly any animation frames', board.asked <= 10, JSON.stringify(board));
  check('  ... while its passes keep their pace', PACE_OK(board), JSON.stringify(board));

  // A tap still shows its effect on the canvas.
  state = await dump(page);
  const host = state.hosts[state.slotActive.findIndex((active) => active)];
  const before = await canvasPixels(page);
  await tap(page, host.x, host.y);
  await tap(page, ...HACK);
  await waitForFrames(page, (await dump(page)).framesOffered + 2);
  state = await dump(page);
  check('HACK on a selected host starts a crack', state.commandState === 1, JSON.stringify(state));
  check('  ... and the canvas shows it', differingRows(await canvasPixels(page), before).size > 0);
  // What moves goes back to the display's frames.
  const crack = await still(page, 120);
  console.log(`  (a running crack, 120 passes: ${JSON.stringify(crack)})`);
  check('a running crack is drawn as it moves', crack.presented >= 10, JSON.stringify(crack));
  check('  ... in step with the display, on animation frames', crack.asked >= 0.8 * crack.offered,
    JSON.stringify(crack));
});
process.exit(status);
