/*
 * Creates controls by class identifier and keeps each with its container, window handle, token and
 * list views until all are destroyed together. create builds and starts a control and returns the
 * description its frame needs; the frame's token then selects the control in externalFor and
 * listsFor. The token is the only key, and lookups search the list in order.
 */
#include "PageControls.h"

#include "FrameBrowser.h"
#include "core/LibraryCache.h"
#include "platform/window/Window.h"

#include <QRandomGenerator>

namespace host {

// What must live as long as one control. destroyAll releases the references in a fixed order;
// area, which the handle was obtained from, goes last with the struct.
struct PageControls::Control {
    com::ComPtr<browser::IControlWindow> control;
    com::ComPtr<ControlContainer> container;
    // The control's window: the frame's area, known to the window system by its handle.
    std::unique_ptr<QObject> area;
    window::WindowHandle handle = 0;
    QString token;
    // The list views of the control's content frame; they go after the page object.
    std::unique_ptr<ListViews> lists;
};

namespace {

// A token no page can guess: 128 random bits.
QString newToken() {
    // Each 32-bit number is padded to 8 hex digits, so 0x1f becomes "0000001f" and every token has
    // the same length.
    QString t = QStringLiteral("dodevavovo-");
    for (int i = 0; i < 4; ++i)
        t += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
    return t;
}

} // namespace

PageControls::PageControls(QWebEnginePage* page)
    : m_page(page) {}

PageControls::~PageControls() {
    destroyAll();
}

// The control joins m_controls only as the last step, so a failed creation is never found by
// token.
com::Expected<QJsonObject> PageControls::create(const QString& clsid, int width, int height) {
    const auto id = com::Guid::parse(QStringView(clsid));
    if (!id)
        return com::Failure{com::E_INVALIDARG,
                            QStringLiteral("'%1' is no class identifier").arg(clsid)};
    auto made = LibraryCache::instance().create<browser::IControlWindow>(*id);
    if (!made)
        return made.error();
    auto c = std::make_unique<Control>();
    c->control = std::move(made).value();
    browser::Extent extent{width, height};
    // Each missing dimension is filled in separately: 300 by 0 keeps the width of 300 and takes
    // only the height from the control.
    if (width <= 0 || height <= 0) {
        browser::Extent himetric;
        if (com::failed(c->control->GetExtent(&himetric)))
            himetric = {};
        if (width <= 0)
            extent.cx = browser::himetricToPixels(himetric.cx);
        if (height <= 0)
            extent.cy = browser::himetricToPixels(himetric.cy);
    }
    c->area = std::make_unique<QObject>();
    c->handle = window::handleOf(c->area.get());
    // The token names the control's frame: its browser object navigates that frame.
    c->token = newToken();
    c->container = ControlContainer::make(c->handle, FrameBrowser::make(m_page, c->token));
    // A control that sets no address counts as failed even when OnCreate succeeds, since its frame
    // would have nothing to load.
    if (com::failed(c->control->OnCreate(c->container.get(), c->handle, extent)) ||
        c->container->address().isEmpty()) {
        c->control->OnDestroy();
        c->container->clear();
        return com::Failure{com::E_FAIL, QStringLiteral("%1 created no content").arg(clsid)};
    }
    c->lists = std::make_unique<ListViews>();
    // pushChanged is read at the time of each report, so it may be set after the control was
    // created; while it is empty, reports are dropped.
    c->lists->pushChanged = [this](const QJsonArray& handles) {
        if (pushChanged)
            pushChanged(handles);
    };
    // Built before c is moved into the list, because c is empty afterwards.
    QJsonObject frame{{QStringLiteral("address"), c->container->address()},
                      {QStringLiteral("token"), c->token},
                      {QStringLiteral("width"), extent.cx},
                      {QStringLiteral("height"), extent.cy}};
    m_controls.push_back(std::move(c));
    return frame;
}

com::IDispatch* PageControls::externalFor(const QString& token) const {
    if (token.isEmpty())
        return nullptr;
    for (const auto& c : m_controls)
        if (c->token == token)
            return c->container->external();
    return nullptr;
}

// The list views stay owned by the control, so the pointer is valid only until destroyAll.
ListViews* PageControls::listsFor(const QString& token) const {
    if (token.isEmpty())
        return nullptr;
    for (const auto& c : m_controls)
        if (c->token == token)
            return c->lists.get();
    return nullptr;
}

void PageControls::takeChangedLists(QJsonArray& handles) {
    for (auto& c : m_controls)
        c->lists->takeChanged(handles);
}

void PageControls::destroyAll() {
    // Taken out first: a control's teardown may reach the page again.
    auto controls = std::move(m_controls);
    // A moved-from vector has no guaranteed content; clearing it makes sure lookups during
    // teardown find nothing.
    m_controls.clear();
    for (auto& c : controls) {
        // OnDestroy comes first, while the container and the window handle still exist for the
        // control to use.
        c->control->OnDestroy();
        c->container->clear();
        window::release(c->handle);
        c->control.reset();
        c->container.reset();
        c->lists.reset();
    }
}

} // namespace host
