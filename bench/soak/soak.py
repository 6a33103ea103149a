#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Soak benchmark: the real server program with the simulated units on a
pseudo-terminal, 8 well-behaved clerk terminals and 200 hostile clients; then its web
pages, first quiet, then with four managers reading the statistics of a 20,000-ticket
day and 64 board streams, then under every web attack; then the same polls against a
minimal C epoll server (the floor) for comparison.

Usage: soak.py <Vorenta> <unit-simulator> <floorserver> <history_day> [minutes]
               [floor seconds] [seconds of each web phase]"""
import asyncio, datetime, logging, multiprocessing, os, random, socket, statistics, struct
import subprocess, sys
import resource, tempfile, time

import crowds
import webattack

GOOD, HOSTILE = 8, 200


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def memory_kb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def open_fds(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def well_formed_status(reply):
    return (len(reply) == 9 and reply[:2] == b"ST"
            and all(c in b"0123456789 -" for c in reply[3:]))


class Figures:
    def __init__(self):
        self.polls = self.correct = 0
        self.latencies = []


async def good_terminal(port, counter, until, figures):
    """Polls "RS" once a second and takes the next customer every 10 s."""
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    writer.transport.get_extra_info("socket").setsockopt(
        socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    tick = 0
    while time.monotonic() < until:
        started = time.monotonic()
        writer.write(b"RS" + str(counter).encode())
        reply = b""
        try:
            while len(reply) < 9:
                chunk = await asyncio.wait_for(reader.read(9 - len(reply)), 5)
                if not chunk:
                    break
                reply += chunk
        except asyncio.TimeoutError:
            pass
        figures.polls += 1
        figures.latencies.append(time.monotonic() - started)
        figures.correct += well_formed_status(reply)
        tick += 1
        if tick % 10 == 0:
            await asyncio.sleep(0.3)
            writer.write(b"NN" + str(counter).encode())
        await asyncio.sleep(max(0.0, 1.0 - (time.monotonic() - started)))
    writer.close()


async def hostile_client(port, until, rng):
    """One misbehaviour after another, each on a new connection."""
    while time.monotonic() < until:
        kind = rng.randrange(8)
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port)
            sock = writer.transport.get_extra_info("socket")
            if kind == 0:  # random bytes in random splits
                for _ in range(rng.randrange(1, 50)):
                    writer.write(os.urandom(rng.randrange(1, 64)))
                    await asyncio.sleep(rng.random() * 0.05)
            elif kind == 1:  # a megabyte without a pause
                writer.write(os.urandom(1 << 20))
                await writer.drain()
            elif kind == 2:  # thousands of requests, never reading a reply
                for _ in range(20):
                    writer.write(b"RS0" * 100)
                    await asyncio.sleep(0.01)
            elif kind == 3:
                writer.write(b"NC0" + b"9" * 100)
            elif kind == 4:
                writer.write(b"RT\xff")
            elif kind == 5:
                writer.write(b"NN\x00")
            elif kind == 6:  # chunks of 1 to 2 bytes
                for _ in range(100):
                    writer.write(os.urandom(rng.randrange(1, 3)))
                    await asyncio.sleep(0.005)
            # kind 7, and every other: vanish with a reset
            await asyncio.sleep(rng.random() * 0.5)
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            writer.transport.abort()
        except OSError:
            await asyncio.sleep(0.1)
        await asyncio.sleep(rng.random() * 0.5)


async def load(port, seconds, hostile):
    until = time.monotonic() + seconds
    figures = Figures()
    rng = random.Random(1)
    tasks = [good_terminal(port, counter % 8, until, figures) for counter in range(GOOD)]
    if hostile:
        tasks += [hostile_client(port, until, random.Random(rng.random())) for _ in range(HOSTILE)]
    await asyncio.gather(*tasks)
    return figures


def wait_for_port(port, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), 1).close()
            return True
        except OSError:
            time.sleep(0.2)
    return False


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))] if ordered else 0


def measure(pid, port, seconds, hostile):
    cpu, rss, fds = cpu_seconds(pid), memory_kb(pid), open_fds(pid)
    figures = asyncio.run(load(port, seconds, hostile))
    return figures, cpu_seconds(pid) - cpu, (rss, memory_kb(pid)), (fds, open_fds(pid))


class System:
    """The real server program, started with --start in a fresh working folder, with the
    simulated units on a pseudo-terminal; ready once the server's port answers."""

    def __init__(self, vorenta, simulator, history_day=None, busy_day=None, customers=30):
        self.work = tempfile.mkdtemp(prefix="soak-")
        self.port = free_port()
        self.web_port = free_port()
        if history_day:
            subprocess.run([history_day, self.work, busy_day, "20000"], check=True,
                           stdout=subprocess.DEVNULL)
        self.units = self.server = None
        open(os.path.join(self.work, "configdata.dat"), "wb").write(
            struct.pack("<iHBBBB", 0, self.port, 100, 200, 200, 1))
        open(os.path.join(self.work, "irodak.txt"), "wb").write(
            b"".join(b"Counter %d\r\n" % i for i in range(1, 9)))
        open(os.path.join(self.work, "buttontext.txt"), "wb").write(
            b"".join(b"Text %d\r\n" % i for i in range(1, 20)))
        trace = open(os.path.join(self.work, "units.log"), "w")
        self.units = subprocess.Popen(
            [simulator, "--console", "--no-sound", "--workdir", self.work, "--com", "1",
             "--customers", str(customers), "--buttons", "1-8"], stdout=trace, stderr=subprocess.STDOUT)
        try:
            deadline = time.monotonic() + 20
            while "comports.txt" not in self.units_log():
                if time.monotonic() > deadline:
                    sys.exit("the unit simulator did not start")
                time.sleep(0.2)
            env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
            self.server = subprocess.Popen([vorenta, "--start", "--web", str(self.web_port)],
                                           cwd=self.work, env=env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if not wait_for_port(self.port, 30):
                sys.exit("the server did not open its port")
            time.sleep(2)
        except BaseException:
            self.stop()
            raise

    def units_log(self):
        return open(os.path.join(self.work, "units.log")).read()

    def printed(self):
        return self.units_log().count("printed ticket")

    def stop(self):
        for process in (self.server, self.units):
            if process:
                process.terminate()
                process.wait(10)


def crowd_seen():
    return {"phones": crowds.Phones(), "slow": [], "idle": [], "opening": []}


def start_load(port, day, until, managers, streams, attacks, crowd):
    """The phase's load (all board streams but the measuring one, the managers, the
    attacks, the crowd) in a process of its own, so that its work never delays the
    measuring of the terminals and the board: returns the process and the end of a pipe
    that brings what the load saw."""
    context = multiprocessing.get_context("fork")
    receiving, sending = context.Pipe(duplex=False)

    def run():
        pages, counts, seen, board = [], {}, crowd_seen(), webattack.Board()
        tasks = [board.stream(port, index, until) for index in range(1, streams)]
        tasks += [webattack.manager(port, day, until, pages) for _ in range(managers)]
        tasks += [webattack.attack(name, port, day, until, counts, index)
                  for index, name in enumerate(webattack.ATTACKS if attacks else [])]
        if crowd:
            tasks += crowd(port, day, until, seen)

        async def everything():
            await asyncio.gather(*tasks)
        asyncio.run(everything())
        sending.send((pages, counts, seen, board.refused))

    process = context.Process(target=run)
    process.start()
    # Only the load holds the sending end now: if it dies, the wait for its results ends.
    sending.close()
    return process, receiving


async def measure_web(system, until, crowd, seen):
    """The good terminals, the measuring board stream, the board's openings beside a
    crowd, the calls the units got and the server's memory, until the phase ends."""
    figures, calls, board = Figures(), [], webattack.Board()
    tasks = [good_terminal(system.port, counter % 8, until, figures) for counter in range(GOOD)]
    tasks.append(board.stream(system.web_port, 0, until))
    if crowd:
        tasks.append(crowds.board_opening(system.web_port, until, seen["opening"]))
    tasks.append(webattack.caller(system.port, until))
    tasks.append(webattack.display_calls(os.path.join(system.work, "units.log"), until, calls))
    peak = [0]

    async def watch_memory():
        while time.monotonic() < until:
            peak[0] = max(peak[0], memory_kb(system.server.pid))
            # The connections the server still holds as the phase ends.
            seen["files"] = open_fds(system.server.pid)
            await asyncio.sleep(0.5)
    tasks.append(watch_memory())
    await asyncio.gather(*tasks)
    await asyncio.sleep(1)  # the last boards
    delays, missed = webattack.board_delays(calls, board)
    return figures, delays, missed, board.refused, peak[0]


def web_phase(system, seconds, day, managers, streams, attacks, crowd=None):
    """The good terminals with the given web load and crowd; the board's delay behind
    the units, and what the crowd saw."""
    until = time.monotonic() + seconds
    load, results = start_load(system.web_port, day, until, managers, streams, attacks, crowd)
    seen = crowd_seen()
    figures, delays, missed, refused, peak = asyncio.run(measure_web(system, until, crowd, seen))
    try:
        pages, counts, crowd_saw, load_refused = results.recv()
    except EOFError:
        sys.exit(f"the load of the phase ended without its results (exit code {load.exitcode})")
    load.join()
    for key in ("phones", "slow", "idle"):
        seen[key] = crowd_saw[key]
    return figures, pages, counts, delays, missed, refused + load_refused, peak, seen


SLOW_READERS, IDLE, PHONES, PHONES_BEHIND_ONE = 256, 2000, 500, 200


def phones(count, keep_alive, address=None):
    return lambda port, day, until, seen: [
        crowds.phone(port, index, until, seen["phones"], keep_alive, address)
        for index in range(count)]


def web_phases(system, seconds, day):
    """Quiet, then managers and streams, then every attack, then the crowds; fails on
    memory growth."""
    pid = system.server.pid
    results = []
    floor_kb = None
    for name, managers, streams, attacks, crowd in (
            ("quiet (1 board stream)", 0, 1, False, None),
            (f"{webattack.MANAGERS} managers on a 20,000-ticket day, "
             f"{webattack.STREAMS} board streams", webattack.MANAGERS, webattack.STREAMS, False,
             None),
            ("every web attack, managers and streams", webattack.MANAGERS,
             webattack.STREAMS, True, None),
            (f"{SLOW_READERS} slow readers of the day's CSV (1 KiB every 10 s)", 0, 1, False,
             lambda port, day, until, seen: [
                 crowds.slow_reader(port, day, index, until, seen["slow"])
                 for index in range(SLOW_READERS)]),
            (f"{IDLE} idle connections", 0, 1, False,
             lambda port, day, until, seen: [crowds.idle(port, IDLE, until, seen["idle"])]),
            (f"{PHONES} phones, connection kept", 0, 1, False, phones(PHONES, True)),
            (f"{PHONES} phones, a new connection each poll", 0, 1, False, phones(PHONES, False)),
            (f"{PHONES_BEHIND_ONE} phones behind one address", 0, 1, False,
             phones(PHONES_BEHIND_ONE, True, "127.0.0.3"))):
        if floor_kb is None:
            time.sleep(2)
            floor_kb = memory_kb(pid)
        outcome = web_phase(system, seconds, day, managers, streams, attacks, crowd)
        time.sleep(3)  # the attackers' connections close
        results.append((name, *outcome, memory_kb(pid)))
    return floor_kb, results


def print_crowd(seen):
    phones = seen["phones"]
    if phones.polls:
        print(f"  phones: {phones.polls} polls, {100 * phones.answered / phones.polls:.2f} % "
              f"answered 200, p99 {percentile(phones.times, 0.99) * 1000:.0f} ms")
    if seen["slow"]:
        ends = {}
        for end, _ in seen["slow"]:
            ends[end] = ends.get(end, 0) + 1
        print(f"  slow readers: {ends} as they saw it (what the system buffered still "
              f"comes after a close), at most "
              f"{max(got for _, got in seen['slow']) / 1024:.0f} KiB taken; the server's "
              f"open files at the end {seen['files']}")
    if seen["idle"]:
        print(f"  idle connections opened: {seen['idle'][0]}")
    if seen["opening"]:
        opened = [t for t in seen["opening"] if t != float("inf")]
        print(f"  board stream opened {len(opened)} of {len(seen['opening'])} times"
              + (f", median {statistics.median(opened) * 1000:.0f} ms, longest "
                 f"{max(opened) * 1000:.0f} ms" if opened else ""))


def print_web(floor_kb, results):
    quiet_p99 = percentile(results[0][1].latencies, 0.99)
    failed = False
    for name, figures, pages, counts, delays, missed, refused, peak, seen, after in results:
        p99 = percentile(figures.latencies, 0.99)
        print(f"web: {name}")
        print(f"  terminals: {figures.polls} polls, "
              f"{100 * figures.correct / max(1, figures.polls):.2f} % correct, "
              f"median {statistics.median(figures.latencies) * 1000:.2f} ms, "
              f"p99 {p99 * 1000:.2f} ms = {p99 / max(quiet_p99, 1e-9):.2f} x quiet")
        if delays:
            print(f"  board behind the display call: {len(delays)} calls, median "
                  f"{statistics.median(delays) * 1000:.0f} ms, longest {max(delays) * 1000:.0f} ms"
                  f", missed {missed}; streams refused {refused}")
        else:
            print(f"  board: no display call in this phase (missed {missed})")
        if pages:
            times = [t for t, _ in pages]
            print(f"  statistics pages: {len(pages)}, statuses "
                  f"{sorted(set(code.decode(errors='replace') for _, code in pages))}, "
                  f"median {statistics.median(times):.2f} s, longest {max(times):.2f} s")
        if counts:
            print("  attacks made: " + ", ".join(f"{k} {v}" for k, v in counts.items()))
        print_crowd(seen)
        growth = (after - floor_kb) / 1024
        print(f"  memory: floor {floor_kb / 1024:.1f} MB, peak {peak / 1024:.1f} MB "
              f"({(peak - floor_kb) / 1024:+.1f} MB), after {after / 1024:.1f} MB "
              f"(growth {growth:+.1f} MB)")
        failed |= growth > 16
    return failed


def main():
    # Writes to a connection the server has dropped are expected from hostile clients.
    logging.getLogger("asyncio").setLevel(logging.CRITICAL)
    # Thousands of connections of the crowds.
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    vorenta, simulator, floor, history_day = (os.path.abspath(p) for p in sys.argv[1:5])
    minutes = float(sys.argv[5]) if len(sys.argv) > 5 else 10
    floor_seconds = float(sys.argv[6]) if len(sys.argv) > 6 else 60
    web_seconds = float(sys.argv[7]) if len(sys.argv) > 7 else 120
    busy_day = (datetime.date.today() - datetime.timedelta(days=1)).isoformat()
    system = System(vorenta, simulator)
    try:
        printed_before = system.printed()
        figures, cpu, rss, fds = measure(system.server.pid, system.port, minutes * 60, True)
        printed = system.printed()
    finally:
        system.stop()
    # The web pages in an office of four customers a minute, so that the printer leaves
    # room for display calls whose way to the board can be timed.
    system = System(vorenta, simulator, history_day, busy_day, customers=4)
    try:
        web_floor, web_results = web_phases(system, web_seconds, busy_day)
    finally:
        system.stop()

    floor_port = free_port()
    floor_server = subprocess.Popen([floor, str(floor_port)])
    try:
        wait_for_port(floor_port, 10)
        floor_figures, floor_cpu, _, _ = measure(floor_server.pid, floor_port, floor_seconds, True)
    finally:
        floor_server.kill()
        floor_server.wait()

    def summary(name, f, cpu_used):
        p50 = statistics.median(f.latencies) * 1000 if f.latencies else 0
        p99 = percentile(f.latencies, 0.99) * 1000
        per = cpu_used / max(1, f.polls) * 1e6
        print(f"{name}: {f.polls} polls, {100 * f.correct / max(1, f.polls):.2f} % correct, "
              f"latency median {p50:.2f} ms, p99 {p99:.2f} ms, "
              f"CPU {cpu_used:.2f} s = {per:.0f} us per poll")
        return per, p99

    print(f"soak: {minutes:g} min, {GOOD} good terminals, {HOSTILE} hostile clients")
    server_per, server_p99 = summary("server", figures, cpu)
    print(f"server memory {rss[0] / 1024:.1f} MB at start, {rss[1] / 1024:.1f} MB at end; "
          f"open files {fds[0]} at start, {fds[1]} at end; "
          f"tickets printed {printed - printed_before}")
    floor_per, floor_p99 = summary(f"floor ({floor_seconds:g} s)", floor_figures, floor_cpu)
    print(f"ratios server/floor: CPU per poll {server_per / max(floor_per, 1e-9):.1f}, "
          f"p99 latency {server_p99 / max(floor_p99, 1e-9):.1f}")
    if print_web(web_floor, web_results):
        sys.exit("the server grew by more than 16 MB under the web attacks")


if __name__ == "__main__":
    main()
