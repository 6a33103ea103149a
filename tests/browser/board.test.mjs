// The waiting-room board in a real browser: starts the simulated units and the real
// server (offscreen) in a prepared working folder, opens the board in headless Chromium,
// lets a clerk take the next customer over the terminal protocol, and checks that the
// page's DOM shows the call within 2 s of its display call going to the units, and that
// the page reconnects by itself after a restart of the server. Takes screenshots of the
// board and of the statistics page of the same run.
//
// node board.test.mjs <node_modules folder> <Vorenta> <unit-simulator> <working folder>
//                     <screenshot folder>
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

const [modules, vorenta, unitsim, workdir, shots] = process.argv.slice(2);
const { chromium } = createRequire(path.join(modules, 'resolve.js'))('playwright-core');

const limitMs = 2000;
const children = [];
let browser;

function fail(message) {
  throw new Error(message);
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Starts a program; every line it prints goes to `onLine` with the time it was read.
function start(name, program, args, onLine) {
  const child = spawn(program, args, {
    cwd: workdir,
    env: { ...process.env, QT_QPA_PLATFORM: 'offscreen' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  children.push(child);
  const log = fs.createWriteStream(path.join(workdir, `${name}.log`), { flags: 'a' });
  let rest = '';
  const read = (chunk) => {
    const now = Date.now();
    log.write(chunk);
    const lines = (rest + chunk.toString()).split('\n');
    rest = lines.pop();
    for (const line of lines) onLine(line, now);
  };
  child.stdout.on('data', read);
  child.stderr.on('data', read);
  child.on('exit', (code) => {
    if (!stopping && !child.stopped) console.error(`${name} ended early (${code}); see ${workdir}/${name}.log`);
  });
  return child;
}

// Resolves with the time of the first line that matches, or fails after `ms`.
function lineWatcher() {
  const seen = [];
  const waiting = [];
  return {
    onLine(line, at) {
      seen.push({ line, at });
      for (const w of waiting.slice()) {
        if (w.pattern.test(line)) {
          waiting.splice(waiting.indexOf(w), 1);
          w.resolve(at);
        }
      }
    },
    wait(pattern, ms, what) {
      const found = seen.find((s) => pattern.test(s.line));
      if (found) return Promise.resolve(found.at);
      return new Promise((resolve, reject) => {
        const w = { pattern, resolve };
        waiting.push(w);
        setTimeout(() => {
          if (waiting.includes(w)) reject(new Error(`no ${what} within ${ms / 1000} s`));
        }, ms);
      });
    },
  };
}

async function waitForPort(port, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => {
        socket.destroy();
        resolve(true);
      });
      socket.on('error', () => resolve(false));
    });
    if (open) return;
    await new Promise((r) => setTimeout(r, 200));
  }
  fail(`nothing listens on port ${port}`);
}

// "Next customer" of a counter index, as a clerk terminal sends it.
function nextCustomer(port, counterIndex) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => {
      socket.end(`NN${counterIndex}`, () => resolve(Date.now()));
    });
    socket.on('error', reject);
  });
}

// The board's newest call, as the page shows it.
function newestCallIs(page, ticket, counter) {
  return page.waitForFunction(
    ([t, c]) => {
      const li = document.querySelector('#calls li.newest');
      return li && li.dataset.ticket === String(t) && li.dataset.counter === String(c);
    },
    [ticket, counter],
    { polling: 20, timeout: 60000 },
  );
}

let stopping = false;
async function main() {
  const webPort = await freePort();
  const terminalPort = await freePort();
  // The terminals' TCP port lives in bytes 4 and 5 of configdata.dat.
  const config = fs.readFileSync(path.join(workdir, 'configdata.dat'));
  config.writeUInt16LE(terminalPort, 4);
  fs.writeFileSync(path.join(workdir, 'configdata.dat'), config);

  const units = lineWatcher();
  start('units', unitsim, ['--console', '--no-sound', '--workdir', workdir, '--com', '1',
    '--voice-dir', path.join(workdir, 'voice'), '--press', '1,2'], units.onLine);
  await units.wait(/^comports\.txt in /, 20000, 'port from the units');
  const serverArgs = ['--start', '--web', String(webPort)];
  let server = start('server', vorenta, serverArgs, () => {});
  await waitForPort(webPort, 30000);

  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  const outside = [];
  page.on('request', (r) => {
    if (!r.url().startsWith(`http://127.0.0.1:${webPort}/`)) outside.push(r.url());
  });
  await page.goto(`http://127.0.0.1:${webPort}/`);
  await page.waitForFunction(() => document.getElementById('state').textContent === 'Élő',
    null, { timeout: 20000 });

  // Both customers' tickets are on paper and waiting on the board.
  await units.wait(/printed ticket\s+2 /, 60000, 'second ticket');
  await page.waitForFunction(() => {
    const count = (s) => document.querySelector(`#services li[data-service="${s}"] .count`);
    return count(1)?.textContent === '1' && count(2)?.textContent === '1';
  }, null, { timeout: 10000 });

  // Counter 1 takes ticket 1: the board must show it within 2 s of the display call.
  const sentNext = await nextCustomer(terminalPort, 0);
  const shownOnPage = newestCallIs(page, 1, 1).then(() => Date.now());
  const displayCall = await units.wait(/display call\s+1 -> counter 1\b/, 60000,
    'display call of ticket 1');
  const shown = await shownOnPage;
  const latency = shown - displayCall;
  console.log(`display call of ticket 1 ${displayCall - sentNext} ms after "next customer"; ` +
    `on the board ${latency} ms after the display call`);
  if (latency > limitMs) fail(`the board showed the call ${latency} ms after the display call`);
  const waiting1 = await page.textContent('#services li[data-service="1"] .count');
  if (waiting1 !== '0') fail(`service 1 still shows ${waiting1} waiting`);

  // Counter 2 takes ticket 2; the board then lists both, the newest on top.
  await nextCustomer(terminalPort, 1);
  await newestCallIs(page, 2, 2);
  const calls = await page.$$eval('#calls li', (lis) => lis.map((li) => li.textContent));
  console.log(`board calls: ${JSON.stringify(calls)}`);
  if (calls[0] !== '2→2. pult' || !calls.includes('1→1. pult')) fail('unexpected board');
  fs.mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, 'board.png') });
  await page.setViewportSize({ width: 390, height: 844 });
  await page.screenshot({ path: path.join(shots, 'board-phone.png') });

  // The server stops and starts again: the page notices and reconnects by itself.
  const state = (text) => page.waitForFunction(
    (t) => document.getElementById('state').textContent.startsWith(t), text,
    { timeout: 20000 });
  server.stopped = true;
  const ended = new Promise((resolve) => server.on('exit', resolve));
  server.kill('SIGTERM');
  await ended;
  await state('Kapcsolat megszakadt');
  server = start('server', vorenta, serverArgs, () => {});
  await waitForPort(webPort, 30000);
  await state('Élő');
  console.log('the board reconnected after a restart of the server');

  // The statistics of the same day show the two tickets, served.
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(`http://127.0.0.1:${webPort}/stats`);
  const total = await page.$$eval('tbody tr', (rows) => rows
    .map((r) => [...r.cells].map((c) => c.textContent))
    .find((cells) => cells[0] === 'Összesen'));
  console.log(`statistics, all services: ${JSON.stringify(total)}`);
  if (!total || total[1] !== '2' || total[2] !== '2') fail('the statistics miss the tickets');
  if ((await page.$$('svg.chart')).length !== 2) fail('the statistics lack their charts');
  await page.screenshot({ path: path.join(shots, 'stats.png'), fullPage: true });
  if (outside.length) fail(`the pages fetched from elsewhere: ${outside.join(' ')}`);
  console.log(`screenshots in ${shots}: board.png board-phone.png stats.png`);
}

let code = 0;
try {
  await main();
  console.log('PASS: board browser test');
} catch (error) {
  console.error(`FAIL: ${error.message}`);
  code = 1;
} finally {
  stopping = true;
  if (browser) await browser.close().catch(() => {});
  for (const child of children.reverse()) child.kill('SIGTERM');
  await new Promise((r) => setTimeout(r, 1000));
  for (const child of children) if (child.exitCode === null) child.kill('SIGKILL');
}
process.exit(code);
