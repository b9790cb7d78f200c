#include "RecordList.h"

#include "archive/IXRecords.h"
#include "platform/ui/UiServices.h"
#include "platform/window/ListView.h"
#include "platform/xml/XmlDocument.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

namespace {

// The rows of a records list as one block of UTF-8, decoded only when a row is read: a
// million records cost their bytes and a few numbers each, not five strings.
class RecordRows final : public window::RowSource {
public:
    explicit RecordRows(bool withCypher)
        : m_withCypher(withCypher) {}

    void add(std::string_view word, bool sent, std::string_view note, std::int32_t numeric,
             std::string_view cypher) {
        m_records.push_back({m_text.size(), std::uint32_t(word.size()), std::uint32_t(note.size()),
                             std::uint32_t(cypher.size()), numeric, sent});
        m_text.append(word).append(note).append(cypher);
    }
    void reserve(std::size_t records) { m_records.reserve(records); }

    int rowCount() const override { return int(m_records.size()); }

    QString text(int row, int sub) const override {
        const Record& r = m_records[std::size_t(row)];
        switch (sub) {
        case 0:
            return decode(r.start, r.word);
        case 1:
            return QString::number(r.sent ? com::VARIANT_TRUE : com::VARIANT_FALSE);
        case 2:
            return decode(r.start + r.word, r.note);
        case 3:
            return QString::number(r.numeric);
        case 4:
            return m_withCypher ? decode(r.start + r.word + r.note, r.cypher) : QString();
        default:
            return QString();
        }
    }

    // Whether two rows show the same word, note, value and cypher.
    bool sameRecord(int a, int b) const {
        const Record& x = m_records[std::size_t(a)];
        const Record& y = m_records[std::size_t(b)];
        return x.numeric == y.numeric && x.word == y.word && x.note == y.note &&
               x.cypher == y.cypher &&
               std::string_view(m_text).substr(x.start, x.word + x.note + x.cypher) ==
                   std::string_view(m_text).substr(y.start, y.word + y.note + y.cypher);
    }

private:
    struct Record {
        std::size_t start;
        std::uint32_t word, note, cypher;
        std::int32_t numeric;
        bool sent;
    };
    // A leading U+FEFF stays: the row's query must name the record's own text.
    QString decode(std::size_t start, std::uint32_t size) const {
        return xml::textOfUtf8(std::string_view(m_text).substr(start, size));
    }

    std::string m_text;
    std::vector<Record> m_records;
    bool m_withCypher;
};

// The records through the archive's objects, one copy each; its record walk, where the
// archive has one, reads them without.
void readRecords(IXDatabase& archive, std::optional<std::int32_t> value, RecordRows& rows) {
    if (const auto walk = com::ComPtr<IXDatabase>(&archive).as<IXRecords>()) {
        RecordFilter filter;
        filter.value = value;
        walk->WalkRecords(filter, [&rows](const RecordView& r) {
            rows.add(r.word, r.sent, r.note, r.numeric, r.cypher);
        });
        return;
    }
    const QString query = value ? QStringLiteral("Object[@NumericEquivalent = %1]").arg(*value)
                                : QStringLiteral("Object");
    com::Variant records;
    archive.Query(query, &records);
    if (records.type() != com::VarType::DispatchArray)
        return;
    const com::Variant::DispatchArray& array = records.toDispatchArray();
    rows.reserve(array.size());
    for (const auto& element : array) {
        const com::ComPtr<IXObject> record = element.as<IXObject>();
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
        rows.add(word.toStdString(), sent != com::VARIANT_FALSE, note.toStdString(), numeric,
                 cypher.toStdString());
    }
}

} // namespace

void fillRecordList(window::WindowHandle list, IXDatabase& archive,
                    std::optional<std::int32_t> value, bool withCypher) {
    window::ListViewModel* model = lv::modelOf(list);
    if (!model)
        return;
    auto rows = std::make_shared<RecordRows>(withCypher);
    readRecords(archive, value, *rows);
    if (model->rowCount() == 0) {
        lv::setItemSource(list, std::move(rows));
        return;
    }
    const int cells = withCypher ? 5 : 4;
    for (int i = 0; i < rows->rowCount(); ++i) {
        const int row = lv::insertItem(list, i, rows->text(i, 0));
        for (int sub = 1; row >= 0 && sub < cells; ++sub)
            lv::setItemText(list, row, sub, rows->text(i, sub));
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
    // Rows still as the archive gave them compare by their bytes, so that a row far down a
    // long list is placed without reading every row above it as text.
    const window::ListViewModel* model = lv::modelOf(list);
    const auto* records = model ? dynamic_cast<const RecordRows*>(model->source())
                                : static_cast<RecordRows*>(nullptr);
    const int shownSource = records ? model->sourceRow(row) : -1;
    int place = 1;
    for (int r = 0; r < row; ++r) {
        const int source = shownSource >= 0 ? model->sourceRow(r) : -1;
        place +=
            (source >= 0 ? records->sameRecord(source, shownSource) : cells(r) == shown) ? 1 : 0;
    }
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
