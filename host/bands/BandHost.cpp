/*
 * Hosts in-process band components inside a window and mediates keyboard focus between them, the
 * page and the widget before them. Loading creates the component, gives it a site, asks for its
 * window, and only then adds it to the list, so a listed band has passed every step. From then on
 * an event filter on the band's widgets offers keys to the band first, while site reports and the
 * application's focus signal keep its active flag current. Closing undoes this in reverse, and at
 * exit it must precede the unloading of libraries.
 */
#include "BandHost.h"

#include "BandRegistry.h"
#include "BandSizing.h"
#include "KeyTranslation.h"
#include "core/LibraryCache.h"
#include "platform/component/ComError.h"
#include "platform/window/Window.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <set>

namespace host {

namespace {

// Every live host, so that the application's exit can close the bands of all windows.
std::set<BandHost*>& liveHosts() {
    static std::set<BandHost*> hosts;
    return hosts;
}

} // namespace

// The three interface pointers belong to one component; input is null when the component does not
// offer that interface, so each use checks it. The window is a guarded pointer because the band,
// not the host, decides when it is destroyed.
struct BandHost::Band {
    com::Guid clsid;
    QString name;
    com::ComPtr<browser::IDeskBand> deskBand;
    com::ComPtr<browser::IObjectWithSite> withSite;
    com::ComPtr<browser::IInputObject> input;
    com::ComPtr<BandSite> site;
    QPointer<QWidget> window;
    bool shown = false;
    // The band has taken the focus (its report or a UIActivateIO).
    bool active = false;
};

BandHost::BandHost(QWidget* bandArea, com::ComPtr<browser::IWebBrowser2> browser, QWidget* page)
    : QObject(bandArea)
    , m_bandArea(bandArea)
    , m_page(page)
    , m_browser(std::move(browser)) {
    liveHosts().insert(this);
    connect(qApp, &QApplication::focusChanged, this, &BandHost::onFocusChanged);
}

BandHost::~BandHost() {
    closeBands();
    liveHosts().erase(this);
}

int BandHost::loadBands() {
    for (const RegisteredBand& registered : registeredBands())
        loadBand(registered);
    return count();
}

void BandHost::fail(const QString& text) {
    m_failures << text;
    qWarning("dodevavovo: %s", qPrintable(text));
    emit bandFailed(text);
}

// Each failure returns before the band joins m_bands, so a failed band takes no index and the next
// one is still tried.
void BandHost::loadBand(const RegisteredBand& registered) {
    const QString who = QStringLiteral("Band \"%1\"").arg(registered.name);
    if (registered.library.isEmpty())
        return fail(
            who +
            QStringLiteral(": no library is registered for %1").arg(registered.clsid.toString()));
    const auto loaded = LibraryCache::instance().load(registered.library);
    if (!loaded)
        return fail(who + QStringLiteral(" is not loaded: ") + loaded.error().text);
    loader::Library* library = *loaded;

    auto band = std::make_unique<Band>();
    band->clsid = registered.clsid;
    band->name = registered.name;
    com::HRESULT hr = com::S_OK;
    band->deskBand = library->create<browser::IDeskBand>(registered.clsid, &hr);
    if (!band->deskBand)
        return fail(who +
                    QStringLiteral(": %1 offers no band %2 (%3)")
                        .arg(library->path(), registered.clsid.toString(), com::hexStatus(hr)));
    band->withSite = band->deskBand.as<browser::IObjectWithSite>();
    band->input = band->deskBand.as<browser::IInputObject>();
    if (!band->withSite)
        return fail(who + QStringLiteral(" takes no site"));

    QLayout* layout = m_bandArea->layout();
    if (!layout)
        layout = new QVBoxLayout(m_bandArea);
    // The site's callback keeps this pointer. It stays valid when the unique_ptr moves into
    // m_bands, since the Band itself does not move.
    Band* raw = band.get();
    band->site = BandSite::make(window::handleOf(m_bandArea), m_browser,
                                [this, raw](bool focus) { onFocusReport(raw, focus); });
    hr = band->withSite->SetSite(static_cast<browser::IOleWindow*>(band->site.get()));
    window::WindowHandle handle = 0;
    if (com::succeeded(hr))
        hr = band->deskBand->GetWindow(&handle);
    // A refused site, a failed GetWindow and a handle without a widget all end up as null here, so
    // they share one cleanup path; hr tells them apart for the message.
    QWidget* w = com::succeeded(hr) ? window::widgetOf(handle) : nullptr;
    if (!w) {
        // The band expects its site back before its final release, also after a refusal.
        band->withSite->SetSite(nullptr);
        band->site->disconnect();
        return fail(com::failed(hr)
                        ? who + QStringLiteral(" refused its site (%1)").arg(com::hexStatus(hr))
                        : who + QStringLiteral(" has no window"));
    }

    browser::DESKBANDINFO info;
    info.dwMask = browser::DBIM_MINSIZE | browser::DBIM_MAXSIZE | browser::DBIM_INTEGRAL |
                  browser::DBIM_ACTUAL | browser::DBIM_MODEFLAGS | browser::DBIM_BKCOLOR;
    // The band's id is the list size before it is added, so the first hosted band gets 0, equal to
    // its index. A band that gives no info is still hosted, just without these settings applied.
    if (com::succeeded(band->deskBand->GetBandInfo(static_cast<std::uint32_t>(m_bands.size()),
                                                   browser::DBIF_VIEWMODE_NORMAL, &info)))
        applyBandInfo(w, info);
    band->window = w;
    layout->addWidget(w);
    watch(w);
    m_bands.push_back(std::move(band));
    setShown(count() - 1, true);
}

QString BandHost::name(int band) const {
    return m_bands.at(band)->name;
}

bool BandHost::isShown(int band) const {
    return m_bands.at(band)->shown;
}

void BandHost::setShown(int band, bool show) {
    Band& b = *m_bands.at(band);
    b.shown = show;
    b.deskBand->ShowDW(show);
}

QWidget* BandHost::bandWindow(int band) const {
    return m_bands.at(band)->window;
}

// Each callback finds its band by class id at call time instead of keeping an index, which would
// go stale once bands close. If the band is no longer hosted, the loop matches nothing.
std::vector<BandToggle> BandHost::toggles() {
    std::vector<BandToggle> out;
    for (int i = 0; i < count(); ++i) {
        QPointer<BandHost> self(this);
        const com::Guid clsid = m_bands[i]->clsid;
        out.push_back({name(i), isShown(i), [self, clsid](bool show) {
                           if (!self)
                               return;
                           for (int j = 0; j < self->count(); ++j)
                               if (self->m_bands[j]->clsid == clsid)
                                   self->setShown(j, show);
                       }});
    }
    return out;
}

void BandHost::activate(int band) {
    Band& b = *m_bands.at(band);
    // Set before the call: if the band takes the focus with a Tab reason inside UIActivateIO, the
    // FocusIn branch of eventFilter sees it as active and does not activate it a second time.
    b.active = true;
    if (b.input)
        b.input->UIActivateIO(true, nullptr);
}

void BandHost::closeBands() {
    // Last in, first out, as the bands were stacked.
    while (!m_bands.empty()) {
        // The band leaves the list before it is hidden, so focus changes caused by hiding no
        // longer find it through bandOf and do not call back into it. The local pointer keeps it
        // alive until its site is taken away. A repeated call finds an empty list and does
        // nothing.
        std::unique_ptr<Band> band = std::move(m_bands.back());
        m_bands.pop_back();
        if (band->window)
            unwatch(band->window);
        band->deskBand->ShowDW(false);
        band->withSite->SetSite(nullptr);
        band->site->disconnect();
        // The band's release destroys its windows.
    }
}

void BandHost::closeAllBands() {
    // Iterates over a copy, so the live set may change while bands close without invalidating the
    // loop.
    for (BandHost* host : std::set<BandHost*>(liveHosts()))
        host->closeBands();
}

// Covers the descendants that exist now; the ChildAdded branch of eventFilter picks up later ones.
// Installing the same filter again only moves it, so a widget seen twice does not report twice.
void BandHost::watch(QWidget* widget) {
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

void BandHost::unwatch(QWidget* widget) {
    widget->removeEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->removeEventFilter(this);
}

// Walks up the parents, so a deeply nested control still maps to its band. A band whose window is
// gone matches nothing, as o is never null inside the loop.
BandHost::Band* BandHost::bandOf(const QObject* object) const {
    for (const auto& band : m_bands)
        for (const QObject* o = object; o; o = o->parent())
            if (o == band->window)
                return band.get();
    return nullptr;
}

bool BandHost::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded: {
        // Widgets a band adds later are watched too.
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType() && bandOf(watched))
            watch(static_cast<QWidget*>(child));
        break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        Band* band = bandOf(watched);
        if (!band || !band->input || !watched->isWidgetType())
            break;
        auto* key = static_cast<QKeyEvent*>(event);
        auto* from = static_cast<QWidget*>(watched);
        const browser::KeyMessage message = keyMessageOf(*key, window::handleOf(from));
        // While this is set, onFocusReport only records the band's report in m_gaveUp and leaves
        // the focus alone; otherwise the page would take the focus before the Tab handling below
        // decides where it goes.
        m_translating = band;
        m_gaveUp = false;
        const com::HRESULT hr = band->input->TranslateAcceleratorIO(&message);
        m_translating = nullptr;
        if (hr == com::S_OK)
            break; // the band's own widgets handle it
        // The browser processes it: Tab moves on through the band, and out of it when the
        // band gave its focus up.
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // Only the press moves the focus; acting on the release as well would move two stops for
        // one keystroke.
        if (event->type() == QEvent::KeyPress && tab) {
            // Shift+Tab can arrive as Backtab or as Tab with the Shift modifier, so both count as
            // backwards.
            const bool back =
                key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            moveOn(*band, m_gaveUp ? nullptr : from, back);
            // Swallows the key, so the widget does not move the focus once more.
            return true;
        }
        break;
    }
    case QEvent::FocusIn: {
        // Entered from the keyboard: the band chooses where its focus goes.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        Band* band = bandOf(watched);
        if (band && !band->active &&
            (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)) {
            band->active = true;
            if (band->input)
                band->input->UIActivateIO(true, nullptr);
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

std::vector<QWidget*> BandHost::tabStops(const Band& band) {
    std::vector<QWidget*> stops;
    QWidget* root = band.window;
    if (!root)
        return stops;
    // The focus chain is a ring through the whole window, so the walk ends on returning to the
    // root and skips widgets outside the band. The root itself is not a stop.
    for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain())
        if (root->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() &&
            w->isEnabled() && std::find(stops.begin(), stops.end(), w) == stops.end())
            stops.push_back(w);
    return stops;
}

// With stops A, B, C: forwards from B goes to C, forwards from C leaves for the page, and
// backwards from A leaves for m_previous, or the page when that is null. A widget that is not a
// stop goes to A forwards and leaves backwards. A null from leaves at once.
void BandHost::moveOn(Band& band, QWidget* from, bool back) {
    const std::vector<QWidget*> stops = tabStops(band);
    if (from) {
        const auto at = std::find(stops.begin(), stops.end(), from);
        QWidget* next = nullptr;
        if (at == stops.end())
            next = back || stops.empty() ? nullptr : stops.front();
        else if (back)
            next = at == stops.begin() ? nullptr : *(at - 1);
        else
            next = at + 1 == stops.end() ? nullptr : *(at + 1);
        if (next) {
            next->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return;
        }
    }
    QWidget* out = back && m_previous ? m_previous.data() : m_page.data();
    if (out)
        out->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

void BandHost::enter(int index) {
    Band& band = *m_bands.at(index);
    activate(index);
    // Read after activation, because the band may just have moved the focus. If it landed on a
    // proper stop, that choice is kept.
    QWidget* focus = QApplication::focusWidget();
    const std::vector<QWidget*> stops = tabStops(band);
    if (!stops.empty() && std::find(stops.begin(), stops.end(), focus) == stops.end())
        stops.front()->setFocus(Qt::TabFocusReason);
}

int BandHost::bandWithFocus() const {
    const QWidget* focus = QApplication::focusWidget();
    for (int i = 0; focus && i < count(); ++i)
        if (m_bands[i]->window && m_bands[i]->window->isAncestorOf(focus))
            return i;
    return -1;
}

void BandHost::onFocusReport(Band* band, bool hasFocus) {
    band->active = hasFocus;
    // During a key's translation the key's own handling moves the focus.
    if (band == m_translating) {
        m_gaveUp = !hasFocus;
        return;
    }
    // A band that gives the focus up while it holds it hands it to the page.
    QWidget* focus = QApplication::focusWidget();
    // The focus is handed over only if it is still inside this band, so a late report cannot pull
    // it away from a widget the user has already moved to.
    if (!hasFocus && m_page && focus && bandOf(focus) == band)
        m_page->setFocus(Qt::TabFocusReason);
}

void BandHost::onFocusChanged(QWidget* old, QWidget* now) {
    Band* left = old ? bandOf(old) : nullptr;
    // Moves between two widgets of one band are ignored. A null now, as when the application loses
    // the focus, counts as leaving, so the next Tab into the band activates it again.
    if (!left || (now && bandOf(now) == left))
        return;
    // The focus went elsewhere: the band is no longer the active object.
    left->active = false;
    if (left->input)
        left->input->UIActivateIO(false, nullptr);
}

void shutdownBands() {
    // The bands go first because their objects run code from these libraries, which must stay
    // loaded until the last release.
    BandHost::closeAllBands();
    LibraryCache::instance().unloadUnused();
}

} // namespace host
