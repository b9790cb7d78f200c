// ==UserScript==
// @name dodevavovo-page
// @include res:*
// ==/UserScript==
// Runs at document creation in every res: frame, before the page's own scripts: defines
// window.external over the host's bridge and turns OBJECT elements into page controls.
(function () {
    'use strict';
    const MARKER = 'dodevavovo-bridge/1';
    const LISTVIEW = '{58DA8D8A-9D6A-101B-AFC0-4210102A8DA7}';
    // The host names a control's frame after the token of its page object.
    const token = String(window.name || '');
    // Our own references: a page script that replaces these cannot redirect the bridge.
    const prompt = window.prompt.bind(window);
    const stringify = JSON.stringify;
    const parse = JSON.parse;
    const listViews = new Map();
    let unloadRun = false;
    let leaving = false;

    function plain(v) {
        const t = typeof v;
        return t === 'number' || t === 'string' || t === 'boolean' ? v : null;
    }

    // One synchronous call to the host; throws the host's error text.
    function send(kind, name, args) {
        const answer = prompt(stringify({t: token, k: kind, n: String(name), a: args || []}), MARKER);
        if (answer === null || answer === undefined) {
            // Chromium refuses prompt() while a document unloads; the host ran this
            // page's unload work before.
            if (leaving)
                return {value: undefined};
            throw new Error('window.external is not available');
        }
        const r = parse(answer);
        if (r.lists)
            for (const h of r.lists)
                if (listViews.has(h))
                    listViews.get(h).refresh();
        if ('error' in r)
            throw new Error(r.error);
        return r;
    }

    const methods = new Map();
    const external = new Proxy(Object.create(null), {
        get(target, name) {
            if (typeof name !== 'string')
                return undefined;
            if (methods.has(name))
                return methods.get(name);
            const r = send('get', name);
            if (r.method) {
                const f = function (...args) { return send('call', name, args.map(plain)).value; };
                methods.set(name, f);
                return f;
            }
            return r.value;
        },
        set(target, name, value) {
            if (typeof name !== 'string')
                return false;
            send('put', name, [plain(value)]);
            return true;
        },
        defineProperty() { return false; },
        deleteProperty() { return false; },
    });
    Object.defineProperty(window, 'external',
                          {value: external, writable: false, enumerable: true, configurable: false});

    // The page's unload work, run by the host while prompt() still works; the browser's
    // own unload event later finds it done.
    function runUnload() {
        if (unloadRun)
            return;
        unloadRun = true;
        window.dispatchEvent(new Event('unload'));
    }
    window.addEventListener('unload', function (e) {
        if (!e.isTrusted)
            return;
        leaving = true;
        if (unloadRun)
            e.stopImmediatePropagation();
    }, true);
    Object.defineProperty(window, '__dodevavovoLeave', {
        value: function () {
            runUnload();
            leaving = true;
            for (let i = 0; i < window.frames.length; ++i) {
                try {
                    const f = window.frames[i];
                    if (typeof f.__dodevavovoLeave === 'function')
                        f.__dodevavovoLeave();
                } catch (e) {
                    // A frame of another origin has no unload work of ours.
                }
            }
        },
    });

    function extentOf(el, attr) {
        const m = /^\s*(\d+)(px)?\s*$/i.exec(el.getAttribute(attr) || el.style[attr] || '');
        return m ? parseInt(m[1], 10) : 0;
    }

    function sized(el, w, h) {
        el.style.display = 'inline-block';
        el.style.boxSizing = 'border-box';
        el.style.width = w + 'px';
        el.style.height = h + 'px';
        return el;
    }

    // A page control: the host creates the class and answers the frame of its content.
    function hostControl(obj, clsid, w, h) {
        let r = null;
        try {
            r = send('control', clsid, [w, h]).value;
        } catch (e) {
            r = null;
        }
        // A control that cannot be created leaves an empty area.
        const el = document.createElement(r ? 'iframe' : 'div');
        if (obj.id)
            el.id = obj.id;
        sized(el, r ? r.width : w, r ? r.height : h);
        if (r) {
            el.name = r.token;
            el.style.border = '0';
            el.src = r.address;
        }
        obj.replaceWith(el);
    }

    const done = new WeakSet();
    function upgrade(obj) {
        if (done.has(obj))
            return;
        done.add(obj);
        const m = /^\s*clsid:\s*\{?([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})\}?\s*$/i
                      .exec(obj.getAttribute('classid') || '');
        if (!m)
            return;
        const clsid = '{' + m[1].toUpperCase() + '}';
        const w = extentOf(obj, 'width');
        const h = extentOf(obj, 'height');
        if (clsid === LISTVIEW)
            hostListView(obj, w, h);
        else
            hostControl(obj, clsid, w, h);
    }

    function scan(node) {
        if (node.nodeType !== 1)
            return;
        if (node.tagName === 'OBJECT')
            upgrade(node);
        for (const o of node.querySelectorAll('object'))
            upgrade(o);
    }
    new MutationObserver(function (records) {
        for (const r of records)
            for (const n of r.addedNodes)
                scan(n);
    }).observe(document, {childList: true, subtree: true});

    //@LISTVIEW@
})();
