#pragma once

#include "platform/ui/UiServices.h"
#include "platform/window/Window.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QRect>
#include <functional>
#include <map>
#include <memory>

class QWidget;

namespace ui {

// Owners of message boxes and dialogs are windows of the window system.
using window::handleOf;
using window::widgetOf;

// Dialog units to pixels for the dialog font, as the platform converts templates: a
// horizontal unit is a quarter of the average character width, a vertical unit an eighth
// of the character height.
QRect dialogUnitsToPixels(const QFont& font, const QRect& units);

// The UI services of a Qt Widgets application.
class QtUi : public UiServices {
public:
    // Builds the view of a dialog model; the view closes with kIdOk or kIdCancel.
    using ViewFactory = std::function<std::unique_ptr<QDialog>(DialogModel&, QWidget* parent)>;

    void messageBox(const MessageBox& box) override;
    void beep(Beep kind) override;
    void pushWaitCursor() override;
    void popWaitCursor() override;
    std::optional<QString> openFileName(const FileDialog& dialog) override;
    std::optional<QString> saveFileName(const FileDialog& dialog) override;
    int runModal(DialogModel& dialog, WindowHandle owner) override;
    void postToToolbar(const PostedMessage& message) override;

    // Registers the view for dialogs of a template id (once per process).
    static void registerView(int templateId, ViewFactory factory);
};

} // namespace ui
