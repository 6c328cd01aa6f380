#!/usr/bin/python3
"""Serves the built web page on 127.0.0.1 with the types browsers insist on
(application/wasm for streaming compilation, the manifest's own type),
compressed where the browser takes it, as a static host sends it (the
build's brotli copy `NAME.br` when there is one no older than the file,
else gzip), and
asks browsers to check each file again, so a new build is seen at once.
Each request is told on standard error as `"GET /path HTTP/1.1" STATUS BYTES`,
BYTES the body as sent (compressed where it went compressed).

Usage: tools/serve_web.py [--port N] [--gzip-only] [FOLDER]
       (port 0: any free port; --gzip-only: as a host that sends no brotli)
Prints "Serving HTTP on 127.0.0.1 port N" once it listens.
"""

import argparse
import functools
import gzip
import http.server
import os
import sys

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".webmanifest": "application/manifest+json",
    ".mp3": "audio/mpeg",
    ".png": "image/png",
    ".bin": "application/octet-stream",
}


# Already compressed formats go as they are.
COMPRESSED = {".html", ".js", ".wasm", ".webmanifest", ".bin"}


_cache = {}


def compressed(path):
    """The file gzipped, made once per version of it, as a host keeps it."""
    info = os.stat(path)
    key = (path, info.st_mtime_ns, info.st_size)
    if key not in _cache:
        with open(path, "rb") as source:
            _cache[key] = gzip.compress(source.read(), compresslevel=9, mtime=0)
    return _cache[key]


def brotli_copy(path):
    """The build's brotli copy of the file, unless it is older than the file
    (a copy left from another version is never sent)."""
    copy = path + ".br"
    try:
        if os.stat(copy).st_mtime_ns >= os.stat(path).st_mtime_ns:
            with open(copy, "rb") as source:
                return source.read()
    except OSError:
        pass
    return None


def accepts(header, coding):
    """Whether an Accept-Encoding header takes this coding (not at q=0)."""
    for part in header.split(","):
        name, _, params = part.strip().partition(";")
        if name.strip().lower() == coding:
            return params.replace(" ", "").lower() not in ("q=0", "q=0.0", "q=0.00", "q=0.000")
    return False


class Handler(http.server.SimpleHTTPRequestHandler):
    gzip_only = False
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def do_GET(self):  # noqa: N802 - the base class's name
        self._status, self._length = None, 0
        try:
            self._serve()
        finally:
            if self._status is not None:
                self.log_message('"%s" %s %s', self.requestline, self._status, self._length)

    def send_response(self, code, message=None):
        self._status = code
        super().send_response(code, message)

    def log_request(self, code="-", size="-"):
        # A GET is told by do_GET once its body is sent, with its size.
        if self.command != "GET":
            super().log_request(code, size)

    def send_header(self, keyword, value):
        if keyword.lower() == "content-length":
            self._length = int(value)
        super().send_header(keyword, value)

    def _serve(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        accepted = self.headers.get("Accept-Encoding", "")
        if (
            os.path.splitext(path)[1] not in COMPRESSED
            or not os.path.isfile(path)
            or (os.path.isdir(self.translate_path(self.path)) and not self.path.endswith("/"))
        ):
            super().do_GET()
            return
        body = brotli_copy(path) if accepts(accepted, "br") and not self.gzip_only else None
        coding = "br"
        if body is None:
            if not accepts(accepted, "gzip"):
                super().do_GET()
                return
            body, coding = compressed(path), "gzip"
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", coding)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Vary", "Accept-Encoding")
        self.end_headers()
        self.wfile.write(body)

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        sys.stderr.write("%s\n" % (format % args))


def main(argv):
    parser = argparse.ArgumentParser(description="Serve the web page.")
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("--gzip-only", action="store_true", help="never send the brotli copies")
    parser.add_argument("folder", nargs="?", default=os.path.join("build", "web", "dist"))
    args = parser.parse_args(argv)
    Handler.gzip_only = args.gzip_only
    handler = functools.partial(Handler, directory=args.folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler) as server:
        print("Serving HTTP on 127.0.0.1 port %d" % server.server_address[1], flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
