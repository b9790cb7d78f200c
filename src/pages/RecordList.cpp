#include "RecordList.h"

#include "archive/IXRecords.h"
#include "platform/ui/UiServices.h"
#include "platform/window/ListView.h"
#include "platform/xml/XmlDocument.h"

#include <algorithm>
#include <array>
#include <deque>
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

// The rows of a records list as one block of bytes, decoded only when a row is read: a
// million records cost their texts and about a dozen bytes each, not five strings. A row
// is its sent flag, then its word and note (each a length and UTF-8), its cypher (a number
// among the few the list names) and its value, lengths and numbers as variable-length
// integers; a row's place in the block is the only other thing kept for it. The block grows
// by chunks that never move: growing one string would leave its earlier copies, as large
// as the list, freed but held by the allocator.
class RecordRows final : public window::RowSource {
public:
    explicit RecordRows(bool withCypher)
        : m_withCypher(withCypher) {}

    void add(std::string_view word, bool sent, std::string_view note, std::int32_t numeric,
             std::string_view cypher) {
        // At most 1 + 10 bytes for each length and number.
        const std::size_t most = 1 + 10 + word.size() + 10 + note.size() + 10 + 10;
        if (m_chunks.empty() || m_chunks.back().capacity() - m_chunks.back().size() < most) {
            m_chunks.emplace_back();
            m_chunks.back().reserve(std::max(kChunk, most));
        }
        std::string& bytes = m_chunks.back();
        m_starts.push_back(Start{std::uint32_t(m_chunks.size() - 1), std::uint32_t(bytes.size())});
        bytes.push_back(sent ? '\1' : '\0');
        putText(bytes, word);
        putText(bytes, note);
        putNumber(bytes, cypherNumber(cypher));
        // Zigzag, so that a small negative value takes a byte or two as well.
        putNumber(bytes,
                  (std::uint64_t(std::uint32_t(numeric)) << 1) ^ (numeric < 0 ? ~0ull : 0ull));
    }

    int rowCount() const override { return int(m_starts.size()); }

    QString text(int row, int sub) const override {
        const Row r = read(row);
        switch (sub) {
        case 0:
            return xml::textOfUtf8(r.word);
        case 1:
            return QString::number(r.sent ? com::VARIANT_TRUE : com::VARIANT_FALSE);
        case 2:
            return xml::textOfUtf8(r.note);
        case 3:
            return QString::number(r.numeric);
        case 4:
            // A leading U+FEFF stays: the row's query must name the record's own text.
            return m_withCypher ? xml::textOfUtf8(m_cyphers[std::size_t(r.cypher)]) : QString();
        default:
            return QString();
        }
    }

    // Whether two rows show the same word, note, value and cypher: all of a row's bytes
    // but its sent flag.
    bool sameRecord(int a, int b) const { return afterFlag(a) == afterFlag(b); }

private:
    struct Row {
        bool sent = false;
        std::string_view word, note;
        std::uint64_t cypher = 0;
        std::int32_t numeric = 0;
    };

    static constexpr std::size_t kChunk = 1 << 20;
    // A row's chunk and its place there.
    struct Start {
        std::uint32_t chunk, at;
    };

    static void putNumber(std::string& bytes, std::uint64_t n) {
        for (; n >= 0x80; n >>= 7)
            bytes.push_back(char(0x80 | (n & 0x7F)));
        bytes.push_back(char(n));
    }
    static void putText(std::string& bytes, std::string_view text) {
        putNumber(bytes, text.size());
        bytes.append(text);
    }
    std::uint64_t cypherNumber(std::string_view cypher) {
        // The last one asked for first: a list is mostly of one cypher.
        if (m_lastCypher < m_cyphers.size() && m_cyphers[m_lastCypher] == cypher)
            return m_lastCypher;
        const auto found = std::find(m_cyphers.begin(), m_cyphers.end(), cypher);
        m_lastCypher = std::size_t(found - m_cyphers.begin());
        if (found == m_cyphers.end())
            m_cyphers.emplace_back(cypher);
        return m_lastCypher;
    }

    static std::uint64_t getNumber(std::string_view bytes, std::size_t& at) {
        std::uint64_t n = 0;
        for (int shift = 0;; shift += 7) {
            const auto b = static_cast<unsigned char>(bytes[at++]);
            n |= std::uint64_t(b & 0x7F) << shift;
            if (b < 0x80)
                return n;
        }
    }
    static std::string_view getText(std::string_view bytes, std::size_t& at) {
        const std::size_t size = std::size_t(getNumber(bytes, at));
        const std::string_view text = bytes.substr(at, size);
        at += size;
        return text;
    }
    Row read(int row) const {
        const Start start = m_starts[std::size_t(row)];
        const std::string_view bytes = m_chunks[start.chunk];
        std::size_t at = start.at;
        Row r;
        r.sent = bytes[at++] != 0;
        r.word = getText(bytes, at);
        r.note = getText(bytes, at);
        r.cypher = getNumber(bytes, at);
        const std::uint64_t zigzag = getNumber(bytes, at);
        r.numeric = std::int32_t(std::uint32_t(zigzag >> 1) ^ -std::uint32_t(zigzag & 1));
        return r;
    }
    std::string_view afterFlag(int row) const {
        const Start start = m_starts[std::size_t(row)];
        const std::string_view bytes = m_chunks[start.chunk];
        // The row ends where the next begins in its chunk, else with the chunk.
        const bool next = std::size_t(row) + 1 < m_starts.size() &&
                          m_starts[std::size_t(row) + 1].chunk == start.chunk;
        const std::size_t end = next ? m_starts[std::size_t(row) + 1].at : bytes.size();
        return bytes.substr(start.at + 1, end - start.at - 1);
    }

    std::deque<std::string> m_chunks;
    std::deque<Start> m_starts;
    std::vector<std::string> m_cyphers;
    std::size_t m_lastCypher = 0;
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
