#!/usr/bin/python3
"""The extension in a real headless browser, with our native host over its own stores.

usage: test_extension.py chromium|firefox [unittest options]
       test_extension.py chromium|firefox --bench N   (popup input to value shown, N keystrokes)
"""
import json
import os
import statistics
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import driver  # noqa: E402

BROWSER = sys.argv[1] if len(sys.argv) > 1 else 'chromium'
NOTE = 'from "the page" <i>'


class Popup:
    """The popup page opened in a tab of its own, reading the selection of tab `tab`."""

    def __init__(self, browser, tab=None):
        self.b = browser
        url = browser.ext + 'popup.html' + ('?tab=%d' % tab if tab is not None else '')
        self.page = browser.open(url)
        self.wait("document.body.dataset.ready === 'true' || !document.getElementById('host-missing').hidden",
                  'the popup to start')

    def js(self, expression):
        return self.b.evaluate(self.page, expression)

    def wait(self, expression, what, timeout=30):
        return driver.wait_for(lambda: self.js(expression), timeout, what=what)

    def text(self, element_id):
        return self.js('document.getElementById(%s).textContent' % json.dumps(element_id))

    def focus(self, element_id):
        if BROWSER == 'chromium':
            self.b.send('Page.bringToFront', session=self.page['session'])
        else:
            self.b.send('browsingContext.activate', {'context': self.page['context']})
        self.js('(() => { const e = document.getElementById(%s); e.focus(); '
                'return document.activeElement === e })()' % json.dumps(element_id))

    def click(self, element_id):
        self.js('document.getElementById(%s).click()' % json.dumps(element_id))

    def message(self):
        return self.wait("!document.getElementById('message').hidden && "
                         "document.getElementById('message').innerText", 'a message')


class ExtensionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.install = driver.Install()
        cypher = os.path.join(cls.install.root, 'heb.txt')
        with open(cypher, 'w') as f:
            f.write('A,1\r\nB,2\r\nE,5\r\n')
        assert cls.install.numyx('cyphers', 'import', cypher, 'Heb').returncode == 0
        assert cls.install.numyx('register-browsers').returncode == 0
        cls.server, port = driver.serve_page()
        cls.page_url = 'http://127.0.0.1:%d/index.html' % port
        try:
            cls.browser = driver.BROWSERS[BROWSER](cls.install)
        except Exception:
            cls.server.shutdown()
            cls.install.remove()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.shutdown()
        cls.server.server_close()
        if os.environ.get('DV_KEEP') is None:
            cls.install.remove()
        else:
            print('kept', cls.install.root, file=sys.stderr)

    # The reading page, with the phrase in its frame selected (with trailing blanks); the
    # tab's id as the extension knows it.
    def select_phrase(self):
        page = self.browser.open(self.page_url)
        js = lambda e: self.browser.evaluate(page, e)
        driver.wait_for(lambda: js("document.readyState === 'complete' && "
                                   "!!document.getElementById('frame').contentDocument.getElementById('phrase')"),
                        what='the reading page')
        js("(() => { const d = document.getElementById('frame').contentDocument; "
           "d.getSelection().selectAllChildren(d.getElementById('phrase')); return true })()")
        return self.browser.tab_id(self.page_url)

    def test_1_live_value(self):
        popup = Popup(self.browser)
        self.assertEqual(popup.js("[...document.getElementById('cypher').options].map(o => o.value)"),
                         ['GoN', 'Heb'])
        popup.focus('text')
        self.browser.type_text(popup.page, 'Gematria')
        popup.wait("document.getElementById('value').textContent === '38'", 'the value 38')
        if os.environ.get('DV_SHOTS'):
            self.browser.screenshot(popup.page, os.path.join(os.environ['DV_SHOTS'], BROWSER + '-popup.png'))

    def test_2_compute_value_of_the_selection(self):
        popup = Popup(self.browser, self.select_phrase())
        popup.js("(() => { const c = document.getElementById('cypher'); c.value = 'Heb'; "
                 "c.dispatchEvent(new Event('change')); return true })()")
        popup.click('compute')
        popup.wait("document.getElementById('value').textContent === '8'", 'the value under Heb')
        self.assertEqual(popup.js("document.getElementById('text').value"), 'Abe')

    def test_3_add_word_with_a_note(self):
        popup = Popup(self.browser, self.select_phrase())
        popup.js("document.getElementById('cypher').value = 'Heb'")
        popup.focus('note')
        self.browser.type_text(popup.page, NOTE)
        popup.click('add')
        self.assertIn('"Abe" = 8 under Heb', popup.message())
        self.assertIn('Word="Abe"', self.install.archive())
        listed = self.install.numyx('archive', 'list').stdout
        self.assertEqual(listed, 'Abe\t0\t%s\t8\tHeb\n' % NOTE)
        # The archived word is listed among those of the same value, as text.
        popup.wait("document.getElementById('identical').textContent.includes(%s)" % json.dumps(NOTE),
                   'the identical values')

        # The same word again: the archive's refusal, and nothing written.
        before = self.install.archive()
        popup.js("document.getElementById('message').hidden = true")
        popup.click('add')
        message = popup.message()
        self.assertIn('Archive Warning', message)
        self.assertIn('Could not add the selected cypher to the archive. Probably there is a duplicate value!',
                      message)
        self.assertEqual(self.install.archive(), before)
        if os.environ.get('DV_SHOTS'):
            self.browser.screenshot(popup.page, os.path.join(os.environ['DV_SHOTS'], BROWSER + '-add.png'))

    def test_4_note_limit(self):
        popup = Popup(self.browser)
        popup.focus('note')
        self.browser.type_text(popup.page, 'n' * 200)
        self.assertEqual(popup.js("document.getElementById('message').hidden"), True)
        self.browser.type_text(popup.page, 'n')
        self.assertIn('Max text for this item is: 200', popup.message())
        self.assertEqual(popup.js("document.getElementById('note').value.length"), 200)

    def test_5_context_menu(self):
        tab = self.select_phrase()
        call = ("%s.then(bg => %s.tabs.get(%d).then(tab => bg.valueSelection("
                "{menuItemId: 'dodevavovo-value-selection', selectionText: 'Abe   '}, tab)))")
        if BROWSER == 'chromium':
            worker = self.browser.service_worker()
            result = self.browser.evaluate(worker, call % ('Promise.resolve(self)', 'chrome', tab))
        else:
            popup = Popup(self.browser)
            result = popup.js(call % ('browser.runtime.getBackgroundPage()', 'browser', tab))
        self.assertEqual(result['text'], 'Abe')
        self.assertEqual(result['reply']['values'], [{'cypher': 'GoN', 'value': 34},
                                                     {'cypher': 'Heb', 'value': 8}])
        # The next popup shows it.
        popup = Popup(self.browser)
        popup.wait("!document.getElementById('menu-result').hidden", 'the menu result')
        self.assertIn('Heb8', popup.text('menu-values'))

    def test_6_page_links_ask_the_host(self):
        # No dodevavovo beside this host: the link's failure is told, not swallowed.
        popup = Popup(self.browser)
        popup.js("document.querySelector('footer a[data-page=archive]').click()")
        message = popup.message()
        self.assertIn('cannot start', message)
        self.assertIn('dodevavovo', message)

    def test_9_install_hint_without_the_host(self):
        self.assertEqual(self.install.numyx('register-browsers', '--unregister').returncode, 0)
        try:
            popup = Popup(self.browser)
            hint = popup.wait("!document.getElementById('host-missing').hidden && "
                              "document.getElementById('host-missing').textContent", 'the hint')
            self.assertIn('numyx register-browsers', hint)
            self.assertIn('dodevavovo package', hint)
            self.assertTrue(popup.js("document.getElementById('main').hidden"))
            if os.environ.get('DV_SHOTS'):
                self.browser.screenshot(popup.page, os.path.join(os.environ['DV_SHOTS'], BROWSER + '-hint.png'))
        finally:
            self.install.numyx('register-browsers')


# Popup input to value shown: the text box is changed and its input event fired, and the
# time runs until the popup shows the host's answer for that text.
BENCH = """(async (n) => {
  const text = document.getElementById('text'), value = document.getElementById('value');
  const times = [];
  for (let i = 0; i < n; i++) {
    const t0 = performance.now();
    const shown = new Promise(resolve => {
      const o = new MutationObserver(() => { o.disconnect(); resolve(); });
      o.observe(value, { attributes: true, attributeFilter: ['data-seq'] });
    });
    text.value = 'Gematria' + 'ab'.repeat(i %% 7);
    text.dispatchEvent(new Event('input'));
    await shown;
    times.push(performance.now() - t0);
  }
  return times;
})(%d)"""


def bench(n):
    install = driver.Install()
    try:
        assert install.numyx('register-browsers').returncode == 0
        browser = driver.BROWSERS[BROWSER](install)
        try:
            popup = Popup(browser)
            times = sorted(popup.js(BENCH % n))
            print(json.dumps({'browser': BROWSER, 'keystrokes': n,
                              'median_ms': round(statistics.median(times), 3),
                              'p90_ms': round(times[int(n * 0.9)], 3),
                              'min_ms': round(times[0], 3), 'max_ms': round(times[-1], 3)}))
        finally:
            browser.close()
    finally:
        install.remove()


if __name__ == '__main__':
    if '--bench' in sys.argv:
        bench(int(sys.argv[sys.argv.index('--bench') + 1]))
    else:
        unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
