// Names are counted and cut in user-perceived characters. Most are walked without a break
// iterator; wherever one is, the characters are the ones the iterator finds.
#include "storage/NameText.h"

#include <gtest/gtest.h>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <vector>

namespace devev {
namespace {

// The offsets of the character boundaries after the start, as ICU's own iterator finds them.
std::vector<qsizetype> boundaries(const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    EXPECT_FALSE(U_FAILURE(status));
    const icu::UnicodeString copy(reinterpret_cast<const char16_t *>(text.utf16()),
                                  static_cast<int32_t>(text.size()));
    characters->setText(copy);
    std::vector<qsizetype> found;
    for (int32_t at = characters->next(); at != icu::BreakIterator::DONE; at = characters->next())
        found.push_back(at);
    return found;
}

TEST(NameTextTest, CharactersAreTheOnesTheBreakIteratorFinds)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("Groceries 2024"),
        QStringLiteral("Résumé"),                   // precomposed
        QStringLiteral("Re\u0301sume\u0301"),       // combining accents, one at the very end
        QStringLiteral("a\u20D7\u20D7b"),           // marks on a letter
        QStringLiteral("\u0301starts with a mark"), // a mark with nothing to sit on
        QStringLiteral("line\r\nbreak\rand\nmore"), // CR LF is one character
        QStringLiteral("tab\there\u0001\u007F\u00AD"),
        QStringLiteral("Привет, Ελλάδα, 日本語のシート"),
        QStringLiteral("한국어 \u1100\u1161\u11A8 jamo"), // syllables and jamo that join
        QStringLiteral("क्षत्रिय"),                         // conjuncts across a virama
        QStringLiteral("\u0600\u0661 prefix"),            // a prepended mark
        QStringLiteral("x\u200Dy \u200C z"),              // joiners
        QStringLiteral("👨‍👩‍👧 family 🇫🇷🇩🇪 flags 👍🏽"),
        QStringLiteral("ok\xD800 lone surrogate"),
    };
    for (const QString &text : texts) {
        const std::vector<qsizetype> ends = boundaries(text);
        const std::string shown = text.toStdString();
        EXPECT_EQ(nametext::characterCount(text), static_cast<qsizetype>(ends.size())) << shown;
        EXPECT_EQ(nametext::leadingCharacters(text, 0), QString()) << shown;
        for (std::size_t count = 1; count <= ends.size(); ++count)
            EXPECT_EQ(nametext::leadingCharacters(text, static_cast<qsizetype>(count)),
                      text.left(ends[count - 1]))
                << shown << " " << count;
        EXPECT_EQ(nametext::leadingCharacters(text, static_cast<qsizetype>(ends.size()) + 1), text)
            << shown;
    }
}

TEST(NameTextTest, ANameIsCutToItsLimitInCharactersAndCodeUnits)
{
    const QString latin(2000, QLatin1Char('x'));
    EXPECT_EQ(nametext::withinNameLimit(latin), latin.left(nametext::nameLimit));
    // One character of more code units than a name keeps: whole code points up to the bound.
    const QString marked = QLatin1Char('a') + QString(3000, QChar(0x20D7));
    EXPECT_EQ(nametext::withinNameLimit(marked), marked.left(nametext::largestNameLength));
    // Letters, then a character of many marks: whole characters up to the bound.
    const QString mixed = QStringLiteral("abc") + marked;
    EXPECT_EQ(nametext::withinNameLimit(mixed), QStringLiteral("abc"));
}

} // namespace
} // namespace devev
