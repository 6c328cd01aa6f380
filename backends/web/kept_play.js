// One tab plays a standing at a time. The tab that holds the standing's
// lock saves it and keeps its play; a second tab says the game is open
// elsewhere and offers to take it over: the first keeps its play, writes it
// through to the browser's storage, lets go and goes dark; the second then
// reads the folder and goes on with that play. A tab that does not answer
// (frozen in the background, its play kept when it was hidden) has the lock
// taken from it after a while, and writes nothing once it wakes.
'use strict';

var korvanixStanding = { owner: false, release: null, channel: null, name: '' };

// How long a take-over waits for the other tab to let go before taking the
// lock from it.
var KORVANIX_TAKE_OVER_WAIT_MS = 5000;
// How long a tab whose store has failed tries once more before it lets go.
var KORVANIX_FAILED_STORE_WAIT_MS = 300;

// Takes the standing for this tab, then calls granted(); without it, says so
// and waits for the player to take it over.
function korvanixClaimStanding(folder, granted) {
  var standing = korvanixStanding;
  var watching = false;
  try {
    watching = sessionStorage.getItem('korvanix-watch') !== null;
  } catch (error) {
    // No session storage: nothing to watch either.
  }
  if (!navigator.locks) {
    // No way to tell another tab: this one plays, as before.
    standing.owner = true;
    return granted();
  }
  standing.name = 'korvanix-standing ' + folder;
  if (typeof BroadcastChannel == 'function') {
    standing.channel = new BroadcastChannel(standing.name);
    standing.channel.onmessage = function(event) {
      if (event.data === 'take-over') korvanixLetGo(true);
    };
  }
  navigator.locks.request(standing.name, { ifAvailable: true }, function(lock) {
    if (lock) return korvanixHold(granted);
    // A watched replay writes nothing: it goes on beside the other tab.
    if (watching) granted();
    else korvanixOfferTakeOver(granted);
    return null;
  }).catch(korvanixLockLost);
}

// Holds the lock until this tab lets go (the promise it returns).
function korvanixHold(granted) {
  var standing = korvanixStanding;
  standing.owner = true;
  var held = new Promise(function(resolve) { standing.release = resolve; });
  granted();
  return held;
}

// The lock was taken from this tab: it writes nothing more.
function korvanixLockLost(error) {
  if (!korvanixStanding.owner) return;
  console.warn('korvanix: the game was taken over elsewhere: ' + error);
  korvanixStanding.owner = false;
  korvanixLetGo(false);
}

// Another tab takes the game over: keep the play, write it through (when
// asked in time), then let the lock go. A tab whose store has failed gives
// the write a moment only: the other tab must not wait on a storage that
// is full, and the player is told what was not written.
function korvanixLetGo(asked) {
  var standing = korvanixStanding;
  var store = typeof Module != 'undefined' ? Module.korvanixStore : null;
  var gone = false;
  var done = function(error) {
    if (gone) return;
    gone = true;
    var unwritten = error || (asked && store && store.failure);
    standing.owner = false;
    if (standing.release) standing.release();
    standing.release = null;
    if (typeof hideLine == 'function') hideLine('store-fault');
    if (typeof showLine == 'function') {
      showLine('note', unwritten
        ? korvanixStoreFault(unwritten) + '. The game went on in another tab or window, from what this tab ' +
          'last saved. Reload the page to play it here.'
        : 'The game went on in another tab or window. Reload the page to play it here.');
    }
  };
  if (asked && !standing.owner) return;
  if (typeof Module != 'undefined' && Module._korvanix_let_go) Module._korvanix_let_go();
  if (asked && store && store.persist) {
    if (store.failure) setTimeout(done, KORVANIX_FAILED_STORE_WAIT_MS);
    store.persist(done);
  } else {
    done();
  }
}

// Says the game is open elsewhere and waits for the lock: it comes when the
// other tab closes, or lets go once asked to by "Take over".
function korvanixOfferTakeOver(granted) {
  var standing = korvanixStanding;
  var line = document.getElementById('note');
  line.textContent = 'The game is open elsewhere (another tab or window). ';
  var take = document.createElement('a');
  take.id = 'take-over';
  take.href = '#';
  take.textContent = 'Take over';
  take.style.color = 'inherit';
  line.appendChild(take);
  line.hidden = false;
  if (typeof fitScreen == 'function') fitScreen();
  var timer = null;
  var taken = false;
  var hold = function(lock) {
    if (!lock || taken) return null;
    taken = true;
    clearTimeout(timer);
    if (typeof hideLine == 'function') hideLine('note');
    return korvanixHold(granted);
  };
  navigator.locks.request(standing.name, hold).catch(korvanixLockLost);
  take.addEventListener('click', function(event) {
    event.preventDefault();
    take.remove();
    line.textContent = 'Taking the game over...';
    // Asked first, so the other tab keeps its play; taken if it does not
    // answer in time.
    timer = setTimeout(function() {
      if (!taken) navigator.locks.request(standing.name, { steal: true }, hold).catch(korvanixLockLost);
    }, KORVANIX_TAKE_OVER_WAIT_MS);
    if (standing.channel) standing.channel.postMessage('take-over');
  });
}

// The page may be lost with no word more: the play is kept at once. (Hiding
// the page keeps it too, from the game's own handler.)
function korvanixKeepNow() {
  if (typeof Module != 'undefined' && Module._korvanix_keep) Module._korvanix_keep();
}
// Left for good: the kept play written through in a write begun before the
// page goes.
function korvanixKeepAsTheyGo() {
  var store = typeof Module != 'undefined' ? Module.korvanixStore : null;
  // No round now: its reading would go before the write and hold it back.
  if (store) store.leaving = true;
  korvanixKeepNow();
  if (store) {
    store.leaving = false;
    if (store.flushNow) store.flushNow();
  }
}
document.addEventListener('freeze', korvanixKeepAsTheyGo);
window.addEventListener('pagehide', korvanixKeepAsTheyGo);
