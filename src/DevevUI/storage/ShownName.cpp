/*
 * Turns names and paths into text for display. visibleText walks the string by code point, keeps
 * what draws or belongs to a drawn neighbour, and spells out the rest; isolated then wraps the
 * result. That order matters, because the isolate characters are themselves ignorable and would be
 * spelled out. Names are cut to the name limit before this, paths are not, so a shown name can be
 * longer than the limit.
 */
#include "storage/ShownName.h"

#include "storage/NameText.h"

#include <unicode/uchar.h>

namespace devev {

namespace {

constexpr char16_t firstStrongIsolate = 0x2068;
constexpr char16_t popDirectionalIsolate = 0x2069;
constexpr char32_t blackFlag = 0x1F3F4;
constexpr char16_t leftQuote = 0x201C;
constexpr char16_t rightQuote = 0x201D;

bool isControlOrBreak(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

bool isTag(char32_t c)
{
    return c >= 0xE0020 && c <= 0xE007F;
}

bool isJoiner(char32_t c)
{
    return c == 0x200C || c == 0x200D;
}

// Selectors pick the form of the character before them.
bool isSelector(char32_t c)
{
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF)
           || (c >= 0x180B && c <= 0x180D) || c == 0x180F;
}

bool drawsNothing(char32_t c)
{
    // Surrogates arrive here only when unpaired, since codePointAt joins the pairs. U+FFF9 to
    // U+FFFB are listed separately because Unicode does not count them as default ignorable.
    return isControlOrBreak(c) || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xFFF9 && c <= 0xFFFB)
           || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool drawsSomething(char32_t c)
{
    return !drawsNothing(c) && !u_isUWhiteSpace(static_cast<UChar32>(c));
}

struct CodePoint
{
    char32_t value = 0;
    qsizetype length = 0;
};

CodePoint codePointAt(const QString &text, qsizetype i)
{
    // Past the end the value is 0, a control, so a joiner that ends the text has nothing to join
    // and is spelled out.
    if (i >= text.size())
        return {};
    const QChar first = text[i];
    if (first.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(first, text[i + 1]), 2};
    return {first.unicode(), 1};
}

QString visibleText(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    // Whether the character before was drawn as itself and can carry a selector or a joiner, and
    // the one before that for a flag's tags.
    bool previousDrawn = false;
    char32_t previous = 0;
    for (qsizetype i = 0; i < text.size();) {
        const CodePoint point = codePointAt(text, i);
        const char32_t c = point.value;
        // The branches below only rescue characters that draw nothing alone. A black flag lets the
        // first tag after it through, and each further tag is kept because the one before it was;
        // a tag after a letter is spelled out.
        bool kept = !drawsNothing(c);
        if (!kept && isSelector(c))
            kept = previousDrawn;
        else if (!kept && isTag(c))
            kept = previous == blackFlag || (isTag(previous) && previousDrawn);
        else if (!kept && isJoiner(c))
            kept = previousDrawn && drawsSomething(codePointAt(text, i + point.length).value);
        if (kept) {
            shown.append(QStringView(text).mid(i, point.length));
            // White space is kept but carries nothing, so a selector or joiner after a space is
            // spelled out.
            previousDrawn = !u_isUWhiteSpace(static_cast<UChar32>(c));
        } else {
            // Padded to at least four digits: a line feed becomes <U+000A>, while U+E0067 keeps
            // its five.
            shown.append(QStringLiteral("<U+%1>").arg(
                QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, u'0')));
            previousDrawn = false;
        }
        // Recorded for spelled-out characters too, which is why the tag test also asks
        // previousDrawn.
        previous = c;
        i += point.length;
    }
    return shown;
}

QString isolated(const QString &visible)
{
    return QChar(firstStrongIsolate) + visible + QChar(popDirectionalIsolate);
}

} // namespace

QString visibleName(const QString &name)
{
    return visibleText(nametext::withinNameLimit(name));
}

QString shownName(const QString &name)
{
    return isolated(visibleName(name));
}

QString quotedName(const QString &name)
{
    return QChar(leftQuote) + shownName(name) + QChar(rightQuote);
}

QString quotedPath(const QString &path)
{
    return QChar(leftQuote) + shownPath(path) + QChar(rightQuote);
}

QString shownPath(const QString &path)
{
    return isolated(visibleText(path));
}

} // namespace devev
