// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';
// A press asks the server for a ticket and shows it on the screen for a while: longer when
// the printer could not print it, so the customer can note the number or read the code.
const shownMs = 10000;
const shownUnprintedMs = 30000;
// How often an idle kiosk asks for its page again, so that the services follow the
// operator's button texts without a reload (which a server away would turn into an error
// page that nobody at a kiosk can click away).
const refreshMs = 60000;
const services = document.getElementById('services');
let buttons = [];
const ticket = document.getElementById('ticket');
const message = document.getElementById('message');
const withQr = services.dataset.qr === '1';
let hideTimer = 0;
let messageTimer = 0;

function enable(on) {
  for (const b of buttons) b.disabled = !on;
}

function say(text, ms) {
  message.textContent = text;
  clearTimeout(messageTimer);
  messageTimer = setTimeout(() => { message.textContent = ''; }, ms);
}

function hideTicket() {
  clearTimeout(hideTimer);
  ticket.hidden = true;
  enable(true);
}

async function showEstimate(answer) {
  const estimate = document.getElementById('estimate');
  estimate.hidden = true;
  try {
    const reply = await fetch('/ticket.json?n=' + answer.ticket + '&id=' + encodeURIComponent(answer.id),
                              {cache: 'no-store'});
    const state = await reply.json();
    if (typeof state.estimate === 'number') {
      estimate.textContent = state.estimate === 0 ? 'Várható várakozás: 1 percen belül'
                                                  : 'Várható várakozás: kb. ' + state.estimate + ' perc';
      estimate.hidden = false;
    }
  } catch (e) { /* the ticket stands without an estimate */ }
}

function showTicket(answer, name) {
  document.getElementById('number').textContent = answer.ticket;
  document.getElementById('service').textContent = name;
  document.getElementById('ahead').textContent = 'Ön előtt: ' + answer.ahead;
  const printed = document.getElementById('printed');
  const fault = document.getElementById('fault');
  printed.hidden = !answer.printed;
  fault.hidden = answer.printed;
  fault.textContent =
    (answer.fault ? 'A nyomtató most nem nyomtat (' + answer.fault + '). ' : '') +
    'Jegyezze fel a sorszámát' + (withQr ? ', vagy olvassa be telefonjával a QR-kódot.' : '.');
  const qr = document.getElementById('qr');
  qr.hidden = !withQr;
  if (withQr)
    document.getElementById('qr-image').src =
      '/kiosk/qr.svg?n=' + answer.ticket + '&id=' + encodeURIComponent(answer.id);
  ticket.hidden = false;
  document.getElementById('close').focus();
  showEstimate(answer);
  clearTimeout(hideTimer);
  hideTimer = setTimeout(hideTicket, answer.printed ? shownMs : shownUnprintedMs);
}

async function press(button) {
  enable(false);
  try {
    const reply = await fetch('/kiosk/press', {
      method: 'POST', cache: 'no-store',
      headers: {'Content-Type': 'application/x-www-form-urlencoded'},
      body: 'button=' + button.dataset.button,
    });
    const answer = await reply.json();
    if (reply.ok) {
      showTicket(answer, button.textContent);
      return;
    }
    say(answer.error || 'A sorszámkérés nem sikerült.', 4000);
  } catch (e) {
    say('Nincs kapcsolat a központtal. Kérjük, próbálja újra.', 4000);
  }
  enable(true);
}

function takeButtons() {
  buttons = Array.from(services.querySelectorAll('.service'));
  for (const b of buttons) b.addEventListener('click', () => press(b));
}

async function refreshServices() {
  if (!ticket.hidden || buttons.some((b) => b.disabled)) return;
  try {
    const reply = await fetch('/kiosk', {cache: 'no-store'});
    if (!reply.ok) return;
    const page = new DOMParser().parseFromString(await reply.text(), 'text/html');
    const fresh = page.getElementById('services');
    if (fresh && fresh.innerHTML !== services.innerHTML && ticket.hidden) {
      services.innerHTML = fresh.innerHTML;
      takeButtons();
    }
  } catch (e) { /* the server is away: the buttons stay as they are */ }
}

takeButtons();
setInterval(refreshServices, refreshMs);
document.getElementById('close').addEventListener('click', hideTicket);
