#pragma once

#include "ToolbarController.h"
#include "ToolbarControls.h"
#include "ToolbarItems.h"

#include <QPointer>
#include <QRect>
#include <array>
#include <functional>
#include <vector>

class QFont;
class QToolButton;

namespace dv {

// The band's pixel widths for a font: the design widths scaled by the font's average
// character width, the value box never narrower than valueBoxFloor, and the separators
// before each control at least as wide as it.
struct BandWidths {
    int valueBox = 0;
    int textBox = 0;
    int cypherList = 0;
    // The width of each toolbar item that is a separator (0 for buttons).
    std::array<int, kToolbarItems.size()> separators{};
};
BandWidths bandWidths(const QFont& font, int valueBoxFloor);

// The toolbar's widgets: the toolbar window with its four image buttons, the text box, the
// drop-down handler, the value box and the cypher list; their layout, the menu, and the
// boxes and dialogs the user sees, through the UI services. It decides nothing: what the
// user does goes to the window's messages and to the hooks of its controls.
class ToolbarView : public ToolbarDisplay {
public:
    // A window's message handling: message, first and second parameter, result.
    using Messages = std::function<qintptr(unsigned, quintptr, qintptr)>;

    ToolbarView() = default;
    ~ToolbarView() override;
    ToolbarView(const ToolbarView&) = delete;
    ToolbarView& operator=(const ToolbarView&) = delete;

    // Builds the toolbar window as a child of parent over rect. Its size and key messages
    // go to `own`, the buttons' commands and notifications to `sink`, as the platform's
    // toolbar control sends them to the window it was created in.
    void create(QWidget* parent, const QRect& rect, Messages own, Messages sink);
    // Deletes the window and its controls.
    void destroy();

    // Null before creation and after the window was destroyed.
    QWidget* window() const;
    QToolButton* button(int index) const;
    CypherTextBox* textBox() const { return m_textBox; }
    LogoDropDown* dropDown() const { return m_dropDown; }
    ValueBox* valueBox() const { return m_valueBox; }
    CypherTypesList* cypherList() const { return m_cypherList; }
    // The controls that Tab moves through, in order: the buttons and boxes left to right.
    std::vector<QWidget*> tabChain() const;
    // The widths the band was laid out with.
    const BandWidths& widths() const { return m_widths; }
    // Places the boxes and the list one pixel right of the buttons they follow.
    void layout();

    // Replaces the list's items by names; item 0 selected.
    void fillCypherList(const QStringList& names);
    // Selects the item of that exact name, item 0 when there is none.
    void selectCypher(const QString& name);
    // Puts beside each item of the cypher list its value among values, matched by name.
    void showValuesInList(const std::vector<flows::CypherValue>& values);
    // One line per cypher: "name: value", "-" when its computation failed.
    static QString valuesToolTip(const std::vector<flows::CypherValue>& values);
    // Menu 209 under the button of command item; the command chosen, or 0.
    int dropDownMenu(int item);

    QString typedText() const override;
    void showText(const QString& text) override;
    void showNumber(std::int32_t value) override;
    int cypherIndex() const override;
    QString cypherText() const override;
    void warn(Warning warning) override;
    QString askNote(const QString& word, std::int32_t value) override;
    QObject* showUploadProgress() override;
    Report uploadReporter() const override;

private:
    QPointer<QWidget> m_window;
    QPointer<CypherTextBox> m_textBox;
    QPointer<LogoDropDown> m_dropDown;
    QPointer<ValueBox> m_valueBox;
    QPointer<CypherTypesList> m_cypherList;
    std::vector<QPointer<QToolButton>> m_buttons;
    BandWidths m_widths;
};

} // namespace dv
