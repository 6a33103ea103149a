# SPDX-License-Identifier: GPL-3.0-or-later
"""The web side of the soak benchmark: a board that must keep up and managers reading
the statistics of a 20,000-ticket day, then every attack a hostile browser can make,
each in a bounded loop, beside the good clerk terminals."""
import asyncio, json, os, re, socket, time

STREAMS, MANAGERS, IDLE = 64, 4, 1056
BIG = 100 << 20          # the never-ending header line and URL
BODY = 500 << 20         # the announced body
PIECE = 64 << 10


async def connect(port, source="127.0.0.1"):
    """A connection from the given loopback address (each address has its own limits)."""
    sock = socket.socket()
    sock.setblocking(False)
    sock.bind((source, 0))
    await asyncio.get_running_loop().sock_connect(sock, ("127.0.0.1", port))
    return await asyncio.open_connection(sock=sock)


def source(index):
    return f"127.0.{10 + index // 250}.{1 + index % 250}"


class Board:
    """Board streams that note when each call first appears at the top of the board."""

    def __init__(self):
        self.seen = {}     # (ticket, counter) -> monotonic time
        self.refused = 0

    async def stream(self, port, index, until):
        while time.monotonic() < until:
            try:
                reader, writer = await connect(port, source(index // 4))
                writer.write(b"GET /events HTTP/1.1\r\nHost: board\r\n\r\n")
                head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), 10)
                if b" 200 " not in head.split(b"\r\n")[0]:
                    self.refused += 1
                    writer.close()
                    await asyncio.sleep(1)
                    continue
                while time.monotonic() < until:
                    line = await asyncio.wait_for(reader.readline(), 30)
                    if not line:
                        break
                    if line.startswith(b"data: "):
                        # A board is an object; the heartbeat's data is its interval.
                        board = json.loads(line[6:])
                        calls = board.get("calls", []) if isinstance(board, dict) else []
                        if calls:
                            key = (calls[0]["ticket"], calls[0]["counter"])
                            self.seen.setdefault(key, time.monotonic())
                writer.close()
            except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError, ValueError):
                await asyncio.sleep(0.5)


async def display_calls(log_path, until, calls):
    """The display calls the simulated units get, with the moment they are read."""
    pattern = re.compile(r"display call +(\d+) -> counter (\d+)")
    with open(log_path) as log:
        log.seek(0, os.SEEK_END)
        while time.monotonic() < until:
            line = log.readline()
            if not line:
                await asyncio.sleep(0.01)
                continue
            match = pattern.search(line)
            if match:
                calls.append(((int(match[1]), int(match[2])), time.monotonic()))


def board_delays(calls, board):
    """Seconds from each display call to the board, and the calls the board never showed."""
    delays, missed = [], 0
    for key, at in calls:
        shown = board.seen.get(key)
        if shown is None or shown < at - 60:
            missed += 1
        else:
            delays.append(max(0.0, shown - at))
    return delays, missed


NEXT_CALLED = [500]


async def caller(port, until):
    """A clerk at counter 8 calling given numbers, one every 3 s, each not yet called
    that day (the board shows a number called again as a repeat): calls for the board."""
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    while time.monotonic() < until:
        writer.write(b"NC7%d" % NEXT_CALLED[0])
        NEXT_CALLED[0] = NEXT_CALLED[0] % 998 + 1
        await asyncio.sleep(3)
    writer.close()


async def manager(port, day, until, figures):
    """Loads the statistics of the busy day, again and again, to the last byte."""
    while time.monotonic() < until:
        started = time.monotonic()
        try:
            reader, writer = await connect(port)
            writer.write(f"GET /stats?date={day} HTTP/1.1\r\nHost: office\r\n"
                         "Connection: close\r\n\r\n".encode())
            page = await asyncio.wait_for(reader.read(), 60)
            writer.close()
            figures.append((time.monotonic() - started, page[9:12]))
        except (OSError, asyncio.TimeoutError):
            await asyncio.sleep(0.5)


async def send_until_closed(writer, start, total):
    writer.write(start)
    sent = 0
    while sent < total:
        writer.write(b"x" * PIECE)
        sent += PIECE
        await writer.drain()


async def attack(name, port, day, until, counts, index):
    """One attack of the list, again and again, each on fresh connections."""
    while time.monotonic() < until:
        writers = []
        try:
            reader, writer = await connect(port, source(200 + index))
            writers.append(writer)
            if name == "64 streams on one socket":
                writer.write(b"GET /events HTTP/1.1\r\nHost: b\r\n\r\n" * 64)
                await asyncio.sleep(5)
            elif name == "100 MB header line":
                await send_until_closed(writer, b"GET / HTTP/1.1\r\nX-Long: ", BIG)
            elif name == "100 MB URL":
                await send_until_closed(writer, b"GET /", BIG)
            elif name == "500 MB body":
                await send_until_closed(
                    writer, b"GET / HTTP/1.1\r\nHost: b\r\nContent-Length: %d\r\n\r\n" % BODY, BODY)
            elif name == "20 pipelined CSV, never read":
                writer.write(f"GET /stats.csv?date={day} HTTP/1.1\r\nHost: b\r\n\r\n".encode() * 20)
                await writer.drain()
                await reader.read(0)
                while not reader.at_eof() and time.monotonic() < until:
                    await asyncio.sleep(1)  # never reads: waits for the server to give up
            elif name == "1,056 idle connections":
                for more in range(1, IDLE):
                    try:
                        writers.append((await connect(port, source(300 + more // 16)))[1])
                    except OSError:
                        counts["idle refused"] = counts.get("idle refused", 0) + 1
                await asyncio.sleep(12)
            counts[name] = counts.get(name, 0) + 1
        except (OSError, asyncio.TimeoutError):
            counts[name] = counts.get(name, 0) + 1
            await asyncio.sleep(0.2)
        finally:
            for writer in writers:
                writer.transport.abort()
        await asyncio.sleep(0.2)


ATTACKS = ["64 streams on one socket", "100 MB header line", "100 MB URL", "500 MB body",
           "20 pipelined CSV, never read", "1,056 idle connections"]
