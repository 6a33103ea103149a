# SPDX-License-Identifier: GPL-3.0-or-later
"""The crowds of the soak benchmark's web phases: slow readers of the busy day's CSV,
thousands of idle connections, phones following their tickets on /ticket.json with
their connection kept or a new one each time, and many phones behind one address; and
a board that opens its stream now and then and notes how long that took."""
import asyncio, time

from webattack import connect, source


class Phones:
    """The polls of the phones: how many, how many answered 200, and their times."""

    def __init__(self):
        self.polls = self.answered = 0
        self.times = []


async def phone(port, index, until, figures, keep_alive, address=None):
    """Asks /ticket.json of its ticket 1.5 s after each answer, as the phone page does."""
    ask = (f"GET /ticket.json?n={1 + index % 999} HTTP/1.1\r\nHost: office\r\n"
           + ("" if keep_alive else "Connection: close\r\n") + "\r\n").encode()
    await asyncio.sleep(index % 20 * 0.1)  # not all in the same moment
    reader = writer = None
    while time.monotonic() < until:
        started = time.monotonic()
        figures.polls += 1
        try:
            if writer is None:
                reader, writer = await asyncio.wait_for(
                    connect(port, address or source(1000 + index // 4)), 10)
            writer.write(ask)
            head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), 10)
            length = int(head.split(b"Content-Length: ")[1].split(b"\r\n")[0])
            await asyncio.wait_for(reader.readexactly(length), 10)
            figures.answered += head.startswith(b"HTTP/1.1 200 ")
            figures.times.append(time.monotonic() - started)
            if not keep_alive or b"Connection: close" in head:
                writer.close()
                writer = None
        except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError, IndexError,
                ValueError):
            if writer is not None:
                writer.transport.abort()
            writer = None
        await asyncio.sleep(1.5)
    if writer is not None:
        writer.close()


async def slow_reader(port, day, index, until, taken):
    """Asks for the busy day's CSV and takes 1 KiB every 10 s; notes what it got."""
    await asyncio.sleep(index * 0.02)
    try:
        reader, writer = await connect(port, source(1500 + index // 8))
        writer.transport.get_extra_info("socket").setsockopt(
            __import__("socket").SOL_SOCKET, __import__("socket").SO_RCVBUF, 4096)
        writer.write(f"GET /stats.csv?date={day} HTTP/1.1\r\nHost: office\r\n\r\n".encode())
        got = 0
        while time.monotonic() < until:
            piece = await reader.read(1024)
            if not piece:
                taken.append(("closed", got))
                return
            got += len(piece)
            await asyncio.sleep(10)
        taken.append(("open", got))
        writer.transport.abort()
    except (OSError, asyncio.TimeoutError):
        taken.append(("refused", 0))


async def idle(port, count, until, held):
    """Opens `count` connections that never ask anything, and holds them."""
    writers = []
    for index in range(count):
        try:
            writers.append((await connect(port, source(2000 + index // 8)))[1])
        except OSError:
            pass
        if index % 100 == 99:
            await asyncio.sleep(0.05)
    held.append(len(writers))
    while time.monotonic() < until:
        await asyncio.sleep(0.5)
    for writer in writers:
        writer.transport.abort()


async def board_opening(port, until, times):
    """Opens the board's stream every 2 s and notes how long until its first event."""
    while time.monotonic() < until:
        started = time.monotonic()
        try:
            reader, writer = await asyncio.wait_for(connect(port, "127.0.0.2"), 15)
            writer.write(b"GET /events HTTP/1.1\r\nHost: board\r\n\r\n")
            head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), 15)
            if b" 200 " in head.split(b"\r\n")[0]:
                await asyncio.wait_for(reader.readuntil(b"\n\n"), 15)
                times.append(time.monotonic() - started)
            else:
                times.append(float("inf"))
            writer.transport.abort()
        except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError):
            times.append(float("inf"))
        await asyncio.sleep(max(0.0, 2.0 - (time.monotonic() - started)))
