// The profile folder's entries in IndexedDB, looked at before IDBFS reads
// them back. IDBFS copies every entry whole and trusts its fields: a huge
// file fills the page's memory, a timestamp that is not a date throws inside
// its save and every later save waits for it forever. Such an entry is moved
// whole to a database of its own (never deleted: it is the player's) and the
// player is told in one line.

// Where damaged entries are kept, one record each: the key they had, why
// they were moved and when, and the entry as it was.
var KORVANIX_ASIDE_SUFFIX = ' (kept aside)';
var KORVANIX_ASIDE_STORE = 'entries';

// The first thing wrong with `entry` stored under `key`, or '' when IDBFS
// can take it; korvanixTooLarge() says when that is only its size.
// `folders` holds the folder entries found so far: keys come in order, so a
// folder is seen before what it holds. `limit` is the most bytes it may hold.
function korvanixEntryDamage(folder, key, entry, folders, limit) {
  if (typeof key != 'string' || key.indexOf(folder + '/') != 0) return 'it lies outside the profile folder';
  if (!entry || typeof entry != 'object') return 'it is no file';
  var time = entry.timestamp;
  if (!(time instanceof Date) || isNaN(time.getTime())) return 'its time is not a date';
  if (typeof entry.mode != 'number') return 'it has no file type';
  var parent = key.slice(0, key.lastIndexOf('/'));
  if (parent != folder && !folders[parent]) return 'its folder is missing';
  if (FS.isDir(entry.mode)) {
    folders[key] = true;
    return '';
  }
  if (!FS.isFile(entry.mode)) return 'it is neither a file nor a folder';
  // MEMFS keeps what the game wrote as an Int8Array, what it read as either.
  var contents = entry.contents;
  if (!ArrayBuffer.isView(contents) || contents.BYTES_PER_ELEMENT !== 1) return 'its contents are not bytes';
  if (contents.length > limit) return korvanixTooLarge(contents.length);
  return '';
}

function korvanixTooLarge(bytes) {
  return 'it is ' + korvanixSize(bytes);
}

function korvanixSize(bytes) {
  if (bytes >= 1 << 20) return (bytes / (1 << 20)).toFixed(1) + ' MiB';
  return Math.ceil(bytes / 1024) + ' KiB';
}

// Opens the database the damaged entries are kept in, with its store made
// when missing (a database left without it is upgraded by one version).
function korvanixOpenAside(folder, callback, version) {
  var request;
  try {
    request = version ? indexedDB.open(folder + KORVANIX_ASIDE_SUFFIX, version)
                      : indexedDB.open(folder + KORVANIX_ASIDE_SUFFIX);
  } catch (error) {
    return callback(error);
  }
  request.onupgradeneeded = function() {
    var db = request.result;
    if (!db.objectStoreNames.contains(KORVANIX_ASIDE_STORE)) {
      db.createObjectStore(KORVANIX_ASIDE_STORE, {autoIncrement: true});
    }
  };
  request.onsuccess = function() {
    var db = request.result;
    if (db.objectStoreNames.contains(KORVANIX_ASIDE_STORE)) return callback(null, db);
    db.close();
    if (version) return callback(new Error('the database has no store'));
    korvanixOpenAside(folder, callback, db.version + 1);
  };
  request.onerror = function(event) {
    event.preventDefault();
    callback(request.error || new Error('the database did not open'));
  };
}

// Looks at every entry of `folder`'s database and moves the damaged ones
// aside; an oversized file leaves its first limitOf(key) bytes in its place,
// all the page would read of it. Calls done(line, usable): the line for the
// player ('' when all was well) and whether IDBFS may read the folder now.
function korvanixCheckStoredEntries(folder, limitOf, then) {
  var answered = false;
  var done = function(line, usable) {
    if (answered) return;
    answered = true;
    then(line, usable);
  };
  if (typeof indexedDB == 'undefined') return done('', true);
  IDBFS.getDB(folder, function(error, db) {
    // IDBFS meets the same failure and says so; nothing is moved.
    if (error) return done('', true);
    var damaged = [];
    var folders = {};
    try {
      var reading = db.transaction([IDBFS.DB_STORE_NAME], 'readonly');
      reading.objectStore(IDBFS.DB_STORE_NAME).openCursor().onsuccess = function(event) {
        var cursor = event.target.result;
        if (!cursor) return;
        var limit = limitOf(cursor.primaryKey);
        var why = korvanixEntryDamage(folder, cursor.primaryKey, cursor.value, folders, limit);
        if (why) {
          var entry = cursor.value;
          var oversized = !!(entry && entry.contents) && why == korvanixTooLarge(entry.contents.length);
          damaged.push({key: cursor.primaryKey, entry: entry, why: why, oversized: oversized, limit: limit});
        }
        cursor.continue();
      };
      reading.oncomplete = function() {
        if (damaged.length == 0) return done('', true);
        korvanixMoveAside(folder, db, damaged, done);
      };
      // A folder that cannot even be looked at is left to IDBFS as it is.
      reading.onerror = function(event) {
        event.preventDefault();
        done('', true);
      };
      reading.onabort = function() { done('', true); };
    } catch (error) {
      done('', true);
    }
  });
}

function korvanixMoveAside(folder, db, damaged, done) {
  var named = damaged.map(function(item) {
    var name = typeof item.key == 'string' && item.key.indexOf(folder + '/') == 0 ? item.key.slice(folder.length + 1)
                                                                                 : String(item.key);
    return name + ' (' + item.why + ')';
  });
  var what = (damaged.length == 1 ? 'A damaged stored file, ' : damaged.length + ' damaged stored files, ') +
             named.join(', ');
  var failed = function(error) {
    console.warn('korvanix: the damaged stored files could not be moved aside: ' + error);
    // Left where they are and unread: this visit plays without the folder,
    // and the next tries again.
    done(what + ', could not be moved aside: this visit does not keep your standing.', false);
  };
  korvanixOpenAside(folder, function(error, aside) {
    if (error) return failed(error);
    var keeping;
    try {
      keeping = aside.transaction([KORVANIX_ASIDE_STORE], 'readwrite');
      var kept = keeping.objectStore(KORVANIX_ASIDE_STORE);
      damaged.forEach(function(item) {
        kept.add({key: item.key, why: item.why, keptAt: new Date(), entry: item.entry});
      });
    } catch (error) {
      aside.close();
      return failed(error);
    }
    keeping.onerror = function(event) {
      event.preventDefault();
    };
    keeping.onabort = function() {
      aside.close();
      failed(keeping.error);
    };
    // Only once every entry is safely kept does it leave the folder.
    keeping.oncomplete = function() {
      aside.close();
      var clearing;
      try {
        clearing = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
        var files = clearing.objectStore(IDBFS.DB_STORE_NAME);
        damaged.forEach(function(item) {
          var entry = item.entry;
          if (item.oversized) {
            files.put({timestamp: new Date(), mode: entry.mode, contents: entry.contents.slice(0, item.limit)}, item.key);
          } else {
            files.delete(item.key);
          }
        });
      } catch (error) {
        return failed(error);
      }
      clearing.onerror = function(event) {
        event.preventDefault();
      };
      clearing.onabort = function() { failed(clearing.error); };
      clearing.oncomplete = function() {
        var oversized = damaged.filter(function(item) { return item.oversized; });
        var limit = oversized.length ? oversized[0].limit : 0;
        done(what + ', was kept aside in this browser' +
                 (limit ? '; only the first ' + korvanixSize(limit) + ' of a file that large are read.' : '.'),
             true);
      };
    };
  });
}

// This runtime's rename leaves the file it replaces in the lookup table:
// once the new one is removed a lookup finds the old one again, and every
// replaced file (a kept play rewritten every half minute) stays in memory.
// The replaced node leaves the table with the rename.
function korvanixMendRename() {
  var rename = FS.rename;
  FS.rename = function(oldPath, newPath) {
    var replaced = null;
    try {
      replaced = FS.lookupPath(newPath).node;
    } catch (error) {
      // Nothing stands there.
    }
    rename(oldPath, newPath);
    if (replaced && FS.lookupPath(newPath).node !== replaced) FS.hashRemoveNode(replaced);
  };
}
