// Shared by the popup and the background: the host's name, the texts the toolbar shows,
// and reading the selection of a tab.
'use strict';

const api = globalThis.browser ?? globalThis.chrome;

const DV = {
  HOST: 'org.dodevavovo.toolbar',
  BUILT_IN: 'GoN',
  NOTE_LIMIT: 200,
  TEXT: {
    noSelection: 'Currently there is not any text selected!',
    noWord: 'Currently there is not any word selected. or you have not entered any text.',
    noteLimit: 'Max text for this item is: 200',
    noteLimitCaption: 'Note Limit',
    warning: 'Warning',
  },
};

// Trailing blanks (spaces only, as the toolbar trims) removed.
function trimTrailingBlanks(text) {
  return text.replace(/ +$/, '');
}

// The selection of every frame of a tab, joined by line breaks; null when no frame has
// a selected range. Frames the extension may not read are left out.
async function readTabSelection(tabId) {
  const results = await api.scripting.executeScript({
    target: { tabId, allFrames: true },
    func: () => {
      const s = getSelection();
      return s && s.type === 'Range' ? String(s) : null;
    },
  });
  const found = results.map(r => r.result).filter(t => typeof t === 'string');
  return found.length ? trimTrailingBlanks(found.join('\n')) : null;
}

// What the user can do when the host cannot be reached.
function hostMissingHint(detail) {
  const why = detail ? ' (' + detail.replace(/\.$/, '') + ')' : '';
  return 'The DodevAvovo native host could not be started' + why +
    '. Install the dodevavovo package, or run "numyx register-browsers" from your build, ' +
    'then reopen this window.';
}
