// The frame loop on the browser's animation frames, one pass each, in place
// of the runtime's own main loop: that one comes with canvas sizing, full
// screen and pointer lock, which the page never uses and a first visit
// should not download. Pausing stops the frames; resuming starts them again.
mergeInto(LibraryManager.library, {
  $korvanixLoop: {func: 0, generation: 0, still: 0, due: 0},
  $korvanixLoopStart__deps: ['$korvanixLoop', '$getWasmTableEntry'],
  $korvanixLoopStart: function() {
    var generation = ++korvanixLoop.generation;
    // A browser pays for every animation frame a page asks for, even one
    // that changes nothing. Once the screen has stood still for a few
    // passes (a board's clock moves once a second) the passes go on, at the
    // same 60 a second, on a timer; the first pass that puts a new frame on
    // the canvas goes back to the animation frames, so what moves is still
    // shown in step with the display.
    var STILL_PASSES = 6;
    var PERIOD_MS = 1000 / 60;
    korvanixLoop.still = 0;
    var frame = function() {
      if (ABORT || generation !== korvanixLoop.generation) return;
      var presents = Module.korvanixPresents;
      getWasmTableEntry(korvanixLoop.func)();
      if (generation !== korvanixLoop.generation) return;
      var still = korvanixLoop.still = Module.korvanixPresents === presents ? korvanixLoop.still + 1 : 0;
      if (still < STILL_PASSES) {
        requestAnimationFrame(frame);
        return;
      }
      var now = performance.now();
      var due = still === STILL_PASSES ? now + PERIOD_MS : korvanixLoop.due + PERIOD_MS;
      korvanixLoop.due = due < now ? now : due;
      setTimeout(frame, korvanixLoop.due - now);
    };
    requestAnimationFrame(frame);
  },
  emscripten_set_main_loop__deps: ['$korvanixLoop', '$korvanixLoopStart'],
  emscripten_set_main_loop__sig: 'viii',
  emscripten_set_main_loop: function(func, fps, simulateInfiniteLoop) {
    korvanixLoop.func = func;
    korvanixLoopStart();
    if (simulateInfiniteLoop) throw 'unwind';
  },
  emscripten_pause_main_loop__deps: ['$korvanixLoop'],
  emscripten_pause_main_loop__sig: 'v',
  emscripten_pause_main_loop: function() {
    ++korvanixLoop.generation;
  },
  emscripten_resume_main_loop__deps: ['$korvanixLoop', '$korvanixLoopStart'],
  emscripten_resume_main_loop__sig: 'v',
  emscripten_resume_main_loop: function() {
    if (korvanixLoop.func) korvanixLoopStart();
  },
  emscripten_cancel_main_loop__deps: ['$korvanixLoop'],
  emscripten_cancel_main_loop__sig: 'v',
  emscripten_cancel_main_loop: function() {
    korvanixLoop.func = 0;
    ++korvanixLoop.generation;
  },
});
