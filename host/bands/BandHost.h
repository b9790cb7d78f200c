#pragma once

#include "BandSite.h"
#include "platform/browser/Automation.h"
#include "platform/browser/Band.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace host {

struct RegisteredBand;

// One registered band's entry in a window's View menu.
struct BandToggle {
    QString name;
    bool shown = false;
    // Shows or hides the band (its ShowDW); does nothing once the window is gone.
    std::function<void(bool)> setShown;
};

// The bands of one browser window: loads each band registered under the browser's Toolbar
// key, gives it a site of this window, places its window in the band area and routes its
// keys and focus reports. A band that fails is left out and the reason reported.
class BandHost : public QObject {
    Q_OBJECT
public:
    // bandArea holds the bands (a vertical layout is added when it has none); page is
    // where the focus goes when a band gives it up; browser is the window's automation
    // object. The host is a child of the band area, so it closes its bands before the
    // area's widgets go.
    BandHost(QWidget* bandArea, com::ComPtr<browser::IWebBrowser2> browser, QWidget* page);
    ~BandHost() override;

    // Loads every registered band; returns how many are hosted.
    int loadBands();

    int count() const { return static_cast<int>(m_bands.size()); }
    QString name(int band) const;
    bool isShown(int band) const;
    void setShown(int band, bool show);
    // The window that the band placed in the band area; null once it is gone.
    QWidget* bandWindow(int band) const;
    std::vector<BandToggle> toggles();

    // Activates a band from the keyboard: it chooses where its focus goes (UIActivateIO).
    void activate(int band);
    // Enters a band from the keyboard (F6): activates it, and when the band put its focus
    // where no Tab stops, moves it on to the band's first control, so that it shows.
    void enter(int band);
    // Whether the focus is in one of the bands, and in which.
    int bandWithFocus() const;
    // Where Shift+Tab goes from a band's first control (the address field); the page when
    // none is set.
    void setPrevious(QWidget* widget) { m_previous = widget; }

    // Why the bands that failed were left out, one text each, in order.
    const QStringList& failures() const { return m_failures; }

    // Hides, unsites and releases every band (the window is closing).
    void closeBands();
    // Closes the bands of every window (the application is quitting).
    static void closeAllBands();

signals:
    // A band failed and is left out; text says which and why.
    void bandFailed(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Band;

    void loadBand(const RegisteredBand& registered);
    void fail(const QString& text);
    void watch(QWidget* widget);
    void unwatch(QWidget* widget);
    // The band whose window holds widget; null for widgets outside every band.
    Band* bandOf(const QObject* widget) const;
    void onFocusReport(Band* band, bool hasFocus);
    // The band's controls that Tab stops at, in the window's focus order.
    static std::vector<QWidget*> tabStops(const Band& band);
    // A Tab the band gave back: to its next control, or out of the band.
    void moveOn(Band& band, QWidget* from, bool back);
    void onFocusChanged(QWidget* old, QWidget* now);

    QPointer<QWidget> m_bandArea;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_previous;
    // The band whose TranslateAcceleratorIO runs, and whether it gave its focus up in it.
    Band* m_translating = nullptr;
    bool m_gaveUp = false;
    com::ComPtr<browser::IWebBrowser2> m_browser;
    std::vector<std::unique_ptr<Band>> m_bands;
    QStringList m_failures;
};

// At exit, before the application object goes: every band of every window is unsited
// and released, then each library is unloaded when DllCanUnloadNow allows it.
void shutdownBands();

} // namespace host
