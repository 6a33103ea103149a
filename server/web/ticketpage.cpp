// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/web/ticketpage.h"

#include "server/web/htmlpage.h"

#include <QRegularExpression>

namespace {
// Builds the two phone pages behind /ticket: a form asking for a number, and a page following one
// number by polling. A query's text goes through parseTicketParameter first, and the number it
// yields is what ticketPage writes into the markup and the script. From then on the browser does
// the work: the script fetches /ticket.json, copies the answer into the elements and sets
// data-state on the body, and the style rules keyed on that attribute decide which block is seen.
// Both pages share the one style, and htmlPage wraps title, style and body into the final bytes.
const QString style = QStringLiteral(R"css(
*{box-sizing:border-box}
body{margin:0;font-family:'DejaVu Sans',sans-serif;background:#0f1b2a;color:#f4f6f8;
text-align:center;padding:4vw;font-size:clamp(18px,5vw,32px)}
h1{font-size:1em;font-weight:normal;color:#9fb3c8;margin:1em 0 .2em}
#number{font-size:clamp(64px,30vw,200px);font-weight:bold;line-height:1}
#service{font-size:1.2em;margin:.3em 0 1em}
#ahead,#estimate{font-size:1.3em;margin:.4em 0}
#called{display:none;background:#f2b705;color:#10151c;border-radius:1em;padding:.6em;margin:1em 0}
#counter{display:block;font-size:clamp(48px,22vw,160px);font-weight:bold;line-height:1.1}
body[data-state=called] #called{display:block}
body[data-state=called] #waiting,body[data-state=unknown] #waiting{display:none}
#unknown{display:none;color:#ffb4a8}
body[data-state=unknown] #unknown{display:block}
#state{color:#9fb3c8;font-size:.7em;margin-top:2em}
#state.lost{color:#ffb4a8}
button,input{font:inherit;padding:.4em .8em;border-radius:.4em;border:0}
a{color:#9fb3c8}
)css");

// Both %1 marks, in the heading and in the script, are filled by a single arg() call, so no other
// percent sign followed by a digit may appear in this text. The next poll is set 2.5 seconds after
// the last one ended, failed or not, so requests do not overlap. Browsers hold audio back until
// the user acts, hence the button and the first touch. The session remembers the last counter
// announced: a reload at counter 3 stays quiet, a later call to counter 5 chimes. The gain ramps
// use 0.0001 because an exponential ramp cannot reach zero.
const QString pageBody = QStringLiteral(R"html(
<h1>Sorszám</h1>
<div id="number">%1</div>
<div id="service"></div>
<div id="waiting"><p id="ahead"></p><p id="estimate" hidden></p></div>
<div id="called">Önt várják:<span id="counter"></span></div>
<p id="unknown">Ez a sorszám most nem vár és nem hívták. Nézze meg a jegyen a számot.</p>
<p><button id="sound" type="button">Hangjelzés bekapcsolása</button></p>
<p id="state">Kapcsolódás…</p>
<p><a href="/ticket">Másik sorszám</a></p>
<script>
'use strict';
(function () {
  var ticket = %1;
  var audio = null;
  function unlockSound() {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    if (!audio) audio = new Context();
    audio.resume();
    document.getElementById('sound').hidden = true;
  }
  document.getElementById('sound').addEventListener('click', unlockSound);
  document.addEventListener('touchend', unlockSound, {once: true});
  // Two short tones, made here: no file, no network.
  function chime() {
    if (!audio) return;
    [[660, 0], [880, 0.25]].forEach(function (tone) {
      var osc = audio.createOscillator(), gain = audio.createGain();
      var at = audio.currentTime + tone[1];
      osc.frequency.value = tone[0];
      gain.gain.setValueAtTime(0.0001, at);
      gain.gain.exponentialRampToValueAtTime(0.4, at + 0.02);
      gain.gain.exponentialRampToValueAtTime(0.0001, at + 0.6);
      osc.connect(gain).connect(audio.destination);
      osc.start(at);
      osc.stop(at + 0.65);
    });
  }
  // Once per call: a reload or the next poll of the same call stays quiet.
  function announceOnce(status) {
    var key = 'called-' + ticket;
    var call = String(status.counter);
    if (sessionStorage.getItem(key) === call) return;
    sessionStorage.setItem(key, call);
    chime();
    if (navigator.vibrate) navigator.vibrate([300, 150, 300]);
  }
  function show(status) {
    document.body.dataset.state = status.state;
    document.getElementById('service').textContent =
        status.name ? status.name : (status.service ? status.service + '. szolgáltatás' : '');
    if (status.state === 'waiting') {
      document.getElementById('ahead').textContent = 'Ön előtt: ' + status.ahead;
      var estimate = document.getElementById('estimate');
      estimate.hidden = status.estimate === undefined;
      estimate.textContent =
          estimate.hidden ? '' : 'Várható várakozás: kb. ' + status.estimate + ' perc';
    } else if (status.state === 'called') {
      document.getElementById('counter').textContent = status.label;
      announceOnce(status);
    }
  }
  var state = document.getElementById('state');
  function poll() {
    fetch('/ticket.json?n=' + ticket, {cache: 'no-store'})
      .then(function (r) { if (!r.ok) throw new Error(r.status); return r.json(); })
      .then(function (status) {
        show(status);
        state.textContent = 'Élő';
        state.className = '';
      })
      .catch(function () {
        state.textContent = 'Kapcsolat megszakadt, újrapróbálás…';
        state.className = 'lost';
      })
      .finally(function () { setTimeout(poll, 2500); });
  }
  poll();
})();
</script>
)html");

// Submitting leads to /ticket?n=17, the address that serves the following page. The pattern only
// helps the person typing; the number is checked again by parseTicketParameter. This text does not
// pass through arg().
const QString formBody = QStringLiteral(R"html(
<h1>Sorszám követése</h1>
<form method="get" action="/ticket">
<p><input name="n" inputmode="numeric" pattern="[0-9]{1,3}" maxlength="3" required
 autofocus aria-label="Sorszám" placeholder="Sorszám"></p>
<p><button type="submit">Követés</button></p>
</form>
<p>Írja be a jegyén álló sorszámot: ez az oldal mutatja, hányan vannak Ön előtt, és
jelez, amikor Önt hívják.</p>
)html");
} // namespace

std::optional<quint16> parseTicketParameter(const QString &text) {
    // Static, so the expression is compiled once and reused by later calls.
    static const QRegularExpression shape(QStringLiteral("^[0-9]{1,3}$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    // At most three digits get here, so the value is no more than 999 and the narrowing to quint16
    // loses nothing.
    const int number = text.toInt();
    // The pattern lets zeroes through: "007" gives 7, while "000" gives 0, which is no ticket and
    // is turned down here.
    return number >= 1 ? std::optional<quint16>(quint16(number)) : std::nullopt;
}

QByteArray ticketPage(quint16 ticket) {
    // Only the body goes through arg(); the style is handed over as it is. The ticket is a plain
    // number, so it can stand as a literal in the script.
    return htmlPage(QStringLiteral("%1. sorszám").arg(ticket), style, pageBody.arg(ticket));
}

QByteArray ticketFormPage() {
    return htmlPage(QStringLiteral("Sorszám követése"), style, formBody);
}
