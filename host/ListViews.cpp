/*
 * Keeps the list models of one content frame and answers the frame's script about them. A create
 * request makes a model and hands out its handle, which later requests bring back. Changes to a
 * model set a dirty mark; takeChanged() collects the marks and clears them, either when called
 * from outside or from a zero timer that passes them to pushChanged. A mark is thus reported at
 * most once, by whichever comes first.
 */
#include "ListViews.h"

#include <QTimer>
#include <algorithm>
#include <limits>

namespace host {

namespace {

QJsonObject error(const QString& text) {
    return QJsonObject{{QStringLiteral("error"), text}};
}

QJsonObject value(const QJsonValue& v) {
    return QJsonObject{{QStringLiteral("value"), v}};
}

const char* alignmentName(window::ColumnAlignment a) {
    switch (a) {
    case window::ColumnAlignment::Right:
        return "right";
    case window::ColumnAlignment::Center:
        return "center";
    case window::ColumnAlignment::Left:
        break;
    }
    return "left";
}

// Rows a script may ask for at once: more than any screen shows.
constexpr int kMaxRowsPerRequest = 500;

} // namespace

ListViews::ListViews() = default;

// Handles are released here, while the models still exist; m_views destroys them after this body.
ListViews::~ListViews() {
    for (auto& v : m_views)
        window::release(v->handle);
}

ListViews::View* ListViews::find(const QJsonValue& handle) {
    // Only whole numbers in the handles' range: a double out of it has no integer value.
    const qint64 n = handle.toInteger(0);
    // 0 stands for a missing argument, a non-number and a fraction such as 1.5, so one test
    // refuses them all.
    if (n <= 0 || n > std::numeric_limits<window::WindowHandle>::max())
        return nullptr;
    for (auto& v : m_views)
        if (v->handle == window::WindowHandle(n))
            return v.get();
    return nullptr;
}

bool ListViews::owns(window::WindowHandle handle) const {
    return std::any_of(m_views.begin(), m_views.end(),
                       [handle](const auto& v) { return v->handle == handle; });
}

void ListViews::markDirty(window::WindowHandle handle) {
    for (auto& v : m_views)
        if (v->handle == handle)
            v->dirty = true;
    // A burst of changes shares one queued push. With no pushChanged set, the marks stay for the
    // next takeChanged().
    if (m_pushQueued || !pushChanged)
        return;
    m_pushQueued = true;
    // Passing this as context drops the callback if the object is destroyed first. The list can be
    // empty by the time it runs, when a takeChanged() in between has taken the marks.
    QTimer::singleShot(0, this, [this] {
        m_pushQueued = false;
        QJsonArray handles;
        takeChanged(handles);
        if (!handles.isEmpty() && pushChanged)
            pushChanged(handles);
    });
}

void ListViews::takeChanged(QJsonArray& handles) {
    // All models are flushed before any mark is read: flushing can set marks, and they belong in
    // this result.
    for (auto& v : m_views)
        v->model->flush();
    for (auto& v : m_views)
        if (std::exchange(v->dirty, false))
            handles.append(qint64(v->handle));
}

QJsonObject ListViews::answer(const BridgeRequest& request) {
    const QJsonArray& a = request.args;
    if (request.name == QLatin1String("create")) {
        auto v = std::make_unique<View>();
        v->model = std::make_unique<window::ListViewModel>();
        v->handle = window::handleOf(v->model.get());
        const window::WindowHandle h = v->handle;
        auto dirty = [this, h] { markDirty(h); };
        window::ListViewModel* m = v->model.get();
        connect(m, &window::ListViewModel::rowsInserted, this, dirty);
        connect(m, &window::ListViewModel::rowsRemoved, this, dirty);
        connect(m, &window::ListViewModel::rowsChanged, this, dirty);
        connect(m, &window::ListViewModel::columnsChanged, this, dirty);
        connect(m, &window::ListViewModel::modelReset, this, dirty);
        connect(m, &window::ListViewModel::styleChanged, this, dirty);
        connect(m, &window::ListViewModel::selectionChanged, this, dirty);
        m_views.push_back(std::move(v));
        return value(qint64(h));
    }
    // Every request but create names its list first; a bad handle is answered before the request
    // name is looked at.
    View* v = find(a.at(0));
    if (!v)
        return error(QStringLiteral("No list view has this handle"));
    window::ListViewModel& m = *v->model;
    if (request.name == QLatin1String("state")) {
        QJsonArray columns;
        for (int c = 0; c < m.columnCount(); ++c)
            columns.append(QJsonObject{
                {QStringLiteral("text"), m.column(c).text},
                {QStringLiteral("width"), m.column(c).width},
                {QStringLiteral("align"), QLatin1String(alignmentName(m.column(c).alignment))}});
        return value(QJsonObject{{QStringLiteral("columns"), columns},
                                 {QStringLiteral("count"), m.rowCount()},
                                 {QStringLiteral("selected"), m.selectedRow()},
                                 {QStringLiteral("style"), qint64(m.style())},
                                 {QStringLiteral("exStyle"), qint64(m.extendedStyle())}});
    }
    if (request.name == QLatin1String("rows")) {
        // Clamped before adding: a script may ask from any number on.
        const int first = std::clamp(a.at(1).toInt(), 0, m.rowCount());
        // With 1000 rows, a request for 800 from row 0 gives rows 0 to 499, and one from row 900
        // gives 900 to 999. A negative count gives none.
        const int last = first + std::clamp(a.at(2).toInt(), 0,
                                            std::min(kMaxRowsPerRequest, m.rowCount() - first));
        // Rows of a list without columns still get one cell.
        const int cells = std::max(1, m.columnCount());
        QJsonArray rows;
        for (int r = first; r < last; ++r) {
            QJsonArray row;
            for (int c = 0; c < cells; ++c)
                row.append(m.isValidCell(r, c) ? m.text(r, c) : QString());
            rows.append(row);
        }
        return value(QJsonObject{{QStringLiteral("first"), first}, {QStringLiteral("rows"), rows}});
    }
    if (request.name == QLatin1String("select")) {
        m.setSelectedRow(a.at(1).toInt(-1));
        m.flush();
        // The script made this selection and gets the result in the reply, so it is not reported
        // back as a change.
        v->dirty = false;
        return value(m.selectedRow());
    }
    if (request.name == QLatin1String("activate")) {
        const int row = a.at(1).toInt(-1);
        // A row out of range is ignored, not answered with an error.
        if (row >= 0 && row < m.rowCount())
            m.activate(row);
        return value(QJsonValue::Null);
    }
    return error(QStringLiteral("Unknown list request '%1'").arg(request.name));
}

} // namespace host
