// The kitchen screen: a station's dishes still to be made, each table's confirmation one ticket,
// newest at the bottom; a tap on a line or on 整单出菜 marks it served. The till pushes every change.
'use strict';

const params = new URLSearchParams(location.search);
const query = (params.has('station') ? 'station=' + encodeURIComponent(params.get('station')) + '&' : '') +
  (params.has('key') ? 'key=' + encodeURIComponent(params.get('key')) : '');
const LATE_MS = 15 * 60 * 1000;
let lines = [];
let skew = 0; // the till's clock less this screen's

function waited(since) { return Math.max(0, Date.now() + skew - since); }
function minutes(ms) { return Math.floor(ms / 60000) + '分钟'; }

function render(data) {
  if (data.station) document.getElementById('station').textContent = data.station;
  lines = data.lines;
  const box = document.getElementById('tickets');
  box.replaceChildren();
  const tickets = [];
  for (const l of lines) {
    let t = tickets.find(x => x.deskId === l.deskId && x.batch === l.batch);
    if (!t) { t = { deskId: l.deskId, batch: l.batch, desk: l.desk, since: l.since, lines: [] }; tickets.push(t); }
    t.lines.push(l);
  }
  for (const t of tickets) {
    const late = waited(t.since) > LATE_MS;
    box.append(el('section', { class: 'ticket' + (late ? ' late' : ''), 'data-desk': String(t.deskId), 'data-batch': String(t.batch) },
      el('div', { class: 'ticket-head' },
        el('strong', {}, t.desk), el('span', { class: 'wait', 'data-since': String(t.since) }, minutes(waited(t.since))),
        el('button', { type: 'button', class: 'bump-ticket', onclick: () => served(t.lines.map(l => l.id)) }, '整单出菜')),
      ...t.lines.map(l => el('div', { class: 'line' + (waited(l.since) > LATE_MS ? ' late' : ''), 'data-id': String(l.id), onclick: () => served([l.id]) },
        el('span', { class: 'qty' }, String(l.qty)), el('span', { class: 'title' }, l.title),
        l.notes.length ? el('span', { class: 'notes' }, notesText(l.notes)) : null))));
  }
  if (!tickets.length) box.append(el('p', { class: 'empty' }, '暂无待出菜品'));
  document.getElementById('count').textContent = lines.length ? lines.length + '项待出' : '';
  box.scrollTop = box.scrollHeight;
}

async function served(ids) {
  try {
    await ask('POST', '/api/kitchen/served?' + query, { lines: ids });
    render({ lines: lines.filter(l => !ids.includes(l.id)) });
  } catch (e) {
    if (e.status === 403) expired(e.message); else notice(e.message, true);
  }
}

function tick() {
  document.getElementById('clock').textContent = new Date(Date.now() + skew).toTimeString().slice(0, 5);
  for (const w of document.querySelectorAll('.wait')) w.textContent = minutes(waited(Number(w.dataset.since)));
  for (const t of document.querySelectorAll('.ticket')) {
    const w = t.querySelector('.wait');
    t.classList.toggle('late', waited(Number(w.dataset.since)) > LATE_MS);
  }
}

function listen() {
  const source = new EventSource('/api/kitchen/events?' + query);
  const state = document.getElementById('link-state');
  source.onopen = () => { state.textContent = '已连接'; state.className = 'ok'; };
  source.onmessage = (m) => render(JSON.parse(m.data));
  source.onerror = () => { state.textContent = '连接中断，正在重连…'; state.className = 'bad'; };
}

ask('GET', '/api/kitchen/lines?' + query).then(data => {
  skew = data.now - Date.now();
  render(data);
  listen();
  setInterval(tick, 10000);
  tick();
}).catch(e => expired(e.message));
