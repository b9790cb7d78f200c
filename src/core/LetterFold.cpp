#include "LetterFold.h"

#include <QChar>
#include <QList>
#include <QString>
#include <memory>

namespace dv {

int foldedLetters(char32_t c, char32_t* out, int capacity) {
    if (c >= 0xD800 && c <= 0xDFFF)
        return 0;
    const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_D);
    int n = 0;
    for (const char32_t d : decomposed.toUcs4()) {
        switch (QChar::category(d)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            continue;
        default:
            break;
        }
        const char32_t folded = QChar::toCaseFolded(d);
        if (!QChar::isLetter(folded))
            continue;
        if (n < capacity)
            out[n] = folded;
        ++n;
    }
    return n < capacity ? n : capacity;
}

char32_t firstFoldedLetter(char32_t c) {
    char32_t letter = 0;
    return foldedLetters(c, &letter, 1) > 0 ? letter : 0;
}

namespace detail {

// Decomposing a character costs far more than valuing it, so each block of the BMP is
// folded once per process, when a text first holds a character of it. The blocks live
// until the process ends.
std::array<std::atomic<const FoldBlock*>, 256> g_foldBlocks{};

const FoldBlock& makeFoldBlock(unsigned high) {
    auto block = std::make_unique<FoldBlock>();
    for (unsigned low = 0; low < 256; ++low) {
        const char32_t c = char32_t(high << 8 | low);
        char32_t letters[2];
        const int n = (c >= 0xD800 && c <= 0xDFFF) ? 2 : foldedLetters(c, letters, 2);
        (*block)[low] = n == 0 ? 0 : n == 1 ? std::uint32_t(letters[0]) : kSeveralLetters;
    }
    const FoldBlock* expected = nullptr;
    // Another thread may have made the same block first: keep that one.
    if (g_foldBlocks[high].compare_exchange_strong(expected, block.get(),
                                                   std::memory_order_acq_rel))
        return *block.release();
    return *expected;
}

} // namespace detail

} // namespace dv
