#include "RecordList.h"

#include "platform/ui/UiServices.h"
#include "platform/window/ListView.h"

namespace dv {

namespace lv = window::listView;

void keepSelectionVisible(window::WindowHandle list) {
    if (const auto style = window::style(list))
        window::setStyle(list, *style | window::LVS_SHOWSELALWAYS);
}

void setUpColumns(window::WindowHandle list, const QStringList& columns, int width) {
    lv::setExtendedStyle(list, kPageListExtendedStyle, kPageListExtendedStyle);
    for (int i = 0; i < columns.size(); ++i) {
        const int column = lv::insertColumn(list, i, columns[i], window::ColumnAlignment::Left, 0);
        lv::setColumnWidth(list, column, width);
    }
}

void fillRecordList(window::WindowHandle list, IXDatabase& archive, const QString& query,
                    bool withCypher) {
    com::Variant records;
    archive.Query(query, &records);
    if (records.type() != com::VarType::DispatchArray)
        return;
    const com::Variant::DispatchArray& array = records.toDispatchArray();
    for (std::size_t i = 0; i < array.size(); ++i) {
        const com::ComPtr<IXObject> record = array[i].as<IXObject>();
        if (!record)
            continue;
        QString word, note, cypher;
        std::int32_t numeric = 0;
        com::VariantBool sent = com::VARIANT_FALSE;
        record->get_Word(&word);
        record->get_Numeric(&numeric);
        record->get_Sent(&sent);
        record->get_Note(&note);
        record->get_Cypher(&cypher);
        const int row = lv::insertItem(list, static_cast<int>(i), word);
        if (row < 0)
            continue;
        lv::setItemText(list, row, 1, QString::number(sent));
        lv::setItemText(list, row, 2, note);
        lv::setItemText(list, row, 3, QString::number(numeric));
        if (withCypher)
            lv::setItemText(list, row, 4, cypher);
    }
}

std::optional<SelectedRow> selectedRowOrWarn(window::WindowHandle list) {
    const int row = lv::nextItem(list, -1, window::LVNI_SELECTED);
    // The whole text: a name or word longer than any buffer still finds its record.
    const std::optional<QString> text = row < 0 ? std::nullopt : lv::itemText(list, row, 0);
    if (!text) {
        ui::services().messageBox({QStringLiteral("Please select an item to export"),
                                   QStringLiteral("Export Warning"), ui::Icon::None, list});
        return std::nullopt;
    }
    return SelectedRow{row, *text};
}

} // namespace dv
