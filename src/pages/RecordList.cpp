#include "RecordList.h"

#include "ListView.h"

namespace dv {

void setUpRecordColumns(ListView& list, const QStringList& columns) {
    list.setExtendedStyle(kPageListExtendedStyle, kPageListExtendedStyle);
    for (int i = 0; i < columns.size(); ++i) {
        list.insertColumn(i, columns[i]);
        list.setColumnWidth(i, 100);
    }
}

void fillRecordList(ListView& list, IXDatabase& archive, const QString& query, bool withCypher) {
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
        const int row = list.insertItem(static_cast<int>(i), word);
        if (row < 0)
            continue;
        list.setItemText(row, 1, QString::number(sent));
        list.setItemText(row, 2, note);
        list.setItemText(row, 3, QString::number(numeric));
        if (withCypher)
            list.setItemText(row, 4, cypher);
    }
}

} // namespace dv
