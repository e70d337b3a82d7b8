// The guests' page: the till's menu, a cart kept on the phone, 提交订单, what the table has ordered,
// and 呼叫服务员. Prices shown are the till's; the till prices the order again when it arrives.
'use strict';

const params = new URLSearchParams(location.search);
const table = 'd=' + encodeURIComponent(params.get('d') || '') + '&k=' + encodeURIComponent(params.get('k') || '');
const state = { menu: null, category: 0, cart: [], sheet: null, version: '', sending: false };

function dishOf(id) { return state.menu.dishes.find(d => d.id === id); }
function specOf(dish, id) { return (dish.specs || []).find(s => s.id === id); }
function notesFor(dish) { return state.menu.notes.filter(n => n.cid === 0 || n.cid === dish.cid); }

function unitPrice(line) {
  const dish = dishOf(line.dish);
  const spec = specOf(dish, line.spec);
  let p = spec ? spec.price : dish.price;
  for (const id of line.notes) { const n = state.menu.notes.find(x => x.id === id); if (n) p += n.price; }
  return p;
}

function lineKey(l) { return l.dish + '/' + l.spec + '/' + l.notes.join(',') + '/' + l.note; }

function addToCart(line) {
  const same = state.cart.find(l => lineKey(l) === lineKey(line));
  if (same) same.qty = Math.min(99, same.qty + line.qty);
  else state.cart.push(line);
  renderCart();
}

function renderCategories() {
  const list = document.getElementById('categories');
  list.replaceChildren();
  const used = state.menu.categories.filter(c => state.menu.dishes.some(d => d.cid === c.id));
  const all = [{ id: 0, title: '全部' }].concat(used);
  for (const c of all)
    list.append(el('li', { class: c.id === state.category ? 'on' : '', 'data-id': String(c.id), onclick: () => { state.category = c.id; renderMenu(); } }, c.title));
}

function renderMenu() {
  renderCategories();
  const box = document.getElementById('dishes');
  box.replaceChildren();
  const dishes = state.menu.dishes.filter(d => state.category === 0 || d.cid === state.category);
  if (!dishes.length) box.append(el('p', { class: 'empty' }, '暂无菜品'));
  for (const d of dishes) {
    const hasSpecs = d.specs && d.specs.length > 0;
    const price = hasSpecs ? yuan(Math.min(...d.specs.map(s => s.price))) + '起' : yuan(d.price);
    const inCart = state.cart.filter(l => l.dish === d.id).reduce((a, l) => a + l.qty, 0);
    box.append(el('div', { class: 'dish', 'data-id': String(d.id) },
      el('div', { class: 'dish-name', onclick: () => openSheet(d) }, d.title, el('small', {}, notesFor(d).length ? '可选做法' : '')),
      el('span', { class: 'dish-price' }, price),
      inCart ? el('span', { class: 'dish-count' }, String(inCart)) : null,
      el('button', { type: 'button', class: hasSpecs ? 'add specs' : 'add', onclick: () => hasSpecs ? openSheet(d) : addToCart({ dish: d.id, spec: 0, qty: 1, notes: [], note: '' }) },
        hasSpecs ? '选规格' : '+')));
  }
}

function openSheet(dish) {
  state.sheet = { dish: dish.id, spec: dish.specs && dish.specs.length ? dish.specs[0].id : 0, qty: 1, notes: [], note: '' };
  document.getElementById('sheet-title').textContent = dish.title;
  const specs = document.getElementById('sheet-specs');
  specs.replaceChildren();
  for (const s of dish.specs || [])
    specs.append(el('button', { type: 'button', class: 'option spec-option', 'data-id': String(s.id), onclick: () => { state.sheet.spec = s.id; renderSheet(); } },
      s.title + ' ' + yuan(s.price)));
  const notes = document.getElementById('sheet-notes');
  notes.replaceChildren();
  for (const n of notesFor(dish))
    notes.append(el('button', { type: 'button', class: 'option note-option', 'data-id': String(n.id), onclick: () => {
      const i = state.sheet.notes.indexOf(n.id);
      if (i >= 0) state.sheet.notes.splice(i, 1); else if (state.sheet.notes.length < 10) state.sheet.notes.push(n.id);
      renderSheet();
    } }, n.price ? n.title + ' +' + yuan(n.price) : n.title));
  document.getElementById('own-note').value = '';
  document.getElementById('sheet').hidden = false;
  renderSheet();
}

function renderSheet() {
  const s = state.sheet;
  for (const b of document.querySelectorAll('.spec-option')) b.classList.toggle('on', Number(b.dataset.id) === s.spec);
  for (const b of document.querySelectorAll('.note-option')) b.classList.toggle('on', s.notes.includes(Number(b.dataset.id)));
  document.getElementById('sheet-qty').textContent = String(s.qty);
  document.getElementById('sheet-price').textContent = yuan(unitPrice(s) * s.qty);
}

function renderCart() {
  const count = state.cart.reduce((a, l) => a + l.qty, 0);
  const total = state.cart.reduce((a, l) => a + unitPrice(l) * l.qty, 0);
  document.getElementById('cart-count').textContent = String(count);
  document.getElementById('cart-total').textContent = yuan(total);
  document.getElementById('submit').disabled = count === 0 || state.sending;
  const list = document.getElementById('cart-lines');
  list.replaceChildren();
  state.cart.forEach((l, i) => {
    const dish = dishOf(l.dish);
    const spec = specOf(dish, l.spec);
    const chosen = l.notes.map(id => state.menu.notes.find(n => n.id === id)).filter(Boolean);
    if (l.note) chosen.push({ title: l.note, price: 0 });
    list.append(el('li', { class: 'cart-line' },
      el('div', {}, dish.title + (spec ? '（' + spec.title + '）' : ''), el('small', {}, notesText(chosen))),
      el('span', {}, yuan(unitPrice(l) * l.qty)),
      el('div', { class: 'quantity' },
        el('button', { type: 'button', onclick: () => { l.qty -= 1; if (l.qty <= 0) state.cart.splice(i, 1); renderCart(); } }, '−'),
        el('span', {}, String(l.qty)),
        el('button', { type: 'button', onclick: () => { l.qty = Math.min(99, l.qty + 1); renderCart(); } }, '+'))));
  });
  if (state.menu) renderMenu();
}

function renderTable(t) {
  const orders = document.getElementById('orders');
  orders.replaceChildren();
  for (const o of t.orders) {
    orders.append(el('div', { class: 'order' + (o.pending ? ' pending' : ''), 'data-id': String(o.id) },
      el('div', { class: 'order-head' }, el('span', {}, '扫码订单 ' + o.time), el('strong', { class: 'order-state' }, o.state)),
      o.reason ? el('p', { class: 'reason' }, o.reason) : null,
      el('ul', {}, ...o.lines.map(l => el('li', {}, l.title + ' × ' + l.qty, el('small', {}, notesText(l.notes))))),
      el('p', { class: 'sum' }, '合计 ' + yuan(o.total))));
  }
  const lines = document.getElementById('lines');
  lines.replaceChildren();
  for (const l of t.lines)
    lines.append(el('li', { class: 'table-line' }, el('div', {}, l.title + ' × ' + l.qty, el('small', {}, notesText(l.notes))),
      el('span', { class: 'line-state' }, l.state), el('span', {}, yuan(l.amount))));
  if (!t.lines.length) lines.append(el('li', { class: 'empty' }, '还没有已确认的菜品'));
  document.getElementById('lines-total').textContent = yuan(t.total);
  const pending = t.orders.filter(o => o.pending).length;
  document.getElementById('ordered-count').textContent = t.lines.length + pending ? '(' + (t.lines.length + pending) + ')' : '';
  const call = document.getElementById('call');
  call.textContent = t.calling ? '已呼叫服务员' : '呼叫服务员';
  call.classList.toggle('on', !!t.calling);
}

async function loadMenu() {
  const menu = await ask('GET', '/api/menu?' + table);
  state.menu = menu;
  document.getElementById('shop').textContent = menu.shop || '';
  document.getElementById('desk').textContent = menu.desk || '';
  // What went off the menu leaves the cart at once.
  const before = state.cart.length;
  state.cart = state.cart.filter(l => { const d = dishOf(l.dish); return d && (!l.spec || specOf(d, l.spec)) && l.notes.every(id => menu.notes.some(n => n.id === id)); });
  if (state.cart.length < before) notice('有菜品已下架，已从购物车移除', true);
  if (state.category && !menu.categories.some(c => c.id === state.category)) state.category = 0;
  renderCart();
  renderMenu();
}

function failed(e) {
  if (e.status === 403) { expired(e.message); return; }
  notice(e.message, true);
}

function show(view) {
  document.getElementById('menu-view').hidden = view !== 'menu';
  document.getElementById('ordered-view').hidden = view !== 'ordered';
  document.getElementById('cart-bar').hidden = view !== 'menu';
  document.getElementById('tab-menu').classList.toggle('on', view === 'menu');
  document.getElementById('tab-ordered').classList.toggle('on', view === 'ordered');
}

function listen() {
  const source = new EventSource('/api/events?' + table);
  source.onmessage = (m) => {
    const data = JSON.parse(m.data);
    if (data.expired) {
      source.close();
      expired(data.expired);
      return;
    }
    if (data.menu !== state.version) {
      const first = state.version === '';
      state.version = data.menu;
      if (!first) loadMenu().catch(failed);
    }
    renderTable(data.table);
  };
  source.onerror = () => {
    // The code may have gone out of date (the table was settled): asked once, the answer tells.
    ask('GET', '/api/table?' + table).then(renderTable).catch(e => { if (e.status === 403) { source.close(); expired(e.message); } });
  };
}

document.getElementById('tab-menu').onclick = () => show('menu');
document.getElementById('tab-ordered').onclick = () => show('ordered');
document.getElementById('sheet-close').onclick = () => { document.getElementById('sheet').hidden = true; };
document.getElementById('sheet-less').onclick = () => { state.sheet.qty = Math.max(1, state.sheet.qty - 1); renderSheet(); };
document.getElementById('sheet-more').onclick = () => { state.sheet.qty = Math.min(99, state.sheet.qty + 1); renderSheet(); };
document.getElementById('sheet-add').onclick = () => {
  const note = document.getElementById('own-note').value.trim().slice(0, 40);
  addToCart({ dish: state.sheet.dish, spec: state.sheet.spec, qty: state.sheet.qty, notes: state.sheet.notes.slice().sort((a, b) => a - b), note });
  document.getElementById('sheet').hidden = true;
};
document.getElementById('cart-open').onclick = () => { document.getElementById('cart').hidden = false; };
document.getElementById('cart-close').onclick = () => { document.getElementById('cart').hidden = true; };
document.getElementById('cart-clear').onclick = () => { state.cart = []; renderCart(); };
document.getElementById('submit').onclick = async () => {
  if (!state.cart.length || state.sending) return;
  state.sending = true;
  renderCart();
  try {
    const lines = state.cart.map(l => ({ dish: l.dish, spec: l.spec, qty: l.qty, notes: l.notes, note: l.note }));
    const done = await ask('POST', '/api/order?' + table, { lines });
    state.cart = [];
    document.getElementById('cart').hidden = true;
    notice(done.state);
    renderTable(await ask('GET', '/api/table?' + table));
    show('ordered');
  } catch (e) {
    failed(e);
    if (e.status === 409) loadMenu().catch(failed);
  } finally {
    state.sending = false;
    renderCart();
  }
};
document.getElementById('call').onclick = async () => {
  try {
    await ask('POST', '/api/call?' + table, {});
    notice('已呼叫服务员，请稍候');
    renderTable(await ask('GET', '/api/table?' + table));
  } catch (e) { failed(e); }
};

loadMenu().then(() => ask('GET', '/api/table?' + table)).then(t => { renderTable(t); listen(); }).catch(failed);
