// The page's files as a host sends them: the build keeps a brotli copy
// beside each text and wasm file, the page's server sends it to a browser
// that takes brotli, gzip to one that takes only that, and the file as it
// is to one that takes neither. A copy older than its file (left from
// another version) is never sent.
//
//   node serve_test.mjs    (after `make web`; `make test-web` runs it)
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import { DIST, startServer, checker } from './harness.mjs';

const { check, finish } = checker();
const COMPRESSIBLE = /\.(html|js|wasm|bin|webmanifest)$/;

// One GET with the given Accept-Encoding: the coding it came in and the
// body decoded.
// (node's http, which hands the body over as it came.)
function get(server, path, accept) {
  return new Promise((resolve, reject) => {
    request(server.url + path, { headers: { 'Accept-Encoding': accept } }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('error', reject);
      response.on('end', () => {
        const raw = Buffer.concat(chunks);
        const coding = response.headers['content-encoding'] || 'identity';
        const body = coding === 'br' ? brotliDecompressSync(raw) : coding === 'gzip' ? gunzipSync(raw) : raw;
        resolve({ status: response.statusCode, coding, body });
      });
    }).on('error', reject).end();
  });
}

const site = mkdtempSync(join(tmpdir(), 'korvanix-serve-'));
let failedHard = false;
const servers = [];
try {
  const files = readdirSync(DIST).filter((name) => COMPRESSIBLE.test(name));
  const missing = files.filter((name) => {
    try {
      return !brotliDecompressSync(readFileSync(join(DIST, `${name}.br`))).equals(readFileSync(join(DIST, name)));
    } catch {
      return true;
    }
  });
  check(`each of the ${files.length} text and wasm files has a brotli copy equal to it`,
    files.length >= 5 && missing.length === 0, missing.join(', '));

  cpSync(DIST, site, { recursive: true });
  // Every copy no older than its file, whatever order the copy made them in.
  const past = new Date(Date.now() - 60000);
  for (const name of files) utimesSync(join(site, name), past, past);
  const server = await startServer(site);
  const gzipOnly = await startServer(site, { gzipOnly: true });
  servers.push(server, gzipOnly);
  const wasm = readFileSync(join(site, 'korvanix.wasm'));
  for (const [what, host, accept, coding] of [
    ['a browser that takes brotli gets the copy', server, 'gzip, deflate, br', 'br'],
    ['one that takes only gzip gets gzip', server, 'gzip, deflate', 'gzip'],
    ['one that refuses brotli (q=0) gets gzip', server, 'br;q=0, gzip', 'gzip'],
    ['one that takes neither gets the file as it is', server, 'identity', 'identity'],
    ['a gzip-only host never sends brotli', gzipOnly, 'gzip, deflate, br', 'gzip'],
  ]) {
    const got = await get(host, 'korvanix.wasm', accept);
    check(what, got.status === 200 && got.coding === coding && got.body.equals(wasm), `${got.status} ${got.coding}`);
  }

  // A new theatre.js beside the old copy: the new file goes, never the copy.
  const fresh = `${readFileSync(join(site, 'theatre.js'), 'utf8')}\n// another version\n`;
  writeFileSync(join(site, 'theatre.js'), fresh);
  const got = await get(server, 'theatre.js', 'gzip, br');
  check('a copy older than its file is not sent', got.coding !== 'br' && got.body.toString() === fresh, got.coding);
} catch (error) {
  failedHard = true;
  check('the test ran to its end', false, error.stack || String(error));
} finally {
  for (const server of servers) await server.stop();
  rmSync(site, { recursive: true, force: true });
}
process.exit(finish(failedHard));
