// Background of the extension (a service worker in Chromium, an event page in Firefox):
// the context-menu entry on selected text.
'use strict';

if (typeof importScripts === 'function')
  importScripts('common.js');

const MENU_ID = 'dodevavovo-value-selection';

function createMenu() {
  api.contextMenus.removeAll(() => {
    api.contextMenus.create({
      id: MENU_ID,
      title: 'DodevAvovo: value of "%s"',
      contexts: ['selection'],
    });
  });
}
api.runtime.onInstalled.addListener(createMenu);
api.runtime.onStartup.addListener(createMenu);

// Values the selection under every cypher and leaves the result for the popup, which shows
// it next time it opens (at once when the browser lets us open it).
async function valueSelection(info, tab) {
  let text = null;
  try {
    text = await readTabSelection(tab.id);
  } catch (e) {
    // A page the extension may not script: the menu's own copy of the selection.
  }
  if (text === null)
    text = trimTrailingBlanks(info.selectionText ?? '');
  const { cypher } = await api.storage.local.get('cypher');
  let result;
  try {
    const reply = await api.runtime.sendNativeMessage(DV.HOST, { id: 1, op: 'values', text });
    result = { when: Date.now(), text, cypher: cypher ?? DV.BUILT_IN, reply };
    const chosen = reply.ok && reply.values.find(v => v.cypher === result.cypher);
    if (chosen && chosen.value !== null)
      await api.action.setBadgeText({ text: String(chosen.value) });
  } catch (e) {
    result = { when: Date.now(), text, cypher: cypher ?? DV.BUILT_IN, error: String(e && e.message || e) };
  }
  await api.storage.local.set({ menuResult: result });
  try {
    await api.action.openPopup();
  } catch (e) {
    // Not allowed here: the result waits for the next opening, as the badge tells.
  }
  return result;
}

api.contextMenus.onClicked.addListener((info, tab) => {
  if (info.menuItemId === MENU_ID)
    valueSelection(info, tab).catch(e => console.error('DodevAvovo:', e));
});
