// The page's store: the profile folder lives in memory and is written
// through to IndexedDB one round at a time. Every round ends, with an error
// or without: a transaction that completes, fails or aborts says so, and a
// round nothing answers is ended by a watchdog. A failed round is told in
// one line under the picture and tried again, sooner when the next save
// comes; the line goes once a round gets through. (IDBFS's own rounds never
// call back when their transaction aborts, as a full storage makes it, and
// every later save waited behind them.)

// How long a round may go unanswered before it counts as failed: writing
// the folder takes milliseconds, reading it at a cold start a little more.
var KORVANIX_WRITE_ANSWER_MS = 10000;
var KORVANIX_READ_ANSWER_MS = 30000;
// The wait before a failed write is tried again doubles from the first to
// the last, until a round gets through.
var KORVANIX_RETRY_FIRST_MS = 1000;
var KORVANIX_RETRY_LAST_MS = 60000;

// The line for the player about a write that failed with `error`.
function korvanixStoreFault(error) {
  var name = error && error.name ? String(error.name) : '';
  var message = error && error.message ? String(error.message) : '';
  // Some browsers abort with an error that names the quota in its words only.
  if (/quota/i.test(name + ' ' + message)) return 'Could not save: the browser\'s storage is full';
  return 'Could not save: ' + (message || name || String(error));
}

// The folder's entries in the database, each with its timestamp; calls back
// once. An entry whose timestamp is no date (written by hand, or by an older
// page) is left out: comparing it would throw, and a write replaces it.
function korvanixRemoteSet(db, callback) {
  var entries = {};
  var reading;
  try {
    reading = db.transaction([IDBFS.DB_STORE_NAME], 'readonly');
    reading.objectStore(IDBFS.DB_STORE_NAME).index('timestamp').openKeyCursor().onsuccess = function(event) {
      var cursor = event.target.result;
      if (!cursor) return;
      if (cursor.key instanceof Date && !isNaN(cursor.key.getTime())) {
        entries[cursor.primaryKey] = {timestamp: cursor.key};
      }
      cursor.continue();
    };
  } catch (error) {
    return callback(error);
  }
  reading.oncomplete = function() { callback(null, {type: 'remote', db: db, entries: entries}); };
  reading.onerror = function(event) { event.preventDefault(); };
  reading.onabort = function() { callback(reading.error || new Error('the browser ended the reading')); };
}

// Makes `dst` hold what `src` holds, in one transaction: all of it is
// written or none. Calls answer() once, when the transaction completes or
// aborts; `live()` is false once the round has been given up, and a reading
// given up writes nothing more into the folder.
function korvanixReconcile(src, dst, live, answer) {
  var create = Object.keys(src.entries).filter(function(key) {
    var there = dst.entries[key];
    return !there || src.entries[key].timestamp.getTime() != there.timestamp.getTime();
  }).sort();  // a folder before what it holds
  var remove = Object.keys(dst.entries).filter(function(key) { return !src.entries[key]; }).sort().reverse();
  if (create.length == 0 && remove.length == 0) return answer(null);
  var toFolder = dst.type == 'local';
  var db = toFolder ? src.db : dst.db;
  var failure = null;
  var transaction = null;
  var fail = function(error) {
    if (!failure) failure = error || new Error('a file could not be written');
    try {
      transaction.abort();
    } catch (ignored) {
      // Already ending.
    }
  };
  // Each request's failure ends the whole transaction, kept or not.
  var request = function(made, then) {
    made.onsuccess = then || null;
    made.onerror = function(event) {
      event.preventDefault();
      fail(made.error);
    };
  };
  try {
    transaction = db.transaction([IDBFS.DB_STORE_NAME], toFolder ? 'readonly' : 'readwrite');
    transaction.oncomplete = function() { answer(failure); };
    // The browser's own reason (a full storage) before what followed from it.
    transaction.onabort = function() {
      answer(transaction.error || failure || new Error('the browser ended the write'));
    };
    var files = transaction.objectStore(IDBFS.DB_STORE_NAME);
    create.forEach(function(path) {
      if (toFolder) {
        request(files.get(path), function(event) {
          if (!live() || failure) return;
          IDBFS.storeLocalEntry(path, event.target.result, function(error) {
            if (error) fail(error);
          });
        });
      } else {
        IDBFS.loadLocalEntry(path, function(error, entry) {
          if (error) throw error;
          request(files.put(entry, path));
        });
      }
    });
    remove.forEach(function(path) {
      if (toFolder) {
        IDBFS.removeLocalEntry(path, function(error) {
          if (error) throw error;
        });
      } else {
        request(files.delete(path));
      }
    });
    // Every write is asked for by now: committed at once, not when the page
    // next runs its callbacks, which a page being left never does.
    if (!toFolder && transaction.commit) transaction.commit();
  } catch (error) {
    if (!transaction) return answer(error);
    fail(error);
  }
}

// One round between the folder mounted at `mount` and its database: reads
// the database into the folder (`populate`), or writes the folder to it.
// Calls back exactly once, with the error or null and then the entries the
// database holds as the round leaves it; nothing answering within
// `answerMs` is an error too.
function korvanixStoreRound(mount, populate, answerMs, callback) {
  var answered = false;
  var watchdog = null;
  var stored = null;  // what the database holds once the round gets through
  var answer = function(error) {
    if (answered) return;
    answered = true;
    clearTimeout(watchdog);
    // A connection the browser closed stays closed: the next round opens one.
    if (error && error.name == 'InvalidStateError') delete IDBFS.dbs[mount.mountpoint];
    callback(error || null, error ? null : stored);
  };
  var live = function() { return !answered; };
  // What throws on the way, in whichever callback, ends the round.
  var guarded = function(step) {
    return function(error, value) {
      if (error) return answer(error);
      if (!live()) return;
      try {
        step(value);
      } catch (thrown) {
        // What the answer's own callback throws is not the round's.
        if (answered) throw thrown;
        answer(thrown);
      }
    };
  };
  watchdog = setTimeout(function() { answer(new Error('the browser\'s storage did not answer')); }, answerMs);
  guarded(function() {
    IDBFS.getDB(mount.mountpoint, guarded(function(db) {
      korvanixRemoteSet(db, guarded(function(remote) {
        // The folder as it stands now, with whatever was saved while the
        // database was being read.
        IDBFS.getLocalSet(mount, guarded(function(local) {
          stored = populate ? remote.entries : local.entries;
          if (populate) korvanixReconcile(remote, local, live, answer);
          else korvanixReconcile(local, remote, live, answer);
        }));
      }));
    }));
  })(null);
}

// Whether this tab may write: one that watches beside, or waits for,
// another tab writes nothing (kept_play.js).
function korvanixHoldsStanding() {
  return typeof korvanixStanding == 'undefined' || korvanixStanding.owner;
}

function korvanixLine(id, text) {
  if (text) {
    if (Module.korvanixShowLine) Module.korvanixShowLine(id, text);
  } else if (Module.korvanixHideLine) {
    Module.korvanixHideLine(id);
  }
}

// Mounts the profile folder and reads it back from IndexedDB, once this tab
// holds the standing and the damaged entries are moved aside; then start().
// `limit` bytes at most for a stored file, `keptLimit` for the kept play
// (and one moved aside, and the plays kept in `plays`), all larger than any
// profile.
function korvanixOpenStore(folder, limit, kept, keptLimit, plays, start) {
  plays += '/';
  var limitOf = function(key) {
    return typeof key == 'string' && (key == kept || key.indexOf(kept + '.') == 0 || key.indexOf(plays) == 0)
             ? keptLimit
             : limit;
  };
  var store = Module.korvanixStore = {
    mounted: false,
    busy: false,
    again: false,
    saves: 0,
    waiters: [],
    // What the last write failed with, null once one gets through; how
    // many failed in a row; the timer of the next try.
    failure: null,
    failures: 0,
    retry: null,
    // The entries the database held after the last round that got through.
    known: null,
  };
  var mount = null;
  var answerWaiters = function(error) {
    var waiting = store.waiters;
    store.waiters = [];
    waiting.forEach(function(callback) { callback(error || null); });
  };
  var round = function() {
    store.busy = true;
    store.again = false;
    korvanixStoreRound(mount, false, KORVANIX_WRITE_ANSWER_MS, function(error, stored) {
      store.busy = false;
      if (!error) {
        store.known = stored;
        store.saves++;
        store.failure = null;
        store.failures = 0;
        korvanixLine('store-fault', '');
        if (store.again) return round();
        return answerWaiters(null);
      }
      store.failure = error;
      store.failures++;
      console.warn('korvanix: the profile folder was not written to the browser\'s storage: ' + error);
      // A tab that has let go says so on its own line.
      if (korvanixHoldsStanding()) korvanixLine('store-fault', korvanixStoreFault(error));
      // Nobody waits through the tries to come (a take-over least of all).
      answerWaiters(error);
      if (store.again) return store.persist();
      var wait = Math.min(KORVANIX_RETRY_FIRST_MS * Math.pow(2, store.failures - 1), KORVANIX_RETRY_LAST_MS);
      store.retry = setTimeout(function() {
        store.retry = null;
        store.persist();
      }, wait);
    });
  };
  // Writes the folder through; a save made meanwhile is written by one more
  // round, and a save while a failed write waits to be tried again tries it
  // at once. `done(error)` is called once all is written, the write failed,
  // or nothing may be written.
  store.persist = function(done) {
    if (done) store.waiters.push(done);
    // Leaving: flushNow() writes what there is, at once.
    if (store.leaving) return;
    if (!store.mounted || !korvanixHoldsStanding()) {
      clearTimeout(store.retry);
      store.retry = null;
      return answerWaiters(null);
    }
    if (store.busy) {
      store.again = true;
      return;
    }
    clearTimeout(store.retry);
    store.retry = null;
    round();
  };
  // The page is being left: a round would read the database first and write
  // from that reading's answer, which never comes once the page is gone.
  // What is not stored yet goes in one write begun now, against what the
  // last round left there.
  store.flushNow = function() {
    if (!store.mounted || !korvanixHoldsStanding() || !store.known || !mount) return;
    var db = IDBFS.dbs[mount.mountpoint];
    if (!db) return;
    try {
      IDBFS.getLocalSet(mount, function(error, local) {
        if (error) return;
        korvanixReconcile(local, {type: 'remote', db: db, entries: store.known},
                          function() { return true; },
                          function(failed) { if (!failed) store.known = local.entries; });
      });
    } catch (error) {
      console.warn('korvanix: the play could not be written as the page went: ' + error);
    }
  };
  korvanixMendRename();
  try {
    FS.mkdir(folder);
    mount = FS.mount(IDBFS, {}, folder).mount;
  } catch (error) {
    console.warn('korvanix: no persistent storage, the profile lasts this visit only: ' + error);
    return start();
  }
  var read = function() {
    store.busy = true;
    korvanixCheckStoredEntries(folder, limitOf, function(line, usable) {
      if (line) korvanixLine('store-note', line);
      if (!usable) {
        store.busy = false;
        return start();
      }
      korvanixStoreRound(mount, true, KORVANIX_READ_ANSWER_MS, function(error, stored) {
        store.busy = false;
        store.known = stored;
        if (error) {
          // Half a folder written back would wipe the rest: nothing is.
          console.warn('korvanix: the kept profile could not be read: ' + error);
          var reason = String(error && error.message || error).replace(/\.$/, '');
          korvanixLine('store-fault', 'Could not read your stored standing: ' + reason + '. This visit does not save.');
        } else {
          store.mounted = true;
        }
        start();
      });
    });
  };
  if (typeof korvanixClaimStanding == 'function') {
    korvanixClaimStanding(folder, read);
  } else {
    read();
  }
}
