// A band for the host's tests: a line edit and a button that reads the page selection
// through the site's browser into the line edit. It records every call it gets.
#include "TestBand.h"

#include "platform/browser/Automation.h"
#include "platform/browser/Band.h"
#include "platform/browser/Site.h"
#include "platform/component/ClassFactory.h"
#include "platform/component/ComObject.h"
#include "platform/loader/EntryPoints.h"
#include "platform/window/Window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <string>

namespace {

// One log for the whole library, shared by the factory, the bands and the exported functions. It
// is built on first use and outlives any single band, so "Destroyed" can still be read afterwards.
std::string& callLog() {
    static std::string log;
    return log;
}

// One line per call, ended by '\n'; TestBandLibrary::log() splits on that.
void record(const QString& line) {
    callLog() += line.toStdString() + '\n';
}

class TestBand final
    : public com::ComObject<browser::IDeskBand, browser::IObjectWithSite, browser::IInputObject> {
public:
    com::HRESULT GetWindow(window::WindowHandle* phwnd) override {
        record(QStringLiteral("GetWindow"));
        if (!phwnd)
            return com::E_INVALIDARG;
        *phwnd = window::handleOf(m_window);
        return com::S_OK;
    }
    com::HRESULT ContextSensitiveHelp(bool) override { return com::S_OK; }

    // The call is recorded even when no window exists yet, in which case nothing else happens.
    com::HRESULT ShowDW(bool fShow) override {
        record(QStringLiteral("ShowDW(%1)").arg(fShow));
        if (m_window)
            m_window->setVisible(fShow);
        return com::S_OK;
    }
    // Closing only hides the window and leaves a ShowDW line in the log. The window itself is
    // deleted in the destructor.
    com::HRESULT CloseDW(std::uint32_t) override { return ShowDW(false); }
    com::HRESULT ResizeBorderDW(const browser::Rect*, com::IUnknown*, bool) override {
        return com::E_NOTIMPL;
    }

    // Fills in only the fields whose bits the caller set in dwMask. A null pdbi is accepted and
    // just recorded.
    com::HRESULT GetBandInfo(std::uint32_t, std::uint32_t, browser::DESKBANDINFO* pdbi) override {
        record(QStringLiteral("GetBandInfo"));
        if (!pdbi)
            return com::S_OK;
        if (pdbi->dwMask & browser::DBIM_MINSIZE)
            pdbi->ptMinSize = {kTestBandMinWidth, kTestBandMinHeight};
        if (pdbi->dwMask & browser::DBIM_MAXSIZE)
            pdbi->ptMaxSize = {0, kTestBandMaxHeight};
        if (pdbi->dwMask & browser::DBIM_ACTUAL)
            pdbi->ptActual = {kTestBandActualWidth, kTestBandMinHeight};
        if (pdbi->dwMask & browser::DBIM_MODEFLAGS)
            pdbi->dwModeFlags = browser::DBIMF_VARIABLEHEIGHT;
        // The band supplies no background colour, so it takes that bit back; the other bits stay
        // as the caller set them.
        pdbi->dwMask &= ~browser::DBIM_BKCOLOR;
        return com::S_OK;
    }

    // Connects the band to its host: parent window, focus site, then browser. The first two are
    // required and their absence fails the call; a missing browser is only recorded as
    // "browser=no". A null site disconnects but keeps the window.
    com::HRESULT SetSite(com::IUnknown* site) override {
        record(site ? QStringLiteral("SetSite(site)") : QStringLiteral("SetSite(null)"));
        // Both old pointers go before anything can fail, so a failed or null call does not leave
        // the band holding its former site.
        m_focusSite.reset();
        m_browser.reset();
        if (!site)
            return com::S_OK;
        // Read on each call, so a test can switch the failure on through the environment. Only a
        // non-null site fails.
        if (qgetenv(kTestBandFailVariable) == "SetSite")
            return com::E_FAIL;
        com::ComPtr<browser::IOleWindow> parentWindow;
        window::WindowHandle parent = 0;
        if (com::succeeded(site->QueryInterface(browser::IID_IOleWindow, parentWindow.putVoid())))
            parentWindow->GetWindow(&parent);
        QWidget* parentWidget = window::widgetOf(parent);
        if (!parentWidget)
            return com::E_FAIL;
        // Built on the first site that has a parent widget and reused for later ones.
        if (!m_window)
            createWindow(parentWidget);
        if (com::failed(site->QueryInterface(browser::IID_IInputObjectSite, m_focusSite.putVoid())))
            return com::E_FAIL;
        com::ComPtr<browser::IServiceProvider> services;
        com::ComPtr<browser::IOleCommandTarget> target;
        // The service provider is reached through the command target, not asked of the site
        // directly, so a site must offer both for the band to get a browser.
        if (com::succeeded(site->QueryInterface(browser::IID_IOleCommandTarget, target.putVoid())))
            target->QueryInterface(browser::IID_IServiceProvider, services.putVoid());
        if (services)
            services->QueryService(browser::SID_SWebBrowserApp, browser::IID_IWebBrowser2,
                                   m_browser.putVoid());
        record(QStringLiteral("browser=%1").arg(m_browser ? "yes" : "no"));
        return com::S_OK;
    }
    // Answers through the focus site kept by SetSite, so it fails before a site is set and after a
    // null one.
    com::HRESULT GetSite(const com::Guid& riid, void** ppvSite) override {
        if (!ppvSite)
            return com::E_POINTER;
        *ppvSite = nullptr;
        return m_focusSite ? m_focusSite->QueryInterface(riid, ppvSite) : com::E_FAIL;
    }

    com::HRESULT UIActivateIO(bool fActivate, const browser::KeyMessage*) override {
        record(QStringLiteral("UIActivateIO(%1)").arg(fActivate));
        // The band chooses where its focus goes: the button, not the first widget.
        if (fActivate && m_button)
            m_button->setFocus(Qt::OtherFocusReason);
        return com::S_OK;
    }
    // The band's own window is not its own ancestor, so S_OK means that a child such as the edit
    // or the button has the focus.
    com::HRESULT HasFocusIO() override {
        QWidget* focus = QApplication::focusWidget();
        return m_window && focus && m_window->isAncestorOf(focus) ? com::S_OK : com::S_FALSE;
    }
    // S_OK claims the key for the band and S_FALSE hands it back. Only Tab in the line edit is
    // handed back, on key down and on key up.
    com::HRESULT TranslateAcceleratorIO(const browser::KeyMessage* msg) override {
        if (!msg)
            return com::E_POINTER;
        const bool inEdit = msg->target == window::handleOf(m_edit);
        record(QStringLiteral("Key(%1,%2,%3)")
                   .arg(msg->kind == browser::KeyMessageKind::KeyDown ? "down" : "up")
                   .arg(msg->virtualKey)
                   .arg(inEdit ? "edit" : "other"));
        // Tab in the line edit leaves the band: report it and let the browser move on.
        if (inEdit && msg->virtualKey == browser::vk::Tab) {
            // Reported on key down only, so one press of Tab gives one focus change and not two.
            if (msg->kind == browser::KeyMessageKind::KeyDown && m_focusSite)
                m_focusSite->OnFocusChangeIS(static_cast<browser::IDeskBand*>(this), false);
            return com::S_FALSE;
        }
        return com::S_OK;
    }

    ~TestBand() override {
        record(QStringLiteral("Destroyed"));
        // The parent widget may have deleted the window already; the QPointer is null then and the
        // delete does nothing.
        delete m_window;
    }

private:
    void createWindow(QWidget* parent) {
        m_window = new QWidget(parent);
        m_window->setObjectName(QStringLiteral("testband"));
        // Stays hidden until the host calls ShowDW(true).
        m_window->hide();
        auto* layout = new QHBoxLayout(m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_edit = new QLineEdit(m_window);
        m_edit->setObjectName(QLatin1String(kTestBandEditName));
        m_button = new QPushButton(QStringLiteral("Selection"), m_window);
        m_button->setObjectName(QLatin1String(kTestBandButtonName));
        layout->addWidget(m_edit);
        layout->addWidget(m_button);
        // With m_window as context the connection ends with the window, which the destructor
        // deletes, so the lambda cannot run on a band that is gone.
        QObject::connect(m_button, &QPushButton::clicked, m_window,
                         [this] { m_edit->setText(readSelection()); });
    }

    // The page selection through the site's browser, as a toolbar reads it.
    QString readSelection() {
        if (!m_browser)
            return QStringLiteral("<no browser>");
        com::ComPtr<com::IDispatch> document;
        m_browser->get_Document(document.put());
        auto html = document.as<browser::IHTMLDocument2>();
        com::ComPtr<browser::IHTMLSelectionObject> selection;
        if (!html || com::failed(html->get_selection(selection.put())))
            return QStringLiteral("<no document>");
        QString type;
        selection->get_type(&type);
        if (type != QLatin1String("Text"))
            return QStringLiteral("<%1>").arg(type);
        com::ComPtr<com::IDispatch> range;
        selection->createRange(range.put());
        QString text;
        if (auto textRange = range.as<browser::IHTMLTxtRange>())
            textRange->get_text(&text);
        return text;
    }

    // The parent widget can delete this window before the band goes, hence a QPointer. The edit
    // and the button are its children and live only as long as it does.
    QPointer<QWidget> m_window;
    QLineEdit* m_edit = nullptr;
    QPushButton* m_button = nullptr;
    com::ComPtr<browser::IInputObjectSite> m_focusSite;
    com::ComPtr<browser::IWebBrowser2> m_browser;
};

// Creates the bands. It is not a counted object: the fixed results of AddRef and Release below
// mean that no caller's Release can destroy it.
class TestBandFactory final : public com::IClassFactory {
public:
    com::HRESULT QueryInterface(const com::Guid& riid, void** ppv) override {
        if (!ppv)
            return com::E_POINTER;
        if (riid != com::IID_IUnknown && riid != com::IID_IClassFactory) {
            *ppv = nullptr;
            return com::E_NOINTERFACE;
        }
        *ppv = static_cast<com::IClassFactory*>(this);
        return com::S_OK;
    }
    // The class object is a static of the library.
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
    com::HRESULT CreateInstance(com::IUnknown* outer, const com::Guid& riid, void** ppv) override {
        if (!ppv)
            return com::E_POINTER;
        *ppv = nullptr;
        if (outer)
            return com::CLASS_E_NOAGGREGATION;
        record(QStringLiteral("CreateInstance"));
        // The local pointer holds the first reference and drops it on return, so the caller is
        // left with the one from QueryInterface. If riid is not supported, the new band is
        // destroyed here.
        auto band = com::ComPtr<browser::IDeskBand>::adopt(new TestBand());
        return band->QueryInterface(riid, ppv);
    }
    // Accepts the call without keeping a count.
    com::HRESULT LockServer(bool) override { return com::S_OK; }
};

} // namespace

// C linkage keeps the names unmangled so that dlsym finds them, and default visibility exports
// them even in a build that hides symbols.
#define TESTBAND_EXPORT extern "C" __attribute__((visibility("default")))

// Serves CLSID_TestBand only. The output is set to null before the ids are checked, so a refused
// request leaves no stale pointer.
TESTBAND_EXPORT com::HRESULT DllGetClassObject(const com::Guid* rclsid, const com::Guid* riid,
                                               void** ppv) {
    static TestBandFactory factory;
    if (!ppv)
        return com::E_POINTER;
    *ppv = nullptr;
    if (!rclsid || !riid || *rclsid != CLSID_TestBand)
        return com::CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(*riid, ppv);
}

// Recorded so that a test can see the host asking. The library may go only when the module lock
// count is zero.
TESTBAND_EXPORT com::HRESULT DllCanUnloadNow() {
    record(QStringLiteral("DllCanUnloadNow"));
    return com::ModuleLock::count() == 0 ? com::S_OK : com::S_FALSE;
}

// Nothing to write here: BandRegistryHome::registerBand puts the keys into the registry itself.
TESTBAND_EXPORT com::HRESULT DllRegisterServer() {
    return com::S_OK;
}

TESTBAND_EXPORT com::HRESULT DllUnregisterServer() {
    return com::S_OK;
}

// The pointer leads into the live log, so it holds only until the next recorded call, a clear or
// the unloading of the library. Callers copy the text at once, as TestBandLibrary::log() does
// before dlclose.
TESTBAND_EXPORT const char* TestBandLog() {
    return callLog().c_str();
}

TESTBAND_EXPORT void TestBandClearLog() {
    callLog().clear();
}
