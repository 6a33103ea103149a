// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';
(function () {
  var lastTop = null;
  function element(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = String(text);
    return e;
  }
  // The estimated wait of a ticket taken now, while a clerk serves the queue.
  function addEstimate(li, service) {
    if (service.estimate !== undefined)
      li.append(element('span', 'estimate', service.estimate === 0 ? '1 percen belül'
                                                  : 'kb. ' + service.estimate + ' perc'));
  }
  function draw(board) {
    document.getElementById('office').textContent = board.office || '';
    var calls = document.getElementById('calls');
    calls.replaceChildren();
    // The newest first call is on top; a repeat has a row of its own under it.
    board.calls.forEach(function (call, i) {
      var li = element('li', call.repeat ? 'repeat' : i === 0 ? 'newest' : '');
      li.dataset.ticket = call.ticket;
      li.dataset.counter = call.counter;
      li.dataset.at = call.at;
      li.append(element('span', 'ticket', call.ticket), element('span', 'arrow', '\u2192'),
                element('span', 'counter', call.label));
      if (call.repeat) li.append(element('span', 'again', 'ismét'));
      calls.append(li);
    });
    var top = board.calls.length && !board.calls[0].repeat ? String(board.calls[0].at) : null;
    if (top !== null && lastTop !== null && top !== lastTop)
      calls.firstChild.classList.add('fresh');
    lastTop = top;
    document.getElementById('nocalls').hidden = board.calls.length > 0;
    var services = document.getElementById('services');
    services.replaceChildren();
    board.services.forEach(function (s) {
      var li = element('li');
      li.dataset.service = s.service;
      // Which counters serve it, unless only its own does.
      var name = s.name || s.service + '.';
      var counters = s.counters || [];
      if (counters.length && !(counters.length === 1 && counters[0] === s.service))
        name += ' – ' + counters.join(', ') + '. pult';
      li.append(element('span', 'name', name),
                element('span', 'count', s.waiting));
      addEstimate(li, s);
      services.append(li);
    });
  }
  // The board speaks each new call as the display units do: the call's announcement
  // from the server, one at a time in the order of the calls, the call flashing while it
  // is spoken. The switch is kept in the browser; off, nothing is fetched.
  function announcer() {
    var button = document.getElementById('sound');
    var note = document.getElementById('soundnote');
    var audio = new Audio();
    var waiting = [];
    var playing = null;
    var blocked = false;
    // The newest call heard (its time on the server's clock), and the least delay seen
    // between a call's time and its arrival here: the two clocks' difference.
    var lastAt = null;
    var offset = null;
    var on = localStorage.getItem('boardSound') !== 'off';
    function showSwitch() {
      button.textContent = on ? 'Hang: be' : 'Hang: ki';
      button.setAttribute('aria-pressed', String(on));
    }
    function mark(call, speaking) {
      if (!call) return;
      var li = document.querySelector('#calls li[data-at="' + call.at + '"]');
      if (li) li.classList.toggle('speaking', speaking);
    }
    function finished(call) {
      if (playing !== call) return;
      mark(call, false);
      playing = null;
      next();
    }
    function next() {
      if (playing || blocked || !on || !waiting.length) return;
      var call = playing = waiting.shift();
      mark(call, true);
      audio.onended = audio.onerror = function () { finished(call); };
      audio.src = '/announcement?ticket=' + call.ticket + '&counter=' + call.counter;
      audio.play().catch(function (e) {
        if (e.name !== 'NotAllowedError') return finished(call);
        // The browser wants a click first: the call waits for it.
        waiting.unshift(call);
        mark(call, false);
        playing = null;
        blocked = true;
        note.hidden = false;
      });
    }
    function stop() {
      waiting = [];
      audio.onended = audio.onerror = null;
      audio.pause();
      audio.removeAttribute('src');
      mark(playing, false);
      playing = null;
    }
    document.addEventListener('click', function (e) {
      if (blocked) {
        blocked = false;
        note.hidden = true;
        next();
      } else if (e.target === button) {
        on = !on;
        localStorage.setItem('boardSound', on ? 'on' : 'off');
        if (!on) stop();
        showSwitch();
      }
    });
    showSwitch();
    return {
      // Speaks the calls newer than the last one heard, oldest first. The first board of
      // a (re)connection brings the calls that went out meanwhile: those at most two
      // minutes old are spoken, older ones only shown. The page's first board only tells
      // where the calls stand.
      heard: function (board, reconnected) {
        var now = Date.now();
        var calls = board.calls.slice().sort(function (a, b) { return a.at - b.at; });
        var newer = lastAt === null ? [] : calls.filter(function (c) { return c.at > lastAt; });
        newer.forEach(function (c) {
          if (!reconnected) offset = offset === null ? now - c.at : Math.min(offset, now - c.at);
          if (reconnected && now - (c.at + (offset || 0)) > 120000) return;
          if (on) waiting.push({ticket: c.ticket, counter: c.counter, at: c.at});
        });
        calls.forEach(function (c) { lastAt = Math.max(lastAt || 0, c.at); });
        if (lastAt === null) lastAt = 0;
        // A board left behind does not replay an hour of calls.
        waiting.splice(0, Math.max(0, waiting.length - 10));
        mark(playing, true); // the list was drawn anew
        next();
      }
    };
  }
  var sound = announcer();
  // The time and the date in the header, as the TV's clock tells them.
  (function clock() {
    var now = new Date();
    document.getElementById('clock').textContent =
        now.toLocaleTimeString('hu-HU', {hour: '2-digit', minute: '2-digit'});
    document.getElementById('date').textContent =
        now.toLocaleDateString('hu-HU', {year: 'numeric', month: 'long', day: 'numeric',
                                         weekday: 'long'});
    setTimeout(clock, 1000 - now.getMilliseconds());
  })();
  var state = document.getElementById('state');
  // The server sends a heartbeat (its interval with it); two missed ones mean the link is
  // dead even when the browser has not noticed: the page says so and connects again.
  var beatMs = 10000;
  var source = null;
  var watchdog = null;
  var heardBefore = false;
  var stale = document.getElementById('stale');
  // Lost, the calls and counts on the screen may be old: they fade and a band says so.
  function showStale(on) {
    document.body.classList.toggle('stale', on);
    stale.hidden = !on;
  }
  function lost() {
    state.textContent = 'Nincs kapcsolat';
    state.className = 'lost';
    showStale(true);
  }
  function expectBeat() {
    clearTimeout(watchdog);
    watchdog = setTimeout(function () {
      lost();
      connect();
    }, beatMs * 2 + 2000);
  }
  function live() {
    state.textContent = 'Élő';
    state.className = '';
    showStale(false);
    expectBeat();
  }
  function connect() {
    if (source) source.close();
    source = new EventSource('/events');
    var first = true;
    expectBeat();
    source.addEventListener('beat', function (e) {
      beatMs = Number(e.data) || beatMs;
      live();
    });
    source.onmessage = function (e) {
      var board = JSON.parse(e.data);
      draw(board);
      sound.heard(board, first && heardBefore);
      first = false;
      heardBefore = true;
      live();
    };
    source.onerror = function () {
      lost();
      // The browser retries a cut stream by itself, but gives up after a refusal.
      if (source.readyState === EventSource.CLOSED) setTimeout(connect, 5000);
    };
  }
  connect();
})();
// The QR code's corner is shown once the code has loaded; without one it stays hidden.
(function showQrCode() {
  var qr = document.getElementById('qr');
  var box = document.getElementById('qrbox');
  function update() { box.hidden = !(qr.complete && qr.naturalWidth > 0); }
  qr.addEventListener('load', update);
  qr.addEventListener('error', update);
  update();
})();
