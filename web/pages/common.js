// Shared by the phones' page and the kitchen screen. Everything shown is set as text, never as
// markup: names and notes come from the till and the guests.
'use strict';

function el(tag, attrs, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (k === 'class') e.className = v;
    else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
    else if (k.startsWith('data-')) e.setAttribute(k, v);
    else e[k] = v;
  }
  for (const c of children) if (c !== null && c !== undefined) e.append(typeof c === 'string' ? document.createTextNode(c) : c);
  return e;
}

function yuan(cents) {
  const sign = cents < 0 ? '-' : '';
  const a = Math.abs(cents);
  return sign + '￥' + Math.floor(a / 100) + '.' + String(a % 100).padStart(2, '0');
}

function notesText(notes) {
  return (notes || []).map(n => n.price ? n.title + '+' + yuan(n.price) : n.title).join('、');
}

let noticeTimer = 0;
function notice(text, bad) {
  const n = document.getElementById('notice');
  n.textContent = text;
  n.className = bad ? 'bad' : '';
  n.hidden = false;
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => { n.hidden = true; }, 4000);
}

function expired(text) {
  document.getElementById('expired-text').textContent = text;
  document.getElementById('expired').hidden = false;
}

// A request to the till: the answer's JSON, or an Error whose message is the till's words.
async function ask(method, url, body) {
  const options = { method, headers: {} , cache: 'no-store' };
  if (body !== undefined) {
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body);
  }
  let reply;
  try {
    reply = await fetch(url, options);
  } catch (e) {
    const err = new Error('连不上收银系统，请稍后再试或呼叫服务员');
    err.status = 0;
    throw err;
  }
  let data = {};
  try { data = await reply.json(); } catch (e) { data = {}; }
  if (!reply.ok) {
    const err = new Error(data.error || ('出错了（' + reply.status + '）'));
    err.status = reply.status;
    throw err;
  }
  return data;
}
