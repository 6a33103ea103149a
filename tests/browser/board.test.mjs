// SPDX-License-Identifier: GPL-3.0-or-later
// The waiting-room board in a real browser: starts the simulated units and the real
// server (offscreen) in a prepared working folder, opens the board in headless Chromium
// and runs the cases below in order, each on what the ones before left: a phone follows
// ticket 3 from its place in the queue to its counter; a clerk takes the next customer
// over the terminal protocol and the page's DOM shows the call within 2 s of its display
// call; the board fetches each call's sound, which equals the rows of the voice codes the
// display units got, and flashes the call while it plays; the QR code on a screenshot of
// the board reads as web.ini's ticketpage; after a restart of the server without a
// ticketpage the page reconnects by itself and, reloaded, shows no QR code and still fits
// a phone; the statistics of the same run show the tickets; a full office (eight staffed
// counters, every service waiting) fits a TV at 1280x720, 1920x1080 and 1080x1920, QR code
// included; axe-core finds nothing critical or serious on the board, the phone page and the
// statistics. Screenshots are kept.
//
// node board.test.mjs <node_modules folder> <Vorenta> <unit-simulator> <history_day>
//                     <working folder> <screenshot folder>
import { execFileSync, spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

const [modules, vorenta, unitsim, historyDay, workdir, shots] = process.argv.slice(2);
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
function start(name, program, args, onLine, cwd = workdir) {
  const child = spawn(program, args, {
    cwd,
    env: { ...process.env, QT_QPA_PLATFORM: 'offscreen' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  children.push(child);
  const log = fs.createWriteStream(path.join(cwd, `${name}.log`), { flags: 'a' });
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
    if (!stopping && !child.stopped) console.error(`${name} ended early (${code}); see ${cwd}/${name}.log`);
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
    // The first line seen so far that matches, or undefined.
    line(pattern) {
      return seen.find((s) => pattern.test(s.line))?.line;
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

// A clerk terminal's request ("NN0", "NC23", ...), sent on a connection of its own.
function terminalRequest(port, request) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => {
      socket.end(request, () => resolve(Date.now()));
    });
    socket.on('error', reject);
  });
}

// "Next customer" of a counter index, as a clerk terminal sends it.
function nextCustomer(port, counterIndex) {
  return terminalRequest(port, `NN${counterIndex}`);
}

// What axe-core finds critical or serious on the page as it stands, one line each.
async function accessibilityFailures(page) {
  await page.addScriptTag({ path: path.join(modules, 'axe-core', 'axe.min.js') });
  const results = await page.evaluate(() => window.axe.run(document,
    { resultTypes: ['violations'] }));
  return results.violations.filter((v) => ['critical', 'serious'].includes(v.impact))
    .map((v) => `${v.impact} ${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

async function checkAccessibility(page, what) {
  const failures = await accessibilityFailures(page);
  console.log(`axe-core on ${what}: ${failures.length ? failures.join('; ') : 'nothing critical or serious'}`);
  if (failures.length) fail(`${what}: ${failures.join('; ')}`);
}

// A TCP relay between a browser and the server, as the TV's network: paused, it passes
// nothing either way and tells neither side (a cable pulled somewhere on the way); resumed,
// what it held goes on, as TCP would deliver it once the link is back.
async function startRelay(target) {
  const relay = { paused: false, flushes: [], sockets: new Set() };
  const server = net.createServer((client) => {
    const upstream = net.connect(target, '127.0.0.1');
    relay.sockets.add(client).add(upstream);
    const pipe = (from, to) => {
      const held = [];
      from.on('data', (data) => {
        if (relay.paused) held.push(data);
        else if (!to.destroyed) to.write(data);
      });
      relay.flushes.push(() => {
        for (const data of held.splice(0)) if (!to.destroyed) to.write(data);
      });
    };
    pipe(client, upstream);
    pipe(upstream, client);
    const end = () => {
      client.destroy();
      upstream.destroy();
    };
    for (const socket of [client, upstream]) {
      socket.on('error', end);
      socket.on('close', end);
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  relay.port = server.address().port;
  relay.pause = () => { relay.paused = true; };
  relay.resume = () => {
    relay.paused = false;
    for (const flush of relay.flushes) flush();
  };
  relay.close = () => {
    server.close();
    for (const socket of relay.sockets) socket.destroy();
  };
  return relay;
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

// The QR codes zbarimg reads in a screenshot, one text a line ('' when none).
function qrCodesIn(file) {
  try {
    return execFileSync('zbarimg', ['--raw', '-q', '--nodbus', file], { encoding: 'utf8' })
      .replace(/\n$/, '');
  } catch (error) {
    if (error.code === 'ENOENT') fail('zbarimg is missing (Debian package zbar-tools)');
    return ''; // zbarimg ends with status 4 when it finds no code
  }
}

// The terminals' TCP port lives in bytes 4 and 5 of configdata.dat.
function setTerminalPort(dir, port) {
  const config = fs.readFileSync(path.join(dir, 'configdata.dat'));
  config.writeUInt16LE(port, 4);
  fs.writeFileSync(path.join(dir, 'configdata.dat'), config);
}

function writeWebIni(ticketPage) {
  fs.writeFileSync(path.join(workdir, 'web.ini'),
    `[web]\nport=${office.webPort}\nvoicelist=${voiceListName}\n` +
    `${ticketPage ? `ticketpage=${ticketPage}\n` : ''}`);
}

// The sample list the board speaks from: every row a short WAV with bytes of its own, of
// lengths odd and even, so that a page filled up with zeros and a dropped odd last byte
// show in the announcement.
const voiceListName = 'board-voice.txt';
const pageBytes = 528;

function wavFile(data) {
  const header = Buffer.alloc(44);
  header.write('RIFF', 0, 'latin1');
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8, 'latin1');
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20); // PCM
  header.writeUInt16LE(1, 22); // mono
  header.writeUInt32LE(15625, 24);
  header.writeUInt32LE(15625 * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36, 'latin1');
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

function writeVoiceList() {
  const dir = path.join(workdir, 'board-voice');
  fs.mkdirSync(dir, { recursive: true });
  office.samples = [];
  const lines = [];
  for (let sample = 0; sample < 132; ++sample) {
    const data = Buffer.alloc(300 + sample * 7);
    for (let i = 0; i < data.length; ++i) data[i] = (sample * 31 + i * 7) & 0xff;
    const file = path.join(dir, `sample${sample}.wav`);
    fs.writeFileSync(file, wavFile(data));
    office.samples.push(data);
    lines.push(`minta ${sample}`, file);
  }
  fs.writeFileSync(path.join(workdir, voiceListName), lines.join('\r\n') + '\r\n');
}

// A sample as the units' memory holds it: its bytes in pairs (an odd last byte left out),
// then zeros up to whole pages.
function asUnitsPlayIt(data) {
  const pages = Math.ceil(data.length / pageBytes);
  const out = Buffer.alloc(pages * pageBytes);
  data.copy(out, 0, 0, data.length - (data.length % 2));
  return out;
}

// The voice codes the display units got for a call, from the simulator's trace.
function voiceCodesOfCall(ticket, counter) {
  const line = office.units.line(
    new RegExp(`display call\\s+${ticket} -> counter ${counter}, voice codes `));
  if (!line) fail(`the units got no display call of ${ticket} to counter ${counter}`);
  return line.split('voice codes ')[1].trim().split(/\s+/).map((h) => parseInt(h, 16));
}

// What the page's layout looks like: the widest thing against the window, whether the QR
// code's corner shows, and whether it overlaps the calls.
function layout(page) {
  return page.evaluate(() => {
    const box = document.getElementById('qrbox');
    const shown = !box.hidden && box.getBoundingClientRect().height > 0;
    const a = box.getBoundingClientRect();
    const b = document.getElementById('calls').getBoundingClientRect();
    const overlaps = shown && a.left < b.right && b.left < a.right && a.top < b.bottom &&
      b.top < a.bottom;
    return {
      scrollWidth: document.documentElement.scrollWidth,
      width: window.innerWidth,
      qrShown: shown,
      qrHeight: document.getElementById('qr').getBoundingClientRect().height,
      overlaps,
      address: document.getElementById('qraddress').textContent,
    };
  });
}

const office = {};

async function boardShowsEachCallWithinTwoSeconds() {
  const { page, units, terminalPort } = office;
  office.announcements = [];
  page.on('response', (r) => {
    if (new URL(r.url()).pathname === '/announcement') office.announcements.push(r);
  });
  // The three customers' tickets are on paper and waiting on the board.
  await page.waitForFunction(() => {
    const count = (s) => document.querySelector(`#services li[data-service="${s}"] .count`);
    return count(1)?.textContent === '2' && count(2)?.textContent === '1';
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
  if (waiting1 !== '1') fail(`service 1 shows ${waiting1} waiting, not ticket 3 alone`);

  // Counter 2 takes ticket 2; the board then lists both, the newest on top.
  await nextCustomer(terminalPort, 1);
  await newestCallIs(page, 2, 2);
  const calls = await page.$$eval('#calls li', (lis) => lis.map((li) => li.textContent));
  console.log(`board calls: ${JSON.stringify(calls)}`);
  if (calls[0] !== '2→2. pult' || !calls.includes('1→1. pult')) fail('unexpected board');
}

// A phone follows ticket 3, the second of service 1: the phone page shows its service and
// its place, as the customer's phone would (small screen, touch, the sound turned on).
async function phonePageShowsItsPlace() {
  await office.units.wait(/printed ticket\s+3 /, 60000, 'third ticket');
  const phone = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true,
    isMobile: true });
  const page = await phone.newPage();
  office.phone = page;
  // What the page asks of the phone: a vibration, and the tones of its chime.
  await page.addInitScript(() => {
    window.vibrations = [];
    navigator.vibrate = (pattern) => window.vibrations.push(pattern) > 0;
    window.tones = 0;
    const oscillator = AudioContext.prototype.createOscillator;
    AudioContext.prototype.createOscillator = function () {
      window.tones += 1;
      return oscillator.call(this);
    };
  });
  await page.goto(`http://127.0.0.1:${office.webPort}/ticket?n=3`);
  await page.click('#sound');
  await page.waitForFunction(() => document.body.dataset.state === 'waiting' &&
    document.getElementById('ahead').textContent === 'Ön előtt: 1', null, { timeout: 10000 });
  const seen = await page.evaluate(() => ({
    service: document.getElementById('service').textContent,
    ahead: document.getElementById('ahead').textContent,
    width: document.documentElement.scrollWidth,
  }));
  await page.screenshot({ path: path.join(shots, 'phone-waiting.png') });
  console.log(`phone page of ticket 3: ${JSON.stringify(seen)}, address ${page.url()}`);
  await checkAccessibility(page, 'the phone page');
  if (!/[?&]id=\d{8}-\d+$/.test(page.url())) fail('the address does not name the ticket found');
  if (!seen.service) fail('the phone page shows no service');
  if (seen.width > 390) fail(`the phone page is ${seen.width} px wide`);
}

// A clerk at counter 4 calls ticket 3 by its number and deletes the call at once, before
// the display units get it: they never show ticket 3, so neither do the board and the
// phone, which still waits in its queue.
async function deletedCallShowsNothing() {
  const { page, phone, terminalPort } = office;
  await terminalRequest(terminalPort, 'NC33');
  await terminalRequest(terminalPort, 'ND33');
  // Longer than a call takes to go out (about 2 s) and a few polls of the phone.
  await phone.waitForTimeout(7000);
  if (office.units.line(/display call\s+3 -> counter 4\b/))
    fail('the deleted call went out to the display units');
  const seen = await phone.evaluate(() => ({
    state: document.body.dataset.state,
    ahead: document.getElementById('ahead').textContent,
    tones: window.tones,
  }));
  const onBoard = await page.$$eval('#calls li', (lis) => lis.map((li) => li.textContent));
  console.log(`after a call of ticket 3 deleted in time: phone ${JSON.stringify(seen)}, ` +
    `board ${JSON.stringify(onBoard)}`);
  if (seen.state !== 'waiting') fail(`the phone of ticket 3 says ${seen.state}`);
  if (seen.tones !== 0) fail('the phone chimed for a call that never went out');
  if (onBoard.some((text) => text.startsWith('3\u2192'))) fail('the board shows ticket 3');
}

// Counter 1 takes ticket 3: the phone page shows first that nobody is ahead any more, then
// the counter, with one chime and one vibration.
async function phonePageShowsTheCounterWhenCalled() {
  const page = office.phone;
  await page.waitForFunction(() => document.getElementById('ahead').textContent === 'Ön előtt: 0',
    null, { timeout: 10000 });
  await nextCustomer(office.terminalPort, 0);
  await office.units.wait(/display call\s+3 -> counter 1\b/, 60000, 'display call of ticket 3');
  await page.waitForFunction(() => document.body.dataset.state === 'called', null,
    { timeout: 10000 });
  // A few polls more, so that a chime repeated at every poll would show.
  await page.waitForTimeout(6000);
  const seen = await page.evaluate(() => ({
    counter: document.getElementById('counter').textContent,
    vibrations: window.vibrations.length,
    tones: window.tones,
  }));
  await page.screenshot({ path: path.join(shots, 'phone-called.png') });
  console.log(`phone page of ticket 3 when called: ${JSON.stringify(seen)}`);
  if (seen.counter !== '1. pult') fail(`the phone page shows counter ${seen.counter}`);
  if (seen.vibrations !== 1) fail(`the phone vibrated ${seen.vibrations} times`);
  if (seen.tones !== 2) fail(`the chime played ${seen.tones} tones, not 2 once`);
}

// The clerk of counter 1 repeats ticket 3's call: the board shows it as a repeat on its
// own row ("ismét") under the newest call, which keeps its place, and speaks it again;
// the phone rings again.
async function repeatIsShownAsARepeat() {
  const { page, phone, terminalPort } = office;
  const newest = () => page.$eval('#calls li.newest', (li) => li.dataset.at);
  const topBefore = await newest();
  const spokenBefore = await page.evaluate(() => window.spokenCalls.length);
  const repeatFetched = page.waitForResponse(
    (r) => r.url().endsWith('/announcement?ticket=3&counter=1'), { timeout: 20000 });
  await terminalRequest(terminalPort, 'NR03');
  await page.waitForSelector('#calls li.repeat[data-ticket="3"][data-counter="1"]',
    { timeout: 20000 });
  await repeatFetched;
  const rows = await page.$$eval('#calls li', (lis) => lis.map((li) => ({
    text: li.textContent, className: li.className })));
  console.log(`board after a repeat of ticket 3: ${JSON.stringify(rows)}`);
  if (await newest() !== topBefore) fail('the repeat took the newest call\'s place');
  if (!rows[1]?.className.includes('repeat') || !rows[1].text.endsWith('ismét'))
    fail('the repeat is not right under the newest call, marked "ismét"');
  await page.waitForFunction((n) => window.spokenCalls.length > n, spokenBefore,
    { timeout: 20000 });
  await phone.waitForFunction(() => window.vibrations.length === 2, null, { timeout: 10000 });
  await phone.waitForTimeout(5000);
  const rang = await phone.evaluate(() => ({ vibrations: window.vibrations.length,
    tones: window.tones }));
  console.log(`phone of ticket 3 after the repeat: ${JSON.stringify(rang)}`);
  if (rang.vibrations !== 2 || rang.tones !== 4) fail('the phone did not ring once again');
  await phone.context().close();
}

// The board fetched the sound of each call, and what it played is what the display units
// play: the rows of the call's voice codes joined, byte for byte. The call flashed while
// it was spoken.
async function boardSpeaksEachCall() {
  const { page } = office;
  for (const [ticket, counter] of [[1, 1], [2, 2]]) {
    const codes = voiceCodesOfCall(ticket, counter);
    const expected = Buffer.concat(codes.slice(0, codes.indexOf(0xff))
      .map((code) => asUnitsPlayIt(office.samples[code])));
    const url = `/announcement?ticket=${ticket}&counter=${counter}`;
    const answer = office.announcements.find((r) => r.url().endsWith(url)) ??
      await page.waitForResponse((r) => r.url().endsWith(url), { timeout: 20000 });
    if (answer.status() !== 200) fail(`${url} answered ${answer.status()}`);
    const wav = await answer.body();
    const format = [wav.toString('latin1', 0, 4), wav.toString('latin1', 8, 16),
      wav.readUInt16LE(20), wav.readUInt16LE(22), wav.readUInt32LE(24), wav.readUInt16LE(34),
      wav.readUInt32LE(40)];
    const wanted = ['RIFF', 'WAVEfmt ', 1, 1, 15625, 16, expected.length];
    if (JSON.stringify(format) !== JSON.stringify(wanted))
      fail(`${url}: header ${JSON.stringify(format)}, wanted ${JSON.stringify(wanted)}`);
    if (!wav.subarray(44).equals(expected))
      fail(`${url}: the ${wav.length - 44} sound bytes differ from the joined rows`);
    console.log(`${url}: codes ${codes.map((c) => c.toString(16)).join(' ')}, ` +
      `${expected.length} bytes equal to the joined rows`);
  }
  // The calls are spoken one after the other, each flashing on the board while it plays.
  await page.waitForFunction(() => window.spokenCalls.length >= 2, null, { timeout: 20000 });
  const spoken = await page.evaluate(() => window.spokenCalls);
  console.log(`calls flashed while spoken: ${JSON.stringify(spoken)}`);
  if (JSON.stringify(spoken) !== JSON.stringify(['1/1', '2/2']))
    fail(`the board spoke ${JSON.stringify(spoken)}, wanted 1/1 then 2/2 one at a time`);
}

// The contrast of every text on the page against what is behind it, as rendered, in
// every state it has now and, on the board, with every call row flashing and spoken,
// sampled through the animations; WCAG's formula, at least 4.5:1 wanted. Returns the
// failures.
function contrastFailures(page) {
  return page.evaluate(() => {
    const rgba = (text) => {
      const v = text.match(/[\d.]+/g).map(Number);
      return v.length === 3 ? [...v, 1] : v;
    };
    const luminance = ([r, g, b]) => [r, g, b]
      .map((v) => (v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4)
      .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
    const behind = (element) => {
      for (let e = element; e; e = e.parentElement) {
        const c = rgba(getComputedStyle(e).backgroundColor);
        if (c[3] > 0) return c;
      }
      return [255, 255, 255, 1];
    };
    const texts = () => [...document.querySelectorAll('body *')].filter((e) =>
      [...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim()) &&
      e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden');
    const failures = [];
    const check = (when) => {
      for (const e of texts()) {
        const a = luminance(rgba(getComputedStyle(e).color));
        const b = luminance(behind(e));
        const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
        if (ratio < 4.5)
          failures.push(`${when}: "${e.textContent.trim().slice(0, 30)}" ${ratio.toFixed(2)}:1`);
      }
    };
    const sampled = (when) => {
      for (let t = 0; t <= 1000; t += 50) {
        for (const a of document.getAnimations()) {
          a.pause();
          a.currentTime = t;
        }
        check(`${when} at ${t} ms`);
      }
    };
    check('at rest');
    const note = document.getElementById('soundnote');
    if (!note) return failures; // not the board
    const rows = [...document.querySelectorAll('#calls li')];
    for (const state of ['speaking', 'fresh']) {
      rows.forEach((li) => li.classList.add(state));
      sampled(state);
      rows.forEach((li) => li.classList.remove(state));
    }
    const state = document.getElementById('state');
    const [hidden, className] = [note.hidden, state.className];
    note.hidden = false;
    state.className = 'lost';
    check('sound blocked, link lost');
    note.hidden = hidden;
    state.className = className;
    return failures;
  });
}

// Read from across the room: every text has a contrast of at least 4.5:1 in every state
// and animation, the estimated wait is at least half the size of a call row, and the
// board shows the time and the date.
async function boardReadsWellFromAcrossTheRoom() {
  const { page } = office;
  for (const [width, height] of [[1920, 1080], [1280, 720]]) {
    await page.setViewportSize({ width, height });
    const failures = await contrastFailures(page);
    if (failures.length) fail(`${width}x${height}: contrast below 4.5:1: ${failures.join('; ')}`);
    const sizes = await page.evaluate(() => {
      const size = (e) => parseFloat(getComputedStyle(e).fontSize);
      // The estimate's own style, on a waiting row as the board draws it.
      const row = document.querySelector('#services li');
      const probe = document.createElement('span');
      probe.className = 'estimate';
      probe.textContent = 'kb. 3 perc';
      row.append(probe);
      const estimate = size(probe);
      probe.remove();
      return { estimate, call: size(document.querySelector('#calls li:not(.newest):not(.repeat)')),
        clock: document.getElementById('clock').textContent,
        date: document.getElementById('date').textContent };
    });
    console.log(`${width}x${height}: ${JSON.stringify(sizes)}, every text 4.5:1 or more`);
    if (sizes.estimate < sizes.call / 2)
      fail(`the estimate is ${sizes.estimate} px beside call rows of ${sizes.call} px`);
    if (!/^\d{1,2}:\d{2}$/.test(sizes.clock) || !sizes.date.includes(String(new Date().getFullYear())))
      fail(`the board shows no clock and date: "${sizes.clock}" "${sizes.date}"`);
  }
}

// A browser started without the autoplay switch refuses to play before a click: a banner
// across the board says so, large enough to read from the door, and a click lets the call
// be spoken. Headless Chromium counts the page as clicked from the start, so the page gets
// the refusal a TV's Chromium gives: play() fails with NotAllowedError until a real click.
async function soundBlockedBannerIsLarge() {
  const tv = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  try {
    await tv.addInitScript(() => {
      let clicked = false;
      addEventListener('click', (e) => { clicked = clicked || e.isTrusted; }, true);
      const play = HTMLMediaElement.prototype.play;
      HTMLMediaElement.prototype.play = function () {
        return clicked ? play.call(this)
          : Promise.reject(new DOMException('play() needs a click', 'NotAllowedError'));
      };
    });
    await tv.goto(`http://127.0.0.1:${office.webPort}/`);
    await tv.waitForFunction(() => document.getElementById('state').textContent === 'Élő',
      null, { timeout: 20000 });
    await terminalRequest(office.terminalPort, 'NR03');
    await tv.waitForSelector('#soundnote', { state: 'visible', timeout: 30000 });
    const banner = await tv.evaluate(() => {
      const note = document.getElementById('soundnote');
      const box = note.getBoundingClientRect();
      return { size: parseFloat(getComputedStyle(note).fontSize), width: box.width };
    });
    await tv.screenshot({ path: path.join(shots, 'board-sound-blocked.png') });
    console.log(`sound blocked: banner ${banner.size} px, ${banner.width} px wide`);
    if (banner.size < 48 || banner.width < 1920 * 0.9) fail('the sound banner is too small');
    const failures = await contrastFailures(tv);
    if (failures.length) fail(`contrast below 4.5:1: ${failures.join('; ')}`);
    const spoken = tv.waitForResponse((r) => new URL(r.url()).pathname === '/announcement',
      { timeout: 20000 });
    await tv.click('#soundnote');
    await spoken;
    if (await tv.isVisible('#soundnote')) fail('the banner stays after the click');
  } finally {
    await tv.close();
  }
}

// The QR code on the screen, as a phone's camera would see it, is the configured address,
// beside the calls on a TV and under them on a phone, and the page is no wider than either.
async function qrCodeReadsAsTheTicketPage() {
  const { page } = office;
  const screens = [['board.png', 1920, 1080], ['board-phone.png', 390, 844]];
  for (const [name, width, height] of screens) {
    await page.setViewportSize({ width, height });
    await page.waitForFunction(() => !document.getElementById('qrbox').hidden, null,
      { timeout: 10000 });
    const file = path.join(shots, name);
    await page.screenshot({ path: file });
    const read = qrCodesIn(file);
    const seen = await layout(page);
    console.log(`${name}: QR code reads ${JSON.stringify(read)}, ${seen.qrHeight} px high, ` +
      `page ${seen.scrollWidth} px wide in ${seen.width}`);
    if (read !== office.ticketPage) fail(`${name}: the QR code reads ${JSON.stringify(read)}`);
    if (seen.address !== office.ticketPage) fail(`${name}: the address under it is ${seen.address}`);
    if (seen.overlaps) fail(`${name}: the QR code covers the calls`);
    if (seen.scrollWidth > width) fail(`${name}: the page is ${seen.scrollWidth} px wide`);
  }
}

// How a page shows a lost link: the band's text ('' when it is not shown), its size and
// width, and the opacity of what it fades.
function staleness(page, faded) {
  return page.evaluate((selector) => {
    const band = document.getElementById('stale');
    const shown = band.getClientRects().length > 0 && getComputedStyle(band).display !== 'none';
    return {
      banner: shown ? band.textContent.replace(/\s+/g, ' ').trim() : '',
      size: parseFloat(getComputedStyle(band).fontSize),
      width: band.getBoundingClientRect().width,
      screen: window.innerWidth,
      opacity: Number(getComputedStyle(document.querySelector(selector)).opacity),
    };
  }, faded);
}

// The TV's and a phone's network stops passing traffic (a relay between them and the
// server, the server untouched): both say "Nincs kapcsolat" within two missed heartbeats
// (20 s at most). A call that goes out meanwhile is on the board once the link is back,
// and, being less than two minutes old, spoken; the phone shows its new counter.
async function deadLinkIsNoticed() {
  const relay = await startRelay(office.webPort);
  const tv = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  const phone = await (await browser.newContext({ viewport: { width: 390, height: 844 },
    hasTouch: true, isMobile: true })).newPage();
  try {
    await tv.goto(`http://127.0.0.1:${relay.port}/`);
    await phone.goto(`http://127.0.0.1:${relay.port}/ticket?n=2`);
    const stateIs = (p, text, ms) => p.waitForFunction(
      (t) => document.getElementById('state').textContent === t, text, { timeout: ms });
    await stateIs(tv, 'Élő', 20000);
    await phone.waitForFunction(() => document.body.dataset.state === 'called', null,
      { timeout: 10000 });
    relay.pause();
    const cut = Date.now();
    await Promise.all([stateIs(tv, 'Nincs kapcsolat', 20000), stateIs(phone, 'Nincs kapcsolat',
      20000)]);
    console.log(`link cut: "Nincs kapcsolat" on the TV and the phone after ${Date.now() - cut} ms`);
    // Both fade what they show and say across the screen that it may be old.
    for (const [p, name, faded] of [[tv, 'tv', 'main'], [phone, 'phone', '#number']]) {
      const seen = await staleness(p, faded);
      await p.screenshot({ path: path.join(shots, `${name}-link-lost.png`) });
      console.log(`${name} with the link lost: ${JSON.stringify(seen)}`);
      if (!seen.banner.includes('régiek lehetnek') || seen.opacity > 0.5 ||
          seen.width < seen.screen * 0.9 || seen.size < (name === 'tv' ? 40 : 18))
        fail(`the ${name} does not show that its calls may be old: ${JSON.stringify(seen)}`);
    }
    // Counter 3 calls ticket 2 while the TV can't hear it.
    await terminalRequest(office.terminalPort, 'NC22');
    await office.units.wait(/display call\s+2 -> counter 3\b/, 20000, 'display call of 2 to 3');
    const spoken = tv.waitForResponse(
      (r) => r.url().endsWith('/announcement?ticket=2&counter=3'), { timeout: 30000 });
    relay.resume();
    await stateIs(tv, 'Élő', 30000);
    await newestCallIs(tv, 2, 3);
    await spoken;
    await phone.waitForFunction(() => document.getElementById('counter').textContent === '3. pult',
      null, { timeout: 20000 });
    for (const [p, faded] of [[tv, 'main'], [phone, '#number']]) {
      const seen = await staleness(p, faded);
      if (seen.banner || seen.opacity < 1) fail(`still faded with the link back: ${JSON.stringify(seen)}`);
    }
    console.log(`link back after ${Date.now() - cut} ms: the missed call is shown and spoken, ` +
      'the phone shows its counter');
  } finally {
    relay.close();
    await tv.close();
    await phone.context().close();
  }
}

// The server stops and starts again, now without a ticketpage: the page notices and
// reconnects by itself, and shows the calls of the day again.
async function boardReconnectsAfterRestart() {
  const { page } = office;
  const state = (text) => page.waitForFunction(
    (t) => document.getElementById('state').textContent.startsWith(t), text,
    { timeout: 20000 });
  office.server.stopped = true;
  const ended = new Promise((resolve) => office.server.on('exit', resolve));
  office.server.kill('SIGTERM');
  await ended;
  await state('Nincs kapcsolat');
  writeWebIni(null);
  office.server = start('server', vorenta, office.serverArgs, () => {});
  await waitForPort(office.webPort, 30000);
  await state('Élő');
  const calls = await page.$$eval('#calls li', (lis) => lis.map((li) => li.textContent));
  console.log(`the board reconnected after a restart of the server: ${JSON.stringify(calls)}`);
  if (!(await page.isHidden('#nocalls')) || calls[0] !== '2\u21923. pult')
    fail('the calls of the day are not back on the board after the restart');
}

async function boardWithoutTicketPageHasNoQrCode() {
  const { page, webPort } = office;
  const code = await page.request.get(`http://127.0.0.1:${webPort}/qr.svg`);
  if (code.status() !== 404) fail(`/qr.svg answers ${code.status()} without a ticketpage`);
  await page.setViewportSize({ width: 390, height: 844 });
  const qrAnswered = page.waitForResponse((r) => new URL(r.url()).pathname === '/qr.svg');
  await page.reload();
  await page.waitForFunction(() => document.getElementById('state').textContent === 'Élő',
    null, { timeout: 20000 });
  await qrAnswered;
  const seen = await layout(page);
  await page.screenshot({ path: path.join(shots, 'board-phone-no-qr.png') });
  if (seen.qrShown) fail('the board shows a QR code without a ticketpage');
  if (seen.scrollWidth > 390) fail(`the page is ${seen.scrollWidth} px wide on a phone`);
}

// The pages are served from their own files, built into the server as they are in the
// source tree: each file's text is in the page the browser gets.
async function pagesAreServedFromTheirFiles() {
  const { page, webPort } = office;
  const pagesDir = new URL('../../server/web/pages/', import.meta.url);
  const served = {
    '/': ['board.html', 'board.css', 'board.js'],
    '/ticket?n=3': ['ticket.css', 'ticket.html', 'ticket.js'],
    '/ticket': ['ticket.css', 'ticketform.html'],
  };
  for (const [address, files] of Object.entries(served)) {
    const text = await (await page.request.get(`http://127.0.0.1:${webPort}${address}`)).text();
    for (const file of files) {
      // Filled placeholders aside, the file's text is in the page.
      const parts = fs.readFileSync(new URL(file, pagesDir), 'utf8').split(/@[A-Z]+@/);
      if (!parts.every((part) => text.includes(part))) fail(`${address} lacks ${file} as written`);
    }
  }
}

// A phone left on a ticket of another day sees "lejárt", and a number that is none gets
// the number form again, saying why, in the phone page's own style.
async function phonePagesOfNoTicketSayWhy() {
  const phone = await browser.newPage({ viewport: { width: 390, height: 844 } });
  try {
    const base = `http://127.0.0.1:${office.webPort}`;
    await phone.goto(`${base}/ticket?n=3&id=20000101-3`);
    await phone.waitForFunction(() => document.body.dataset.state === 'expired', null,
      { timeout: 10000 });
    const expired = await phone.textContent('#expired');
    if (!(await phone.isVisible('#expired')) || !expired.includes('lejárt'))
      fail('the phone of an old ticket does not say it has expired');
    const background = () => phone.evaluate(() => getComputedStyle(document.body).backgroundColor);
    const pageBackground = await background();
    const answer = await phone.goto(`${base}/ticket?n=abc`);
    const error = await phone.textContent('#error');
    console.log(`/ticket?n=abc: ${answer.status()} "${error}"`);
    if (answer.status() !== 400 || !error.includes('abc')) fail('/ticket?n=abc does not say why');
    if (!(await phone.isVisible('input[name="n"]'))) fail('/ticket?n=abc has no number form');
    if (await background() !== pageBackground) fail('/ticket?n=abc is in another style');
    await phone.screenshot({ path: path.join(shots, 'phone-bad-number.png') });
  } finally {
    await phone.close();
  }
}

// The statistics of the same day show the three tickets, served.
async function statisticsShowTheDay() {
  const { page, webPort } = office;
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(`http://127.0.0.1:${webPort}/stats`);
  const total = await page.$$eval('tbody tr', (rows) => rows
    .map((r) => [...r.cells].map((c) => c.textContent))
    .find((cells) => cells[0] === 'Összesen'));
  console.log(`statistics, all services: ${JSON.stringify(total)}`);
  if (!total || total[1] !== '3' || total[2] !== '3') fail('the statistics miss the tickets');
  if ((await page.$$('svg.chart')).length !== 2) fail('the statistics lack their charts');
  await page.screenshot({ path: path.join(shots, 'stats.png'), fullPage: true });
  await checkAccessibility(page, 'the statistics page');
}

// A full office on a server of its own: today's history ends now with every service
// waiting and a call at each of the eight counters. Until a terminal polls from a counter
// nobody serves it, so the board shows no estimate; once all eight poll, every service has
// one, and at 1280x720, 1920x1080 and a portrait 1080x1920 every shown row and the QR code
// are inside the screen, the code readable from a screenshot. axe-core checks the board.
async function fullOfficeFitsEveryScreen() {
  const dir = path.join(workdir, 'full-office');
  fs.mkdirSync(dir);
  execFileSync(path.join(path.dirname(new URL(import.meta.url).pathname), '../../scripts/prepare-demo.sh'), [dir]);
  const [webPort, terminalPort] = [await freePort(), await freePort()];
  const ticketPage = `http://192.0.2.20:${webPort}/ticket`;
  const receipts = path.join(dir, 'kiosk-printer.bin');
  fs.writeFileSync(receipts, '');
  fs.writeFileSync(path.join(dir, 'web.ini'),
    `[web]\nport=${webPort}\nticketpage=${ticketPage}\nservicetime=90\n` +
    `[kiosk]\naddresses=127.0.0.1\nprinter=${receipts}\n`);
  setTerminalPort(dir, terminalPort);
  // Five tickets a service over the last ten minutes, the first of each taken and called.
  const now = new Date();
  const second = now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds();
  const from = Math.max(0, second - 720);
  const day = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-` +
    String(now.getDate()).padStart(2, '0');
  const clock = [from / 3600, (from / 60) % 60, from % 60]
    .map((v) => String(Math.floor(v)).padStart(2, '0')).join(':');
  execFileSync(historyDay, [dir, day, '40', clock, String(Math.max(1, Math.floor((second - from) / 2))), '4']);

  const units = lineWatcher();
  start('units', unitsim, ['--console', '--no-sound', '--workdir', dir, '--com', '1',
    '--voice-dir', path.join(dir, 'voice')], units.onLine, dir);
  await units.wait(/^comports\.txt in /, 20000, 'port from the units');
  const server = start('server', vorenta, ['--start', '--web', String(webPort)], () => {}, dir);
  let polling = null;
  const tv = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  try {
    await waitForPort(webPort, 30000);
    await tv.goto(`http://127.0.0.1:${webPort}/`);
    await tv.waitForFunction(() => document.querySelectorAll('#services li').length === 8 &&
      document.querySelectorAll('#calls li').length === 6, null, { timeout: 20000 });
    const unserved = await tv.$$eval('#services .estimate', (e) => e.map((x) => x.textContent));
    if (unserved.length) fail(`estimates with no counter served: ${JSON.stringify(unserved)}`);
    // A clerk terminal at each counter polls every second, as the terminals do.
    await waitForPort(terminalPort, 30000);
    const poll = () => Promise.all([...Array(8).keys()].map((c) =>
      terminalRequest(terminalPort, `RS${c}`).catch(() => {})));
    await poll();
    polling = setInterval(poll, 1000);
    await tv.waitForFunction(() => document.querySelectorAll('#services .estimate').length === 8,
      null, { timeout: 30000 });
    for (const [width, height] of [[1280, 720], [1920, 1080], [1080, 1920]]) {
      await tv.setViewportSize({ width, height });
      await tv.waitForTimeout(300);
      const name = `board-office-${width}x${height}.png`;
      const file = path.join(shots, name);
      await tv.screenshot({ path: file });
      const outside = await tv.evaluate(() => [...document.querySelectorAll(
        '#services li, #calls li, #qrbox, header')].filter((e) => getComputedStyle(e).display !== 'none')
        .map((e) => [e.id || e.dataset.service || e.dataset.ticket, e.getBoundingClientRect()])
        .filter(([, r]) => r.top < 0 || r.left < 0 || r.bottom > innerHeight || r.right > innerWidth ||
          r.height === 0)
        .map(([what, r]) => `${what} at ${Math.round(r.left)},${Math.round(r.top)}-` +
          `${Math.round(r.right)},${Math.round(r.bottom)}`));
      const read = qrCodesIn(file);
      console.log(`${name}: QR code reads ${JSON.stringify(read)}; ` +
        `${outside.length ? `outside the screen: ${outside.join('; ')}` : 'every row inside the screen'}`);
      if (outside.length) fail(`${width}x${height}: outside the screen: ${outside.join('; ')}`);
      if (read !== ticketPage) fail(`${width}x${height}: the QR code reads ${JSON.stringify(read)}`);
    }
    await tv.setViewportSize({ width: 1920, height: 1080 });
    await checkAccessibility(tv, 'the board of a full office');
    await kioskIssuesATicket(webPort, ticketPage, receipts);
  } finally {
    clearInterval(polling);
    await tv.close();
    server.stopped = true;
    server.kill('SIGTERM');
    await new Promise((resolve) => server.exitCode === null ? server.on('exit', resolve) : resolve());
  }
}

// The kiosk of the full office on a touch screen: every service's button is at least
// 15 mm (57 CSS pixels) each way, at 1280x800 and in portrait 1080x1920, and every text
// keeps a contrast of 4.5:1; a touch shows the ticket (its number, the customers ahead,
// the QR code of its own phone page, readable from a screenshot), the receipt printer
// gets it, and axe-core finds nothing critical or serious with the ticket shown.
async function kioskIssuesATicket(webPort, ticketPage, receipts) {
  const kiosk = await browser.newPage({ viewport: { width: 1280, height: 800 }, hasTouch: true });
  try {
    await kiosk.goto(`http://127.0.0.1:${webPort}/kiosk`);
    for (const [width, height] of [[1280, 800], [1080, 1920]]) {
      await kiosk.setViewportSize({ width, height });
      const small = await kiosk.$$eval('.service', (buttons) => buttons
        .map((b) => [b.textContent, b.getBoundingClientRect()])
        .filter(([, r]) => r.width < 57 || r.height < 57 || r.bottom > innerHeight)
        .map(([text, r]) => `${text} ${Math.round(r.width)}x${Math.round(r.height)}`));
      const count = await kiosk.$$eval('.service', (b) => b.length);
      if (count !== 8) fail(`the kiosk shows ${count} services, not 8`);
      if (small.length) fail(`${width}x${height}: kiosk buttons too small or off screen: ${small.join('; ')}`);
      const failures = await contrastFailures(kiosk);
      if (failures.length) fail(`kiosk ${width}x${height}: contrast below 4.5:1: ${failures.join('; ')}`);
      await kiosk.screenshot({ path: path.join(shots, `kiosk-${width}x${height}.png`) });
    }
    await kiosk.setViewportSize({ width: 1280, height: 800 });
    const answered = kiosk.waitForResponse((r) => r.url().endsWith('/kiosk/press'));
    await kiosk.tap('.service[data-button="3"]');
    const answer = await (await answered).json();
    await kiosk.waitForFunction(() => !document.getElementById('ticket').hidden &&
      document.getElementById('qr-image').complete &&
      document.getElementById('qr-image').naturalWidth > 0, null, { timeout: 10000 });
    const shown = await kiosk.evaluate(() => [document.getElementById('number').textContent,
      document.getElementById('ahead').textContent, document.getElementById('printed').hidden]);
    console.log(`kiosk press: ${JSON.stringify(answer)}; shown ${JSON.stringify(shown)}`);
    if (shown[0] !== String(answer.ticket) || shown[1] !== `Ön előtt: ${answer.ahead}`)
      fail(`the kiosk shows ${JSON.stringify(shown)} for ${JSON.stringify(answer)}`);
    if (!answer.printed || shown[2]) fail('the kiosk\'s ticket was not printed');
    const file = path.join(shots, 'kiosk-ticket.png');
    await kiosk.screenshot({ path: file });
    const cut = await kiosk.$$eval('#ticket > *', (parts) => parts
      .filter((e) => !e.hidden && getComputedStyle(e).display !== 'none')
      .map((e) => [e.id || e.tagName, e.getBoundingClientRect()])
      .filter(([, r]) => r.top < 0 || r.bottom > innerHeight).map(([what]) => what));
    if (cut.length) fail(`the kiosk's ticket does not fit the screen: ${cut.join(', ')}`);
    const read = qrCodesIn(file);
    const expected = `${ticketPage}?n=${answer.ticket}&id=${answer.id}`;
    if (read !== expected) fail(`the kiosk's QR code reads ${JSON.stringify(read)}, not ${expected}`);
    const failures = await contrastFailures(kiosk);
    if (failures.length) fail(`kiosk ticket: contrast below 4.5:1: ${failures.join('; ')}`);
    if (!fs.readFileSync(receipts).length) fail('the receipt printer got nothing');
    await checkAccessibility(kiosk, 'the kiosk with its ticket');
  } finally {
    await kiosk.close();
  }
}

const cases = [
  pagesAreServedFromTheirFiles,
  phonePagesOfNoTicketSayWhy,
  phonePageShowsItsPlace,
  boardShowsEachCallWithinTwoSeconds,
  boardSpeaksEachCall,
  deletedCallShowsNothing,
  phonePageShowsTheCounterWhenCalled,
  repeatIsShownAsARepeat,
  boardReadsWellFromAcrossTheRoom,
  soundBlockedBannerIsLarge,
  qrCodeReadsAsTheTicketPage,
  deadLinkIsNoticed,
  boardReconnectsAfterRestart,
  boardWithoutTicketPageHasNoQrCode,
  statisticsShowTheDay,
  fullOfficeFitsEveryScreen,
];

let stopping = false;
async function main() {
  office.webPort = await freePort();
  office.terminalPort = await freePort();
  // A documentation address (TEST-NET-1), as an office's phones would reach this PC.
  office.ticketPage = `http://192.0.2.20:${office.webPort}/ticket`;
  writeVoiceList();
  writeWebIni(office.ticketPage);
  setTerminalPort(workdir, office.terminalPort);
  fs.mkdirSync(shots, { recursive: true });

  office.units = lineWatcher();
  start('units', unitsim, ['--console', '--no-sound', '--workdir', workdir, '--com', '1',
    '--voice-dir', path.join(workdir, 'voice'), '--press', '1,2,1'], office.units.onLine);
  await office.units.wait(/^comports\.txt in /, 20000, 'port from the units');
  office.serverArgs = ['--start', '--web', String(office.webPort)];
  office.server = start('server', vorenta, office.serverArgs, () => {});
  await waitForPort(office.webPort, 30000);

  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  office.page = page;
  // Which calls flash as spoken, in order; two at once are written down together.
  await page.addInitScript(() => {
    window.spokenCalls = [];
    let last = '';
    new MutationObserver(() => {
      const now = [...document.querySelectorAll('#calls li.speaking')]
        .map((li) => `${li.dataset.ticket}/${li.dataset.counter}`).join(',');
      if (now && now !== last) window.spokenCalls.push(now);
      last = now;
    }).observe(document, { subtree: true, childList: true, attributes: true,
      attributeFilter: ['class'] });
  });
  const outside = [];
  page.on('request', (r) => {
    if (!r.url().startsWith(`http://127.0.0.1:${office.webPort}/`)) outside.push(r.url());
  });
  await page.goto(`http://127.0.0.1:${office.webPort}/`);
  await page.waitForFunction(() => document.getElementById('state').textContent === 'Élő',
    null, { timeout: 20000 });

  for (const run of cases) {
    const began = Date.now();
    await run().catch((error) => fail(`${run.name}: ${error.message}`));
    console.log(`ok ${run.name} (${((Date.now() - began) / 1000).toFixed(1)} s)`);
  }
  if (outside.length) fail(`the pages fetched from elsewhere: ${outside.join(' ')}`);
  console.log(`screenshots in ${shots}: ${fs.readdirSync(shots).join(' ')}`);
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
