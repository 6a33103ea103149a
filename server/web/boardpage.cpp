#include "server/web/boardpage.h"

#include "server/web/htmlpage.h"

namespace {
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
#services li{display:flex;justify-content:space-between;gap:1em;padding:.8vh 1vw;
border-bottom:1px solid #2b4666;font-size:clamp(16px,4vh,54px)}
#services .count{font-weight:bold}
#services .name{flex:1}
#services .estimate{color:#9fb3c8;font-size:.7em;align-self:center;white-space:nowrap}
.none{color:#9fb3c8;font-size:clamp(16px,4vh,54px)}
@media (max-aspect-ratio:1/1){main{grid-template-columns:1fr;align-content:start}
#calls li{font-size:clamp(22px,8vw,64px)}#calls li.newest{font-size:clamp(28px,11vw,90px)}
#services li{font-size:clamp(16px,5vw,40px)}}
)css");

const QString body = QStringLiteral(R"html(
<header><span id="office"></span><span id="state">Kapcsolódás…</span></header>
<main>
<section><h2>Hívások</h2><ol id="calls"></ol><p id="nocalls" class="none">Még nem volt hívás.</p></section>
<aside><h2>Várakozók</h2><ul id="services"></ul></aside>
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
  var state = document.getElementById('state');
  function connect() {
    var source = new EventSource('/events');
    source.onmessage = function (e) {
      draw(JSON.parse(e.data));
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
</script>
)html");
} // namespace

QByteArray boardPage() {
    return htmlPage(QStringLiteral("Hívások"), style, body);
}
