// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';
(function () {
  var number = document.getElementById('number');
  var ticket = Number(number.textContent);
  // Once the ticket is found its identity goes into the address, so that a reload or a
  // phone left on the page tomorrow follows this ticket, never a later one of its number.
  var identity = number.dataset.id;
  function follow(status) {
    if (identity || !status.id) return;
    identity = status.id;
    history.replaceState(null, '', '/ticket?n=' + ticket + '&id=' + encodeURIComponent(identity));
  }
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
  // Once per call that went out: a reload or the next poll of the same call stays quiet,
  // a clerk's repeat (a new round) rings again.
  function announceOnce(status) {
    var key = 'called-' + ticket;
    var call = status.counter + '/' + status.rounds;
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
          estimate.hidden ? '' : 'Várható várakozás: ' + (status.estimate === 0
              ? '1 percen belül' : 'kb. ' + status.estimate + ' perc');
    } else if (status.state === 'called') {
      document.getElementById('counter').textContent = status.label;
      announceOnce(status);
    }
  }
  var state = document.getElementById('state');
  // Every request has a time limit: a request the network holds is given up, and the
  // next one never waits behind it.
  var timeLimitMs = 8000;
  // The next request 1.5 s after an answer, so that a change shows within 2 s.
  var askAfterMs = 1500;
  function poll() {
    var controller = new AbortController();
    var limit = setTimeout(function () { controller.abort(); }, timeLimitMs);
    var address = '/ticket.json?n=' + ticket +
        (identity ? '&id=' + encodeURIComponent(identity) : '');
    fetch(address, {cache: 'no-store', signal: controller.signal})
      .then(function (r) { if (!r.ok) throw new Error(r.status); return r.json(); })
      .then(function (status) {
        follow(status);
        show(status);
        state.textContent = 'Élő';
        state.className = '';
        document.body.classList.remove('stale');
      })
      .catch(function () {
        state.textContent = 'Nincs kapcsolat';
        state.className = 'lost';
        document.body.classList.add('stale');
      })
      .finally(function () {
        clearTimeout(limit);
        setTimeout(poll, askAfterMs);
      });
  }
  poll();
})();
