#!/usr/bin/env python3
"""An HTTP form server for the examples: a login that sets a cookie, and a
profile page that greets whoever sent that cookie back.

    tools/form_server.py [--host 127.0.0.1] [--port 9124]

POST or GET /login with the field name=NAME answers "welcome, NAME" and sets
the cookie session=NAME; GET /profile answers "hello again, NAME" when the
request carries that cookie, "who are you?" otherwise. Fields are read
percent-decoded; texts are bytes (the game's GBK passes through). It listens
on 127.0.0.1 unless told otherwise and prints one line per request. With
--port 0 the system picks a free port; the first line printed names it.
"""
import argparse
import http.server
import sys
from urllib.parse import parse_qs, urlsplit


class FormHandler(http.server.BaseHTTPRequestHandler):
    def answer(self, body, cookie=None):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=GBK")
        self.send_header("Content-Length", str(len(body)))
        if cookie is not None:
            self.send_header("Set-Cookie", "session=%s; Path=/" % cookie)
        self.end_headers()
        self.wfile.write(body)

    def fields(self, text):
        return parse_qs(text, encoding="latin-1", keep_blank_values=True)

    def serve(self, query):
        path = urlsplit(self.path).path
        if path == "/login":
            name = self.fields(query).get("name", ["nobody"])[0]
            self.answer(("welcome, %s" % name).encode("latin-1"), cookie=name)
        elif path == "/profile":
            cookie = self.headers.get("Cookie", "")
            name = cookie.split("session=", 1)[1].split(";", 1)[0] if "session=" in cookie else None
            self.answer(("hello again, %s" % name).encode("latin-1") if name else b"who are you?")
        else:
            self.send_error(404)

    def do_GET(self):
        self.serve(urlsplit(self.path).query)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        self.serve(self.rfile.read(length).decode("latin-1"))

    def log_message(self, fmt, *args):
        print("%s %s" % (self.command, self.path), flush=True)


def main():
    parser = argparse.ArgumentParser(description="HTTP form server for the examples")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=9124)
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer((args.host, args.port), FormHandler)
    print("form server listening on %s:%d" % server.server_address[:2], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
