#include "RecordList.h"

#include "platform/ui/UiServices.h"
#include "platform/window/ListView.h"
#include "platform/xml/XmlDocument.h"

#include <array>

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

QString rowRecordQuery(window::WindowHandle list, IXDatabase& archive, int row) {
    // Word, note, value and cypher: the sent flag is left out, since an upload changes it.
    constexpr std::array kColumns{0, 2, 3, 4};
    auto cells = [&](int r) {
        std::array<QString, kColumns.size()> out;
        for (std::size_t i = 0; i < kColumns.size(); ++i)
            out[i] = lv::itemText(list, r, kColumns[i]).value_or(QString());
        return out;
    };
    const auto shown = cells(row);
    int place = 1;
    for (int r = 0; r < row; ++r)
        place += cells(r) == shown ? 1 : 0;
    // string() also matches a missing attribute to the empty text the row shows.
    const QString alike =
        QStringLiteral("Object[string(@Word) = %1 and string(@Note) = %2 and string(@Cypher) = %3]")
            .arg(xml::xpathLiteral(shown[0]), xml::xpathLiteral(shown[1]),
                 xml::xpathLiteral(shown[3]));
    // The value is compared as the row got it, read by the archive: XPath's number() differs
    // for texts an imported record may hold ("", "+7", a number beyond 32 bits).
    com::Variant found;
    archive.Query(alike, &found);
    int index = 0;
    int seen = 0;
    for (const auto& d : found.toDispatchArray()) {
        ++index;
        const com::ComPtr<IXObject> record = d.as<IXObject>();
        std::int32_t numeric = 0;
        if (!record || record->get_Numeric(&numeric) != com::S_OK ||
            QString::number(numeric) != shown[2])
            continue;
        if (++seen == place)
            return alike + QStringLiteral("[%1]").arg(index);
    }
    // Gone since the list was filled: a query that selects nothing.
    return alike + QStringLiteral("[0]");
}

} // namespace dv
