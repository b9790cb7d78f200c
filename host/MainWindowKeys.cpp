// The browser's usual keys: focus, navigation, windows, find in page and zoom.
#include "MainWindow.h"
#include "WebPage.h"
#include "bands/BandHost.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <array>

namespace host {

namespace {

// The zoom steps a user expects of a browser.
constexpr std::array<double, 15> kZoomSteps{0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0,
                                            1.1,  1.25, 1.5, 1.75, 2.0,  2.5, 3.0};

// A window-wide action with its keys.
QAction* addKeys(QWidget* window, const QList<QKeySequence>& keys, std::function<void()> run) {
    // The window owns the action as its child, but only addAction makes its shortcuts work.
    auto* a = new QAction(window);
    a->setShortcuts(keys);
    a->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(a, &QAction::triggered, window, std::move(run));
    window->addAction(a);
    return a;
}

// Enter finds the next match, Shift+Enter the previous one, Escape closes the bar.
class FindField : public QLineEdit {
public:
    // find is given true to search backward; both callbacks must be set, since the key handler
    // calls them unchecked.
    FindField(QWidget* parent, std::function<void(bool)> find, std::function<void()> close)
        : QLineEdit(parent)
        , m_find(std::move(find))
        , m_close(std::move(close)) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Key_Enter is the keypad's key. Returning here skips QLineEdit's own handling, so
        // returnPressed is not emitted for these keys.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            m_find(e->modifiers() & Qt::ShiftModifier);
            return;
        }
        if (e->key() == Qt::Key_Escape) {
            m_close();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }

private:
    std::function<void(bool)> m_find;
    std::function<void()> m_close;
};

} // namespace

// Uses the actions, address field, bands, view and page without null checks, so they must all
// exist before this call. It also creates the find bar that showFindBar and findInPage rely on.
// Call it once: repeated shortcuts in one window become ambiguous and stop triggering.
void MainWindow::installKeys() {
    // The actions of the bar and menus, with every key a user may try for them.
    m_back->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Back)});
    m_forward->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Right), QKeySequence(Qt::Key_Forward)});
    m_reloadStop->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    // Back and forward follow the history after every load, not only a new address.
    connect(m_view, &QWebEngineView::loadFinished, this, [this] {
        m_back->setEnabled(m_view->history()->canGoBack());
        m_forward->setEnabled(m_view->history()->canGoForward());
    });

    // Shift+Tab from a band's first control goes back to the address field.
    m_bands->setPrevious(m_address);

    // Selecting the whole address lets the next typed character replace it.
    const auto toAddress = [this] {
        m_address->setFocus(Qt::ShortcutFocusReason);
        m_address->selectAll();
    };
    addKeys(this, {QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::ALT | Qt::Key_D)},
            toAddress);
    addKeys(this, {QKeySequence(Qt::Key_F6)}, [this] { cycleFocus(false); });
    addKeys(this, {QKeySequence(Qt::SHIFT | Qt::Key_F6)}, [this] { cycleFocus(true); });
    addKeys(this, {QKeySequence(Qt::CTRL | Qt::Key_F)}, [this] { showFindBar(); });
    // Ctrl+Equal is included because many layouts have plus as the shifted equals key, so zooming
    // in works without Shift too.
    addKeys(this,
            {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus)},
            [this] { zoomBy(1); });
    addKeys(this, {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [this] { zoomBy(-1); });
    addKeys(this, {QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { setZoom(1.0); });

    // The engine may reset the zoom when the page's host changes: the window keeps its own.
    connect(m_view, &QWebEngineView::loadFinished, this, [this] {
        // Calls the view directly rather than setZoom, so restoring the factor shows no zoom
        // message. The comparison avoids setting a factor that is already in place.
        if (!qFuzzyCompare(m_view->zoomFactor(), m_zoom))
            m_view->setZoomFactor(m_zoom);
    });
    // The same check when the address changes, so that a reset zoom need not last until the load
    // finishes.
    connect(m_view, &QWebEngineView::urlChanged, this, [this] {
        if (!qFuzzyCompare(m_view->zoomFactor(), m_zoom))
            m_view->setZoomFactor(m_zoom);
    });

    m_findBar = new QToolBar(tr("Find in page"), this);
    m_findBar->setObjectName(QStringLiteral("find"));
    m_findBar->setMovable(false);
    m_findBar->addWidget(new QLabel(tr("Find:"), m_findBar));
    m_findText = new FindField(
        m_findBar, [this](bool backward) { findInPage(backward); },
        [this] {
            m_findBar->hide();
            // Searching for an empty text ends the search and removes the highlights from the
            // page.
            m_view->findText(QString());
            m_view->setFocus(Qt::OtherFocusReason);
        });
    m_findText->setObjectName(QStringLiteral("findText"));
    m_findText->setAccessibleName(tr("Find in page"));
    m_findText->setPlaceholderText(tr("Text to find; Enter for the next match"));
    m_findText->setClearButtonEnabled(true);
    m_findText->setMaximumWidth(320);
    m_findBar->addWidget(m_findText);
    m_findBar->addAction(tr("Previous"), this, [this] { findInPage(true); });
    m_findBar->addAction(tr("Next"), this, [this] { findInPage(false); });
    m_findStatus = new QLabel(m_findBar);
    m_findStatus->setObjectName(QStringLiteral("findStatus"));
    m_findBar->addWidget(m_findStatus);
    m_findBar->addAction(tr("Close"), this, [this] {
        m_findBar->hide();
        m_view->findText(QString());
    });
    addToolBar(Qt::BottomToolBarArea, m_findBar);
    m_findBar->hide();
    // Results arrive asynchronously, so the handler looks at the field as it is now: a result that
    // comes after the text was erased leaves the label blank instead of showing a count. Active
    // match 3 among 7 reads "3 of 7".
    connect(m_page, &QWebEnginePage::findTextFinished, this,
            [this](const QWebEngineFindTextResult& result) {
                if (m_findText->text().isEmpty())
                    m_findStatus->clear();
                else if (result.numberOfMatches() == 0)
                    m_findStatus->setText(tr("Not found"));
                else
                    m_findStatus->setText(
                        tr("%1 of %2").arg(result.activeMatch()).arg(result.numberOfMatches()));
            });
}

// Treats the three places as a ring and moves one stop along it. Going back adds 2, which modulo 3
// is one step backward: from the address field (0 + 2) % 3 gives 2, the page.
void MainWindow::cycleFocus(bool back) {
    QWidget* focus = QApplication::focusWidget();
    // True when focus is on w or on a descendant, as when a control inside a band has it. With no
    // focused widget it is false for every place.
    const auto within = [focus](QWidget* w) {
        return w && focus && (w == focus || w->isAncestorOf(focus));
    };
    int stop = 0; // 0 the address field, 1 the bands, 2 the page
    if (within(m_bandArea))
        stop = 1;
    else if (within(m_view))
        stop = 2;
    else if (!within(m_address))
        stop = back ? 0 : 2; // from elsewhere, F6 starts at the address field
    // The first band that is both shown and has a window; -1 means there is none to enter.
    int shown = -1;
    for (int i = 0; i < m_bands->count() && shown < 0; ++i)
        if (m_bands->isShown(i) && m_bands->bandWindow(i))
            shown = i;
    // With focus elsewhere, stop was set so that this lands on 0, the address field, going forward
    // and on 2, the page, going back.
    int next = (stop + (back ? 2 : 1)) % 3;
    // Without a band to enter, one more step in the same direction passes over the bands: 1
    // becomes 2 going forward and 0 going back.
    if (next == 1 && shown < 0)
        next = (next + (back ? 2 : 1)) % 3;
    if (next == 0) {
        m_address->setFocus(Qt::ShortcutFocusReason);
        m_address->selectAll();
    } else if (next == 1) {
        m_bands->enter(shown);
    } else {
        m_view->setFocus(Qt::ShortcutFocusReason);
    }
}

// The field keeps its text while the bar is hidden. Selecting it lets the user repeat the last
// search with Enter or type over it; pressing the keys with the bar open does the same.
void MainWindow::showFindBar() {
    m_findBar->show();
    m_findText->setFocus(Qt::ShortcutFocusReason);
    m_findText->selectAll();
}

// Only starts the search; the count reaches the label through the findTextFinished handler set up
// in installKeys.
void MainWindow::findInPage(bool backward) {
    const QString text = m_findText->text();
    if (backward)
        m_view->findText(text, QWebEnginePage::FindBackward);
    else
        m_view->findText(text);
}

// The clamped factor is what gets stored, so the load handlers later reapply the same value the
// view has now: 5.0 is kept as 3.0 and reported as 300%.
void MainWindow::setZoom(double factor) {
    m_zoom = std::clamp(factor, kZoomSteps.front(), kZoomSteps.back());
    m_view->setZoomFactor(m_zoom);
    // Rounded because the factors are not exact in binary: 1.1 * 100 comes out slightly above 110.
    showStatus(tr("Zoom %1%").arg(qRound(m_zoom * 100)));
}

// Works from any factor, not only from a listed one: at 1.2 the nearest step is 1.25, so one step
// in gives 1.5 and one step out gives 1.1.
void MainWindow::zoomBy(int steps) {
    // The step nearest the current factor, then as many steps on.
    const auto nearest =
        std::min_element(kZoomSteps.begin(), kZoomSteps.end(), [this](double a, double b) {
            return std::abs(a - m_zoom) < std::abs(b - m_zoom);
        });
    // Signed arithmetic lets the sum drop below zero before it is clamped. At 3.0, index 14, a
    // further step in gives 15 and is brought back to 14.
    const auto index = std::clamp<std::ptrdiff_t>((nearest - kZoomSteps.begin()) + steps, 0,
                                                  std::ptrdiff_t(kZoomSteps.size()) - 1);
    setZoom(kZoomSteps[size_t(index)]);
}

} // namespace host
