#!/usr/bin/env python3
"""A TCP echo server for the examples: every byte a client sends comes back.

    tools/echo_server.py [--host 127.0.0.1] [--port 9123]

It listens on 127.0.0.1 unless told otherwise, serves any number of clients
at once, and prints one line per connection. With --port 0 the system picks
a free port; the first line printed names it. Stop it with Ctrl-C.
"""
import argparse
import asyncio
import sys


async def echo(reader, writer):
    peer = writer.get_extra_info("peername")
    print("connected: %s:%d" % peer[:2], flush=True)
    total = 0
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            total += len(data)
            writer.write(data)
            await writer.drain()
    except ConnectionError:
        pass
    finally:
        writer.close()
    print("closed: %s:%d after %d bytes" % (peer[0], peer[1], total), flush=True)


async def serve(host, port):
    server = await asyncio.start_server(echo, host, port)
    bound = server.sockets[0].getsockname()
    print("echo server listening on %s:%d" % bound[:2], flush=True)
    async with server:
        await server.serve_forever()


def main():
    parser = argparse.ArgumentParser(description="TCP echo server for the examples")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=9123)
    args = parser.parse_args()
    try:
        asyncio.run(serve(args.host, args.port))
    except KeyboardInterrupt:
        pass
    except OSError as e:
        sys.exit("echo server: %s" % e)


if __name__ == "__main__":
    main()
