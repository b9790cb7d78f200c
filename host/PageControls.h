#pragma once

#include "ControlContainer.h"
#include "ListViews.h"
#include "platform/browser/ControlHosting.h"
#include "platform/component/Expected.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWebEnginePage;

namespace host {

// The page controls of one page's current document: each a class created through the
// registry, its container and its window (an object of the window system standing for
// the control's frame), and the token its frame presents on the bridge.
class PageControls {
public:
    // The controls of page's documents.
    explicit PageControls(QWebEnginePage* page);
    ~PageControls();
    PageControls(const PageControls&) = delete;
    PageControls& operator=(const PageControls&) = delete;

    // Creates the control of class clsid at the OBJECT's size (0 where the page gives
    // none: the control's own extent). Gives {address, token, width, height} for the
    // frame, or why the control cannot be created.
    com::Expected<QJsonObject> create(const QString& clsid, int width, int height);

    // The page object of the frame that presents token; null for any other token.
    com::IDispatch* externalFor(const QString& token) const;
    // The list views of the frame that presents token; null for any other token.
    ListViews* listsFor(const QString& token) const;
    // Appends the handles of every list view that changed (see ListViews::takeChanged).
    void takeChangedLists(QJsonArray& handles);
    // Where list views report changes made outside a call.
    std::function<void(const QJsonArray&)> pushChanged;

    bool isEmpty() const { return m_controls.empty(); }
    int count() const { return int(m_controls.size()); }

    // Destroys every control: its window goes (OnDestroy), then the control, its
    // container and its page object are released.
    void destroyAll();

private:
    struct Control;
    QWebEnginePage* m_page = nullptr;
    std::vector<std::unique_ptr<Control>> m_controls;
};

} // namespace host
