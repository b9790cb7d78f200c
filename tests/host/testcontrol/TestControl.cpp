// A page-control library for the host's tests: two control classes whose content pages
// reach a test page object, the entry points a host looks for, and its own pages.
#include "core/ResAddress.h"
#include "platform/browser/Automation.h"
#include "platform/browser/ControlHosting.h"
#include "platform/component/ClassFactory.h"
#include "platform/component/ComObject.h"
#include "platform/loader/EntryPoints.h"
#include "platform/registry/Registry.h"
#include "platform/window/ListView.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <dlfcn.h>

namespace {

constexpr com::Guid CLSID_TestControl =
    com::Guid::literal("{7D0F3C55-2B9E-4B8F-9E51-1C0A6F4E2D10}");
constexpr com::Guid CLSID_ListControl =
    com::Guid::literal("{7D0F3C55-2B9E-4B8F-9E51-1C0A6F4E2D11}");
constexpr com::Guid IID_ITestUIObj = com::Guid::literal("{7D0F3C55-2B9E-4B8F-9E51-1C0A6F4E2D20}");

// Page objects' clean-up calls so far, for the tests (see TestControlCleanups).
int g_cleanups = 0;

// dladdr looks up the image that holds this very function, so the result is the path of this
// library even though another program loaded it. Page addresses and the registered server path are
// both built from it. canonicalFilePath resolves symbolic links, so both name the same real file.
QString modulePath() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&modulePath), &info);
    return QFileInfo(QFile::decodeName(info.dli_fname)).canonicalFilePath();
}

// The test page object: one member per kind of argument and result a page sends.
class ITestUIObj : public com::IDispatch {
public:
    // A reference, not a copy: it binds to the namespace constant, which has static storage and so
    // outlives each use.
    static constexpr const com::Guid& iid = IID_ITestUIObj;
    virtual com::HRESULT Echo(const QString& text, QString* result) = 0;
    virtual com::HRESULT Add(std::int32_t a, std::int32_t b, std::int32_t* result) = 0;
    virtual com::HRESULT Describe(const QString& text, QString* result) = 0;
    virtual com::HRESULT Negate(com::VariantBool flag, com::VariantBool* result) = 0;
    virtual com::HRESULT get_Counter(std::int32_t* value) = 0;
    virtual com::HRESULT put_Counter(std::int32_t value) = 0;
    virtual com::HRESULT Bump() = 0;
    virtual com::HRESULT Fail() = 0;
    virtual com::HRESULT Fill(com::WindowArg list, std::int32_t rows) = 0;
    virtual com::HRESULT Selected(com::WindowArg list, QString* text) = 0;
    virtual com::HRESULT Nap(std::int32_t ms, std::int32_t* result) = 0;
    virtual com::HRESULT Cleanup() = 0;
    virtual com::HRESULT Navigate(std::int32_t page) = 0;

    // The table ties the names and ids that script uses to the virtual methods, so a call by name
    // ends in the override of TestUIObj. It is built once, on first use. The getter and putter of
    // Counter share id 5 because they are two halves of one property. A new member needs its
    // declaration, its row here with an unused id, and its override.
    static const com::DispatchTable<ITestUIObj>& dispatchTable() {
        static const auto t = com::DispatchTable<ITestUIObj>()
                                  .method("Echo", 1, &ITestUIObj::Echo)
                                  .method("Add", 2, &ITestUIObj::Add)
                                  .method("Describe", 3, &ITestUIObj::Describe)
                                  .method("Negate", 4, &ITestUIObj::Negate)
                                  .get("Counter", 5, &ITestUIObj::get_Counter)
                                  .put("Counter", 5, &ITestUIObj::put_Counter)
                                  .method("Bump", 6, &ITestUIObj::Bump)
                                  .method("Fail", 7, &ITestUIObj::Fail)
                                  .method("Fill", 8, &ITestUIObj::Fill)
                                  .method("Selected", 9, &ITestUIObj::Selected)
                                  .method("Nap", 10, &ITestUIObj::Nap)
                                  .method("Cleanup", 11, &ITestUIObj::Cleanup)
                                  .method("Navigate", 12, &ITestUIObj::Navigate)
                                  .done("ITestUIObj");
        return t;
    }
};

class TestUIObj final : public com::ComObject<ITestUIObj> {
public:
    com::HRESULT Echo(const QString& text, QString* result) override {
        *result = text;
        return com::S_OK;
    }
    // The sum is made in unsigned arithmetic because signed overflow is undefined. It wraps
    // instead: 2147483647 + 1 gives -2147483648.
    com::HRESULT Add(std::int32_t a, std::int32_t b, std::int32_t* result) override {
        *result = std::int32_t(std::uint32_t(a) + std::uint32_t(b));
        return com::S_OK;
    }
    com::HRESULT Describe(const QString& text, QString* result) override {
        *result = QLatin1Char('[') + text + QLatin1Char(']');
        return com::S_OK;
    }
    // Comparing with VARIANT_FALSE makes each nonzero flag count as true. A flag of 1 therefore
    // gives false, just as VARIANT_TRUE (-1) does.
    com::HRESULT Negate(com::VariantBool flag, com::VariantBool* result) override {
        *result = com::toVariantBool(flag == com::VARIANT_FALSE);
        return com::S_OK;
    }
    com::HRESULT get_Counter(std::int32_t* value) override {
        *value = m_counter;
        return com::S_OK;
    }
    com::HRESULT put_Counter(std::int32_t value) override {
        m_counter = value;
        return com::S_OK;
    }
    com::HRESULT Bump() override {
        ++m_counter;
        return com::S_OK;
    }
    // Lets a test see how a failed HRESULT reaches the calling page.
    com::HRESULT Fail() override { return com::E_FAIL; }
    // Refills the list from scratch, so a second call replaces the rows of the first. The columns
    // are added just when there are none, which keeps repeated calls from doubling them.
    com::HRESULT Fill(com::WindowArg list, std::int32_t rows) override {
        namespace lv = window::listView;
        const auto h = window::WindowHandle(list);
        lv::deleteAllItems(h);
        // A negative count means that there is no list to fill. Returning here keeps modelOf(h)
        // below from being dereferenced for such a window.
        if (lv::itemCount(h) < 0)
            return com::S_OK;
        // The new style is or-ed into the present one, so the window's other style bits stay.
        window::setStyle(h, window::style(h).value_or(0) | window::LVS_SHOWSELALWAYS);
        lv::setExtendedStyle(h, 0xB0, 0xB0);
        if (window::listView::modelOf(h)->columnCount() == 0) {
            lv::insertColumn(h, 0, QStringLiteral("Name"), window::ColumnAlignment::Left, 200);
            lv::insertColumn(h, 1, QStringLiteral("Value"), window::ColumnAlignment::Right, 80);
        }
        for (int i = 0; i < rows; ++i) {
            // Row 1 looks like markup: the list must show it as text.
            const QString text =
                i == 1 ? QStringLiteral("<i>1</i>") : QStringLiteral("row %1").arg(i);
            // The value goes to the row that insertItem reports, not to i, so both cells belong to
            // one item wherever the list put it. Row 3 reads "row 3" and 21.
            const int at = lv::insertItem(h, i, text);
            lv::setItemText(h, at, 1, QString::number(i * 7));
        }
        return com::S_OK;
    }
    // Gives the first column's text of the first selected row. The search starts at -1 so that row
    // 0 is included. No selection, or a failed read, gives an empty string and still S_OK, so the
    // page can't tell these cases apart.
    com::HRESULT Selected(com::WindowArg list, QString* text) override {
        const auto h = window::WindowHandle(list);
        const int row = window::listView::nextItem(h, -1, window::LVNI_SELECTED);
        char16_t buffer[260];
        const int n = row < 0 ? -1 : window::listView::itemText(h, row, 0, buffer);
        *text = n < 0 ? QString() : QString::fromUtf16(buffer, n);
        return com::S_OK;
    }
    // Stands for a modal dialog: a loop of its own inside the call.
    com::HRESULT Nap(std::int32_t ms, std::int32_t* result) override {
        // The timer can fire just when a loop runs, so even 0 ms passes through exec(), and other
        // events are handled before the call returns. The wait is clamped but the result is not:
        // Nap(9000) waits about 5 seconds and answers 9000.
        QEventLoop loop;
        QTimer::singleShot(std::clamp(ms, 0, 5000), &loop, &QEventLoop::quit);
        loop.exec();
        *result = ms;
        return com::S_OK;
    }
    com::HRESULT Cleanup() override {
        // The counter belongs to the library, not to the object, so it can still be read after the
        // page object is gone.
        ++g_cleanups;
        return com::S_OK;
    }
    // Loads another page of this library in the control's hosted browser.
    com::HRESULT Navigate(std::int32_t page) override {
        // The pointer is empty before OnCreate has set it and after OnDestroy has cleared it; a
        // page that calls then gets E_FAIL.
        if (!browser)
            return com::E_FAIL;
        const com::Variant address(host::contentAddress(modulePath(), page));
        // One empty Variant stands for the four optional arguments, which Navigate2 takes by
        // address.
        const com::Variant empty;
        return browser->Navigate2(&address, &empty, &empty, &empty, &empty);
    }

    // The hosted browser of the control that made this object (a test's shortcut).
    com::ComPtr<browser::IWebBrowser2> browser;

private:
    std::int32_t m_counter = 0;
};

// A page control: its window shows content page `content` with a fresh TestUIObj.
template <int content, int extentX, int extentY>
class TestControl final : public com::ComObject<browser::IControlWindow> {
public:
    // HIMETRIC units are hundredths of a millimetre: 10000 by 5000 is 100 mm by 50 mm.
    com::HRESULT GetExtent(browser::Extent* himetric) override {
        *himetric = {extentX, extentY};
        return com::S_OK;
    }
    // The order matters: the browser is created in the window first, since SetExternalDispatch and
    // QueryControl address that control. A failure in either of the first two steps becomes
    // E_FAIL, while the result of QueryControl is passed on unchanged.
    com::HRESULT OnCreate(browser::IAxWinHostWindow* container, browser::ControlWindowHandle window,
                          const browser::Extent&) override {
        if (!container)
            return com::E_POINTER;
        if (com::failed(
                container->CreateControl(host::contentAddress(modulePath(), content), window)))
            return com::E_FAIL;
        auto object = com::ComPtr<TestUIObj>::adopt(new TestUIObj());
        m_object = object;
        if (com::failed(container->SetExternalDispatch(m_object.get())))
            return com::E_FAIL;
        const com::HRESULT hr =
            container->QueryControl(browser::IID_IWebBrowser2, m_browser.putVoid());
        // From here the page object holds the browser while the container has been handed the page
        // object. OnDestroy has to break that circle.
        object->browser = m_browser;
        return hr;
    }
    // Clears the page object's browser pointer before dropping the object, because a page may
    // still hold a reference to it. The cast down is valid because OnCreate stores nothing but a
    // TestUIObj in m_object. The null checks make a call after a failed OnCreate, or a second
    // call, harmless.
    com::HRESULT OnDestroy() override {
        if (m_object)
            static_cast<TestUIObj*>(m_object.get())->browser.reset();
        m_object.reset();
        m_browser.reset();
        return com::S_OK;
    }

private:
    com::ComPtr<ITestUIObj> m_object;
    com::ComPtr<browser::IWebBrowser2> m_browser;
};

using PageControl = TestControl<2, 10000, 5000>;
using ListControl = TestControl<4, 12000, 9000>;

// Writes this library's path as the unnamed default value of the class's InprocServer32 key, which
// is where a COM host looks for the file to load.
com::HRESULT writeClass(const com::Guid& clsid) {
    reg::Key key;
    const QString path = QStringLiteral("CLSID\\%1\\InprocServer32").arg(clsid.toString());
    if (reg::Key::create(reg::Root::ClassesRoot, path, &key) != reg::ERROR_SUCCESS)
        return com::E_FAIL;
    return key.setValue(QString(), reg::Value::string(modulePath())) == reg::ERROR_SUCCESS
               ? com::S_OK
               : com::E_FAIL;
}

} // namespace

extern "C" __attribute__((visibility("default"))) com::HRESULT
DllGetClassObject(const com::Guid* rclsid, const com::Guid* riid, void** ppv) {
    // The pointers are checked before *ppv is cleared, and *ppv is cleared before the class is
    // matched, so an unknown class leaves the caller with null and not with an old value.
    if (!ppv || !rclsid || !riid)
        return com::E_POINTER;
    *ppv = nullptr;
    // The factories are static, so they outlast this call and each class has one factory however
    // often it is asked for.
    static com::ClassFactory<PageControl> page;
    static com::ClassFactory<ListControl> list;
    if (*rclsid == CLSID_TestControl)
        return page.QueryInterface(*riid, ppv);
    if (*rclsid == CLSID_ListControl)
        return list.QueryInterface(*riid, ppv);
    return com::CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" __attribute__((visibility("default"))) com::HRESULT DllCanUnloadNow() {
    // S_FALSE is a success code, so a caller must compare with S_OK and not just test for failure.
    return com::ModuleLock::count() == 0 ? com::S_OK : com::S_FALSE;
}

// The classes are written in turn and the first failure ends the work; a key already written
// stays.
extern "C" __attribute__((visibility("default"))) com::HRESULT DllRegisterServer() {
    if (com::failed(writeClass(CLSID_TestControl)))
        return com::E_FAIL;
    return writeClass(CLSID_ListControl);
}

extern "C" __attribute__((visibility("default"))) com::HRESULT DllUnregisterServer() {
    // The results of deleteTree are not looked at, so unregistering a library that was never
    // registered also answers S_OK.
    for (const com::Guid& c : {CLSID_TestControl, CLSID_ListControl})
        reg::Key::deleteTree(reg::Root::ClassesRoot, QStringLiteral("CLSID\\") + c.toString());
    return com::S_OK;
}

// Answers the full size of the page whatever was copied, so a caller can ask with a null buffer,
// allocate, and ask again. With a 300-byte page and a size of 100, 100 bytes are copied and 300 is
// returned. No terminator is added. Another resource type or an unknown id gives 0.
extern "C" __attribute__((visibility("default"))) std::size_t
DllGetResource(const char* type, int id, void* buffer, std::size_t size) {
    if (!type || std::strcmp(type, "HTML") != 0)
        return 0;
    QFile f(QStringLiteral(":/dvtestcontrol/%1.html").arg(id));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = f.readAll();
    if (buffer)
        std::memcpy(buffer, bytes.constData(), std::min(size, std::size_t(bytes.size())));
    return std::size_t(bytes.size());
}

// How many clean-up calls page objects of this library have had.
extern "C" __attribute__((visibility("default"))) int TestControlCleanups() {
    return g_cleanups;
}
