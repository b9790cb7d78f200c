// The popup: the live value of the typed word, "Compute Value" for the page's selection,
// "Add Word to Dictionary", and the archived words of the same value. All valuing and
// archive work is the native host's; this page only asks and shows, always as text.
'use strict';

const $ = id => document.getElementById(id);
const ui = {
  main: $('main'), text: $('text'), cypher: $('cypher'), value: $('value'), copy: $('copy'),
  valued: $('valued'), compute: $('compute'), note: $('note'), add: $('add'),
  message: $('message'), caption: $('message-caption'), messageText: $('message-text'),
  identical: $('identical'), hostMissing: $('host-missing'),
  menuResult: $('menu-result'), menuText: $('menu-text'), menuValues: $('menu-values'),
};

// One port to the host for the popup's life: a new host process per message costs tens
// of milliseconds, a request over an open port about one.
const host = {
  port: null,
  next: 1,
  pending: new Map(),
  connect() {
    this.port = api.runtime.connectNative(DV.HOST);
    this.port.onMessage.addListener(reply => {
      const waiting = this.pending.get(reply.id);
      if (!waiting)
        return;
      this.pending.delete(reply.id);
      waiting.resolve(reply);
    });
    this.port.onDisconnect.addListener(p => {
      const error = (p && p.error) || api.runtime.lastError;
      this.port = null;
      const failure = new Error(error ? error.message : 'the host ended');
      for (const w of this.pending.values())
        w.reject(failure);
      this.pending.clear();
      showHostMissing(failure.message);
    });
  },
  // The host's reply to one request; rejects when the host cannot be reached.
  request(op, fields) {
    if (!this.port)
      this.connect();
    const id = this.next++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      try {
        this.port.postMessage(Object.assign({ id, op }, fields));
      } catch (e) {
        this.pending.delete(id);
        reject(e);
      }
    });
  },
};

function showHostMissing(detail) {
  ui.main.hidden = true;
  // The page links go through the host too.
  document.querySelector('footer').hidden = true;
  ui.hostMissing.hidden = false;
  ui.hostMissing.textContent = hostMissingHint(detail);
}

function showMessage(caption, text, isError) {
  ui.message.hidden = false;
  ui.message.classList.toggle('error', !!isError);
  ui.caption.textContent = caption;
  ui.messageText.textContent = text;
}

function clearMessage() {
  ui.message.hidden = true;
}

// A reply that is an error: its message is shown and null returned.
function okOrShow(reply) {
  if (reply.ok)
    return reply;
  showMessage(reply.error === 'busy' ? 'Busy' : 'Error', reply.message, true);
  return null;
}

let shownSeq = 0;
let followUp = null;
// While the user types, the badge and the list of identical values wait for a pause, so
// each key costs one request.
const FOLLOW_UP_MS = 120;

// Shows a value (the newest request wins over slower, older ones), then sets the badge and
// lists the archived words of that value.
function showValue(seq, text, cypher, value) {
  if (seq < shownSeq)
    return;
  shownSeq = seq;
  ui.value.textContent = String(value);
  ui.value.dataset.seq = String(seq);
  ui.valued.textContent = text ? '"' + text + '" under ' + cypher : '';
  ui.copy.disabled = false;
  clearTimeout(followUp);
  followUp = setTimeout(() => {
    api.action.setBadgeText({ text: String(value) }).catch(() => {});
    listIdentical(seq, value);
  }, FOLLOW_UP_MS);
}

async function listIdentical(seq, value) {
  const reply = await host.request('identical', { value }).catch(() => null);
  if (!reply || seq < shownSeq || !okOrShow(reply))
    return;
  ui.identical.replaceChildren(...reply.records.map(recordItem));
  if (!reply.records.length) {
    const none = document.createElement('li');
    none.className = 'muted';
    none.textContent = 'No archived word has this value.';
    ui.identical.append(none);
  }
  if (reply.truncated) {
    const more = document.createElement('li');
    more.className = 'muted';
    more.textContent = 'More words have this value; the archive page lists them all.';
    ui.identical.append(more);
  }
}

function recordItem(r) {
  const li = document.createElement('li');
  const word = document.createElement('span');
  word.textContent = r.word;
  const cypher = document.createElement('span');
  cypher.className = 'cypher';
  cypher.textContent = r.cypher;
  li.append(word, cypher);
  if (r.note) {
    const note = document.createElement('span');
    note.className = 'note';
    note.textContent = r.note;
    li.append(note);
  }
  return li;
}

let seq = 0;
// Values text under a cypher and shows it; the value, or null when the host said no.
async function value(text, cypher) {
  const mine = ++seq;
  const reply = await host.request('value', { text, cypher }).catch(() => null);
  if (!reply || !okOrShow(reply))
    return null;
  showValue(mine, text, cypher, reply.value);
  return reply.value;
}

// The live value: every change of the typed text, under the built-in cypher.
ui.text.addEventListener('input', () => {
  dropMenuResult();
  value(ui.text.value, DV.BUILT_IN);
});

// The tab whose selection is read: the active one, or ?tab=N when this page was opened in
// a tab of its own.
async function targetTab() {
  const asked = new URLSearchParams(location.search).get('tab');
  if (asked)
    return Number(asked);
  const [tab] = await api.tabs.query({ active: true, currentWindow: true });
  return tab ? tab.id : null;
}

// The page's selection (trailing blanks removed), or null when nothing is selected or
// the page cannot be read.
async function pageSelection() {
  try {
    const tab = await targetTab();
    return tab === null ? null : await readTabSelection(tab);
  } catch (e) {
    return null;
  }
}

ui.compute.addEventListener('click', async () => {
  clearMessage();
  dropMenuResult();
  const text = await pageSelection();
  if (text === null) {
    showMessage(DV.TEXT.warning, DV.TEXT.noSelection);
    return;
  }
  if (!text)
    return;
  ui.text.value = text;
  await value(text, ui.cypher.value);
});

ui.add.addEventListener('click', async () => {
  clearMessage();
  // A found selection is used even when it is empty.
  const selected = await pageSelection();
  const word = selected !== null ? selected : ui.text.value;
  if (!word) {
    showMessage(DV.TEXT.warning, DV.TEXT.noWord);
    return;
  }
  const cypher = ui.cypher.value;
  ui.text.value = word;
  const reply = await host.request('add', { word, cypher, note: ui.note.value }).catch(() => null);
  if (!reply || !okOrShow(reply))
    return;
  showValue(++seq, word, cypher, reply.value);
  if (!reply.added) {
    showMessage(reply.caption, reply.message);
    return;
  }
  ui.note.value = '';
  let text = '"' + word + '" = ' + reply.value + ' under ' + cypher + '.';
  if (reply.upload && reply.upload.stopped)
    text += ' The upload stopped (' + reply.upload.error + '); the word stays pending.';
  showMessage('Archived', text);
});

// The note takes 200 characters; trying to type beyond says so, as the word dialog does.
ui.note.addEventListener('beforeinput', e => {
  const selected = ui.note.selectionEnd - ui.note.selectionStart;
  const adding = e.data ? e.data.length : 0;
  if (e.inputType.startsWith('insert') && ui.note.value.length - selected + adding > DV.NOTE_LIMIT &&
      adding > 0) {
    e.preventDefault();
    showMessage(DV.TEXT.noteLimitCaption, DV.TEXT.noteLimit);
  }
});
ui.note.addEventListener('input', () => {
  if (ui.note.value.length > DV.NOTE_LIMIT) {
    ui.note.value = ui.note.value.slice(0, DV.NOTE_LIMIT);
    showMessage(DV.TEXT.noteLimitCaption, DV.TEXT.noteLimit);
  }
});

ui.copy.addEventListener('click', () => {
  navigator.clipboard.writeText(ui.value.textContent).catch(() => {});
});

ui.cypher.addEventListener('change', () => {
  api.storage.local.set({ cypher: ui.cypher.value });
});

for (const link of document.querySelectorAll('footer a[data-page]')) {
  link.addEventListener('click', async e => {
    e.preventDefault();
    const reply = await host.request('open', { page: link.dataset.page }).catch(() => null);
    if (reply && okOrShow(reply))
      window.close();
  });
}

// A context-menu result stays on show this long in every popup opened after it, unless the
// user moves on to another word.
const MENU_RESULT_MS = 60000;

function dropMenuResult() {
  if (ui.menuResult.hidden)
    return;
  ui.menuResult.hidden = true;
  api.storage.local.remove('menuResult');
}

// The selection valued from the context menu, when that is why the popup opened.
async function showMenuResult() {
  const { menuResult } = await api.storage.local.get('menuResult');
  if (!menuResult || !(Date.now() - menuResult.when < MENU_RESULT_MS))
    return;
  ui.menuResult.hidden = false;
  ui.menuText.textContent = menuResult.text;
  if (menuResult.error || !menuResult.reply.ok) {
    showMessage('Error', menuResult.error || menuResult.reply.message, true);
    return;
  }
  ui.menuValues.replaceChildren(...menuResult.reply.values.map(v => {
    const tr = document.createElement('tr');
    tr.classList.toggle('chosen', v.cypher === menuResult.cypher);
    const name = document.createElement('td');
    name.textContent = v.cypher;
    const n = document.createElement('td');
    n.textContent = v.value === null ? '—' : String(v.value);
    tr.append(name, n);
    return tr;
  }));
}

async function start() {
  let hello;
  try {
    hello = await host.request('hello', {});
  } catch (e) {
    return; // the disconnect has shown the hint
  }
  if (!hello.ok && hello.error === 'busy') {
    // Another program holds the stores: say so and ask again.
    showMessage('Busy', hello.message, true);
    setTimeout(start, 2000);
    return;
  }
  if (!hello.ok) {
    showHostMissing(hello.message);
    return;
  }
  clearMessage();
  const { cypher } = await api.storage.local.get('cypher');
  ui.cypher.replaceChildren(...hello.cyphers.map(name => {
    const o = document.createElement('option');
    o.value = name;
    o.textContent = name;
    return o;
  }));
  if (cypher && hello.cyphers.includes(cypher))
    ui.cypher.value = cypher;
  document.body.dataset.ready = 'true';
  await showMenuResult();
}
start();
