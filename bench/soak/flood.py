#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Connection flood benchmark: the real server program with the simulated units, 8
well-behaved clerk terminals polling "RS" once a second, and 100 clients that connect
and reset until the given number of connections (default 50,000) is reached. Prints the
connections, the good terminals' answers and the server's memory and open files before
and after; the server may grow by at most 4 MB.

Usage: flood.py <Vorenta> <unit-simulator> [connections]"""
import asyncio, logging, os, socket, struct, sys, time

from soak import GOOD, Figures, System, good_terminal, memory_kb, open_fds, percentile

FLOODERS = 100
ALLOWED_GROWTH_KB = 4 * 1024


async def flooder(port, quota, made):
    """Connects and resets at once, again and again, while connections are wanted."""
    while made["begun"] < quota:
        made["begun"] += 1
        try:
            _, writer = await asyncio.open_connection("127.0.0.1", port)
            made["connections"] += 1
            sock = writer.transport.get_extra_info("socket")
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            writer.transport.abort()
        except OSError:
            made["begun"] -= 1
            made["failed"] += 1
            await asyncio.sleep(0.01)


async def flood(port, quota):
    figures = Figures()
    made = {"begun": 0, "connections": 0, "failed": 0}
    endless = time.monotonic() + 24 * 3600
    terminals = [asyncio.create_task(good_terminal(port, counter, endless, figures))
                 for counter in range(GOOD)]
    await asyncio.sleep(2)
    started = time.monotonic()
    await asyncio.gather(*(flooder(port, quota, made) for _ in range(FLOODERS)))
    seconds = time.monotonic() - started
    # The terminals go on a few seconds more: they must still be answered after it.
    await asyncio.sleep(5)
    for terminal in terminals:
        terminal.cancel()
    await asyncio.gather(*terminals, return_exceptions=True)
    return figures, made, seconds


def main():
    logging.getLogger("asyncio").setLevel(logging.CRITICAL)
    vorenta, simulator = (os.path.abspath(path) for path in sys.argv[1:3])
    quota = int(sys.argv[3]) if len(sys.argv) > 3 else 50000
    system = System(vorenta, simulator)
    try:
        pid = system.server.pid
        rss_before, fds_before = memory_kb(pid), open_fds(pid)
        figures, made, seconds = asyncio.run(flood(system.port, quota))
        # The server handles the last disconnects in its own time.
        time.sleep(1)
        rss_after, fds_after = memory_kb(pid), open_fds(pid)
        alive = system.server.poll() is None
    finally:
        system.stop()

    growth = rss_after - rss_before
    correct = 100 * figures.correct / max(1, figures.polls)
    print(f"flood: {made['connections']} connections in {seconds:.1f} s "
          f"({made['connections'] / max(seconds, 1e-9):.0f} a second, {FLOODERS} clients), "
          f"{made['failed']} refused")
    print(f"good terminals: {figures.polls} polls, {correct:.2f} % correct, "
          f"p99 {percentile(figures.latencies, 0.99) * 1000:.2f} ms")
    print(f"server memory {rss_before / 1024:.1f} MB before, {rss_after / 1024:.1f} MB after: "
          f"{growth / 1024:+.1f} MB; open files {fds_before} before, {fds_after} after; "
          f"{'running' if alive else 'ENDED'}")
    passed = alive and correct == 100 and figures.polls > 0 and growth <= ALLOWED_GROWTH_KB
    print("within 4 MB with every poll answered" if passed else "FAILED")
    sys.exit(0 if passed else 1)


if __name__ == "__main__":
    main()
