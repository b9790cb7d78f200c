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

    // The engine cuts prompt() text at 10240 code units: a longer call goes in parts of
    // PART_TEXT, each behind a header the host reads without parsing the text.
    const PROMPT_LIMIT = 10240;
    const PART_TEXT = 10000;
    const SEP = '\u0001';
    function ask(text) {
        if (text.length <= PROMPT_LIMIT)
            return prompt(text, MARKER);
        // Cuts never split a surrogate pair: the engine would send each half as U+FFFD.
        const cuts = [0];
        while (cuts[cuts.length - 1] < text.length) {
            let end = Math.min(text.length, cuts[cuts.length - 1] + PART_TEXT);
            const c = text.charCodeAt(end - 1);
            if (end < text.length && c >= 0xD800 && c <= 0xDBFF)
                --end;
            cuts.push(end);
        }
        const count = cuts.length - 1;
        let answer = null;
        for (let i = 0; i < count; ++i) {
            const part = SEP + token + SEP + (i + 1) + '/' + count + SEP +
                         text.slice(cuts[i], cuts[i + 1]);
            answer = prompt(part, MARKER);
            if (answer === null || answer === undefined)
                return answer;
        }
        return answer;
    }

    // One synchronous call to the host; throws the host's error text.
    function send(kind, name, args) {
        const answer = ask(stringify({t: token, k: kind, n: String(name), a: args || []}));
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

    // The list-view control: a report-view list over the host's model, found by its
    // handle. Only the rows in sight are in the document; they are pulled from the host
    // as the list scrolls. Every cell is set as text.
    const ROW_HEIGHT = 18;
    // The engine places content in single-precision floats, exact to the pixel only below
    // 2^24 pixels: a list taller than this scrolls a span of this height and maps its
    // position onto the rows, so that rows far down a million still stand a row apart.
    const LIST_SPAN = 1 << 23;
    const LVS_SHOWSELALWAYS = 0x0008;
    const LVS_EX_FULLROWSELECT = 0x0020;
    const LVS_EX_GRIDLINES = 0x0001;
    let listStyleAdded = false;

    function addListStyle() {
        if (listStyleAdded)
            return;
        listStyleAdded = true;
        const css = document.createElement('style');
        css.textContent =
            '.dv-list{display:inline-block;box-sizing:border-box;border:1px solid #7a7a7a;' +
            'background:#fff;color:#000;font:12px sans-serif;text-align:left;outline:none;' +
            'vertical-align:top;user-select:none}' +
            '.dv-body{position:relative;overflow:auto;width:100%;box-sizing:border-box}' +
            '.dv-header{display:flex;position:sticky;top:0;z-index:1;background:#f0f0f0;' +
            'border-bottom:1px solid #a0a0a0;height:' + ROW_HEIGHT + 'px}' +
            '.dv-header>div{box-sizing:border-box;flex:none;padding:1px 4px;white-space:nowrap;' +
            'overflow:hidden;text-overflow:ellipsis;border-right:1px solid #c8c8c8}' +
            '.dv-row{display:flex;position:absolute;left:0;height:' + ROW_HEIGHT + 'px;' +
            'line-height:' + ROW_HEIGHT + 'px}' +
            '.dv-row>div{box-sizing:border-box;flex:none;padding:0 4px;white-space:nowrap;' +
            'overflow:hidden;text-overflow:ellipsis}' +
            '.dv-grid .dv-row>div{border-right:1px solid #e0e0e0;border-bottom:1px solid #e0e0e0}' +
            '.dv-list:focus .dv-sel.dv-full,.dv-list:focus .dv-sel>div:first-child' +
            '{background:#3875d7;color:#fff}' +
            '.dv-list.dv-always:not(:focus) .dv-sel.dv-full,' +
            '.dv-list.dv-always:not(:focus) .dv-sel>div:first-child{background:#d4d4d4}';
        (document.head || document.documentElement).appendChild(css);
    }

    function hostListView(obj, w, h) {
        let handle = 0;
        try {
            handle = send('list', 'create', [w, h]).value;
        } catch (e) {
            handle = 0;
        }
        addListStyle();
        const el = sized(document.createElement('div'), w || 296, h || 104);
        el.className = 'dv-list';
        el.tabIndex = 0;
        el.setAttribute('role', 'grid');
        if (obj.id)
            el.id = obj.id;
        Object.defineProperty(el, 'hWnd', {value: handle, enumerable: true});
        const body = document.createElement('div');
        body.className = 'dv-body';
        body.style.height = '100%';
        const header = document.createElement('div');
        header.className = 'dv-header';
        header.setAttribute('role', 'row');
        const spacer = document.createElement('div');
        body.append(header, spacer);
        el.append(body);
        obj.replaceWith(el);
        if (!handle)
            return;

        let state = {columns: [], count: 0, selected: -1, style: 0, exStyle: 0};
        const shown = new Map();

        // The list's full height as its rows take it, header and the room below included,
        // and the height it takes in the document.
        function fullHeight() {
            return ROW_HEIGHT * (state.count + 2);
        }
        function spanHeight() {
            return Math.min(fullHeight(), LIST_SPAN);
        }
        // How far the list is scrolled, in the rows' own pixels; the body's own scroll
        // position while the list fits its span.
        function offset() {
            const view = body.clientHeight;
            const room = spanHeight() - view;
            if (room <= 0 || fullHeight() <= LIST_SPAN)
                return body.scrollTop;
            return body.scrollTop * ((fullHeight() - view) / room);
        }
        // Scrolls to offset v; a mapped list rounds towards the side it moves to, so that a
        // row brought into sight is all there.
        function scrollToOffset(v) {
            const view = body.clientHeight;
            const room = spanHeight() - view;
            if (room <= 0 || fullHeight() <= LIST_SPAN) {
                body.scrollTop = v;
                return;
            }
            const to = v * (room / (fullHeight() - view));
            body.scrollTop = v < offset() ? Math.floor(to) : Math.ceil(to);
        }
        // Where row i stands in the document: its own place, shifted by what the mapping
        // adds (nothing while the list fits its span), in whole pixels.
        function rowTop(i) {
            return ROW_HEIGHT * (i + 1) + Math.round(body.scrollTop - offset());
        }
        function widths() {
            return state.columns.length ? state.columns.map((c) => c.width)
                                        : [Math.max(0, body.clientWidth)];
        }
        function fillRow(div, i, cells) {
            div.textContent = '';
            const ws = widths();
            const count = Math.max(ws.length, 1);
            for (let c = 0; c < count; ++c) {
                const cell = document.createElement('div');
                cell.setAttribute('role', 'gridcell');
                cell.style.width = ws[c] + 'px';
                if (state.columns[c])
                    cell.style.textAlign = state.columns[c].align;
                cell.textContent = cells[c] === undefined ? '' : String(cells[c]);
                div.appendChild(cell);
            }
            div.dataset.row = String(i);
            div.style.top = rowTop(i) + 'px';
            div.style.width = ws.reduce((a, b) => a + b, 0) + 'px';
            div.classList.toggle('dv-sel', i === state.selected);
            div.classList.toggle('dv-full', (state.exStyle & LVS_EX_FULLROWSELECT) !== 0);
        }
        // Draws the rows in sight, asking the host only for those not drawn yet.
        function render(all) {
            const first = Math.max(0, Math.floor(offset() / ROW_HEIGHT) - 1);
            const visible = Math.ceil((body.clientHeight || h || 104) / ROW_HEIGHT) + 2;
            const last = Math.min(state.count, first + visible);
            const mapped = fullHeight() > LIST_SPAN;
            for (const [i, div] of shown)
                if (all || i < first || i >= last) {
                    div.remove();
                    shown.delete(i);
                } else if (mapped) {
                    div.style.top = rowTop(i) + 'px';
                }
            let missing = first;
            while (missing < last && shown.has(missing))
                ++missing;
            if (missing >= last)
                return;
            const r = send('list', 'rows', [handle, missing, last - missing]).value;
            r.rows.forEach(function (cells, k) {
                const i = r.first + k;
                if (shown.has(i))
                    return;
                const div = document.createElement('div');
                div.className = 'dv-row';
                div.setAttribute('role', 'row');
                fillRow(div, i, cells);
                body.appendChild(div);
                shown.set(i, div);
            });
        }
        function refresh() {
            state = send('list', 'state', [handle]).value;
            header.textContent = '';
            for (const c of state.columns) {
                const cell = document.createElement('div');
                cell.setAttribute('role', 'columnheader');
                cell.style.width = c.width + 'px';
                cell.style.textAlign = c.align;
                cell.textContent = c.text;
                header.appendChild(cell);
            }
            header.style.display = state.columns.length ? '' : 'none';
            spacer.style.height = (spanHeight() - ROW_HEIGHT) + 'px';
            el.classList.toggle('dv-always', (state.style & LVS_SHOWSELALWAYS) !== 0);
            el.classList.toggle('dv-grid', (state.exStyle & LVS_EX_GRIDLINES) !== 0);
            render(true);
        }
        // The user's choice reaches the model before the page's next call.
        function select(i) {
            if (i < 0 || i >= state.count)
                return;
            state.selected = send('list', 'select', [handle, i]).value;
            for (const [k, div] of shown)
                div.classList.toggle('dv-sel', k === state.selected);
        }
        function rowOf(target) {
            const row = target && target.closest ? target.closest('.dv-row') : null;
            return row ? parseInt(row.dataset.row, 10) : -1;
        }
        body.addEventListener('scroll', function () { render(false); });
        // A mapped list moves by the wheel's own pixels, not by the span's.
        body.addEventListener('wheel', function (e) {
            // With Ctrl the wheel zooms the page: the engine's to do.
            if (fullHeight() <= LIST_SPAN || e.deltaY === 0 || e.ctrlKey)
                return;
            e.preventDefault();
            const unit = e.deltaMode === 1 ? ROW_HEIGHT : e.deltaMode === 2 ? body.clientHeight : 1;
            // Cancelled, the event's sideways part (a touchpad's) is lost unless done here.
            const side = e.deltaMode === 1 ? ROW_HEIGHT : e.deltaMode === 2 ? body.clientWidth : 1;
            body.scrollLeft += e.deltaX * side;
            scrollToOffset(offset() + e.deltaY * unit);
        }, {passive: false});
        el.addEventListener('mousedown', function (e) { select(rowOf(e.target)); });
        el.addEventListener('dblclick', function (e) {
            const i = rowOf(e.target);
            if (i < 0)
                return;
            send('list', 'activate', [handle, i]);
            fireDblClick(el);
        });
        el.addEventListener('keydown', function (e) {
            // A page is the rows in sight below the header, at least one.
            const page = Math.max(1, Math.floor((body.clientHeight || h || 104) / ROW_HEIGHT) - 1);
            const last = state.count - 1;
            const target = {
                ArrowDown: state.selected + 1,
                ArrowUp: state.selected - 1,
                PageDown: state.selected + page,
                PageUp: state.selected - page,
                Home: 0,
                End: last,
            }[e.key];
            if (target === undefined || state.count === 0)
                return;
            e.preventDefault();
            const i = Math.min(last, Math.max(0, target));
            select(i);
            const top = ROW_HEIGHT * (i + 1);
            const at = offset();
            if (top < at + ROW_HEIGHT)
                scrollToOffset(top - ROW_HEIGHT);
            else if (top + ROW_HEIGHT > at + body.clientHeight)
                scrollToOffset(top + ROW_HEIGHT - body.clientHeight);
        });
        listViews.set(handle, {refresh: refresh});
        refresh();
    }

    // The control's DblClick event: listeners of 'DblClick' and the page's
    // <SCRIPT FOR="id" EVENT="DblClick"> handlers, which the engine does not run itself.
    function fireDblClick(el) {
        el.dispatchEvent(new CustomEvent('DblClick'));
        if (!el.id)
            return;
        for (const s of document.querySelectorAll('script[for][event]')) {
            if (s.getAttribute('for') !== el.id)
                continue;
            if (!/^\s*dblclick\s*(\(\s*\))?\s*$/i.test(s.getAttribute('event')))
                continue;
            (new Function(s.text)).call(el);
        }
    }

    Object.defineProperty(window, '__dodevavovoListsChanged', {
        value: function (handles) {
            for (const h of handles)
                if (listViews.has(h))
                    listViews.get(h).refresh();
            for (let i = 0; i < window.frames.length; ++i) {
                try {
                    const f = window.frames[i];
                    if (typeof f.__dodevavovoListsChanged === 'function')
                        f.__dodevavovoListsChanged(handles);
                } catch (e) {
                    // Another origin's frame has no list views of ours.
                }
            }
        },
    });
})();
