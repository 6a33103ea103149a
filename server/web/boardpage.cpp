// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/boardpage.h"

#include "server/web/htmlpage.h"

#include <QCryptographicHash>

namespace {
// Builds the waiting-room page from two constant texts, a style sheet and a body with its script;
// boardPage() fills two placeholders in a copy of the body and hands the parts to htmlPage(). In
// the browser, control starts with connect(): each message of the event stream is parsed, drawn by
// draw(), then passed to the announcer's heard(). That order matters, since draw() throws the old
// list items away and heard() must mark the call being spoken on the new ones. The announcer keeps
// its queue across messages and reconnections, so speech goes on at its own pace.
const QString style = QStringLiteral(R"css(
*{box-sizing:border-box}
html,body{margin:0;height:100%}
body{font-family:'DejaVu Sans',sans-serif;background:#0f1b2a;color:#f4f6f8;display:flex;
flex-direction:column}
header{display:flex;justify-content:space-between;align-items:baseline;padding:1.5vh 2vw;
background:#16283d;font-size:clamp(16px,3vh,40px)}
#office{font-weight:bold}
#state{font-size:.7em;color:#9fb3c8}
#state.lost{color:#ffb4a8}
main{flex:1;display:grid;grid-template-columns:2fr 1fr;gap:2vw;padding:2vh 2vw;min-height:0}
h2{margin:0 0 1vh;font-size:clamp(16px,3vh,40px);color:#9fb3c8;font-weight:normal}
ol,ul{list-style:none;margin:0;padding:0}
#calls li{display:grid;grid-template-columns:2fr 1fr 3fr;align-items:center;
padding:.6vh 1.5vw;margin-bottom:1vh;border-radius:.6vh;background:#1c3350;
font-size:clamp(24px,7vh,96px);line-height:1.2}
#calls li .ticket{font-weight:bold;text-align:right}
#calls li .arrow{text-align:center;color:#9fb3c8}
#calls li.newest{background:#f2b705;color:#10151c;font-size:clamp(32px,11vh,150px)}
#calls li.newest .arrow{color:#10151c}
#calls li.fresh{animation:flash 1s ease-in-out 3}
@keyframes flash{50%{background:#fff3c4}}
#calls li.speaking{animation:flash .8s ease-in-out infinite}
#sound{font:inherit;font-size:.6em;color:#f4f6f8;background:#1c3350;border:1px solid #2b4666;
border-radius:.4em;padding:.2em .6em;cursor:pointer}
#soundnote{font-size:.6em;color:#ffb4a8}
#services li{display:flex;justify-content:space-between;gap:1em;padding:.8vh 1vw;
border-bottom:1px solid #2b4666;font-size:clamp(16px,4vh,54px)}
#services .count{font-weight:bold}
aside{display:flex;flex-direction:column;min-height:0}
#qrbox{margin:auto 0 0;padding-top:2vh;display:flex;flex-direction:column;align-items:center;
gap:.8vh;text-align:center}
#qrbox[hidden]{display:none}
#qr{height:clamp(120px,18vh,400px);width:auto;aspect-ratio:1}
#qrbox figcaption{max-width:100%;font-size:clamp(14px,2.2vh,30px);color:#9fb3c8}
#qraddress{display:block;color:#f4f6f8;overflow-wrap:anywhere}
#services .name{flex:1}
#services .estimate{color:#9fb3c8;font-size:.7em;align-self:center;white-space:nowrap}
.none{color:#9fb3c8;font-size:clamp(16px,4vh,54px)}
@media (max-aspect-ratio:1/1){main{grid-template-columns:1fr;align-content:start}
#calls li{font-size:clamp(22px,8vw,64px)}#calls li.newest{font-size:clamp(28px,11vw,90px)}
#services li{font-size:clamp(16px,5vw,40px)}}
)css");

// What is spoken follows callCount, not the list, so a repeat of the top call is heard although
// draw() sees the same top and does not flash it. When the count goes from 41 to 43, two calls are
// queued from index 1 down to 0, the older first; at most the listed calls can be queued from one
// message. The first message after each opening only sets lastCount, and onopen sets `first` again
// because the browser also reopens the same EventSource by itself. A count lower than before
// queues nothing.
const QString body = QStringLiteral(R"html(
<header><span id="office"></span>
<span><span id="soundnote" hidden>Kattintson ide a hang bekapcsolásához</span>
<button id="sound" type="button">Hang: be</button> <span id="state">Kapcsolódás…</span></span></header>
<main>
<section><h2>Hívások</h2><ol id="calls"></ol><p id="nocalls" class="none">Még nem volt hívás.</p></section>
<aside><h2>Várakozók</h2><ul id="services"></ul>
<figure id="qrbox" hidden><img id="qr" src="@QRSOURCE@" alt="QR-kód"><figcaption>Kövesse sorszámát telefonján: <span id="qraddress">@TICKETPAGE@</span></figcaption></figure></aside>
</main>
<script>
'use strict';
(function () {
  var lastTop = null;
  function element(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = String(text);
    return e;
  }
  // The estimated wait of a ticket taken now, when the day has shown enough to tell.
  function addEstimate(li, service) {
    if (service.estimate !== undefined)
      li.append(element('span', 'estimate', 'kb. ' + service.estimate + ' perc'));
  }
  function draw(board) {
    document.getElementById('office').textContent = board.office || '';
    var calls = document.getElementById('calls');
    calls.replaceChildren();
    board.calls.forEach(function (call, i) {
      var li = element('li', i === 0 ? 'newest' : '');
      li.dataset.ticket = call.ticket;
      li.dataset.counter = call.counter;
      li.append(element('span', 'ticket', call.ticket), element('span', 'arrow', '\u2192'),
                element('span', 'counter', call.label));
      calls.append(li);
    });
    var top = board.calls.length ? board.calls[0].ticket + '/' + board.calls[0].counter : null;
    if (top !== null && lastTop !== null && top !== lastTop)
      calls.firstChild.classList.add('fresh');
    lastTop = top;
    document.getElementById('nocalls').hidden = board.calls.length > 0;
    var services = document.getElementById('services');
    services.replaceChildren();
    board.services.forEach(function (s) {
      var li = element('li');
      li.dataset.service = s.service;
      li.append(element('span', 'name', s.name || s.service + '.'),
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
    var lastCount = null;
    var on = localStorage.getItem('boardSound') !== 'off';
    function showSwitch() {
      button.textContent = on ? 'Hang: be' : 'Hang: ki';
      button.setAttribute('aria-pressed', String(on));
    }
    function mark(call, speaking) {
      if (!call) return;
      var li = document.querySelector('#calls li[data-ticket="' + call.ticket +
                                      '"][data-counter="' + call.counter + '"]');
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
      // The first board of a connection only tells where the calls stand.
      heard: function (board, first) {
        var count = board.callCount;
        var added = first || lastCount === null ? 0 : count - lastCount;
        lastCount = count;
        if (on && added > 0) {
          for (var i = Math.min(added, board.calls.length) - 1; i >= 0; --i)
            waiting.push({ticket: board.calls[i].ticket, counter: board.calls[i].counter});
          // A board left behind does not replay an hour of calls.
          waiting.splice(0, Math.max(0, waiting.length - 10));
        }
        mark(playing, true); // the list was drawn anew
        next();
      }
    };
  }
  var sound = announcer();
  var state = document.getElementById('state');
  function connect() {
    var source = new EventSource('/events');
    var first = true;
    source.onopen = function () { first = true; };
    source.onmessage = function (e) {
      var board = JSON.parse(e.data);
      draw(board);
      sound.heard(board, first);
      first = false;
      state.textContent = 'Élő';
      state.className = '';
    };
    source.onerror = function () {
      state.textContent = 'Kapcsolat megszakadt, újrakapcsolódás…';
      state.className = 'lost';
      // The browser retries a cut stream by itself, but gives up after a refusal.
      if (source.readyState === EventSource.CLOSED)
        setTimeout(connect, 5000);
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
</script>
)html");
} // namespace

// Puts the first 16 of the hash's 64 hex digits into the image address. The same ticket page
// address gives the same name on each call, so a cached code stays usable, while a changed address
// gives a name the browser has not stored. Being hex digits only, the version needs no escaping
// inside the src attribute.
QByteArray boardPage(const QString &ticketPage) {
    // The code may be kept for an hour; a board reloaded after the address changed asks for
    // it under a name of its own.
    const QString version = QString::fromLatin1(
        QCryptographicHash::hash(ticketPage.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    // replace() changes its string in place, so it works on a copy and the shared constant keeps
    // its placeholders for the next call. The address goes in last: its text is then not searched
    // for the other placeholder. It is escaped because it lands in the markup as text, where a
    // plain "&" or "<" would be read as HTML.
    return htmlPage(
        QStringLiteral("Hívások"), style,
        QString(body)
            .replace(QStringLiteral("@QRSOURCE@"), QStringLiteral("/qr.svg?v=") + version)
            .replace(QStringLiteral("@TICKETPAGE@"), ticketPage.toHtmlEscaped()));
}
