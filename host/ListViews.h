#pragma once

#include "core/BridgeCall.h"
#include "platform/window/ListViewModel.h"
#include "platform/window/Window.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace host {

// The list-view controls of one content frame: each a model of the window system, found
// by its handle by the page objects that fill it, and drawn by the frame's script, which
// pulls the rows it shows and sends the user's selection back.
class ListViews : public QObject {
    Q_OBJECT
public:
    ListViews();
    ~ListViews() override;

    // A list request of the frame's script: "create" (width, height), "state" (handle),
    // "rows" (handle, first, count), "select" (handle, row), "activate" (handle, row).
    QJsonObject answer(const BridgeRequest& request);

    // The handles of the lists that changed since the last call; the models' pending
    // changes are sent first, so a bridge reply carries everything a call did.
    void takeChanged(QJsonArray& handles);

    // Whether handle names one of these list views.
    bool owns(window::WindowHandle handle) const;

    // Called, after the event loop turns, with lists that changed outside any call.
    std::function<void(const QJsonArray& handles)> pushChanged;

private:
    struct View {
        std::unique_ptr<window::ListViewModel> model;
        window::WindowHandle handle = 0;
        bool dirty = false;
    };
    View* find(const QJsonValue& handle);
    void markDirty(window::WindowHandle handle);

    std::vector<std::unique_ptr<View>> m_views;
    bool m_pushQueued = false;
};

} // namespace host
