/*
 * Supplies names that could disturb the order of a sentence, and measures whether a sentence
 * holding one still reads from left to right. A test typically wraps a visible name with
 * quotedIsolated() to build the expected text, then hands that and the drawn text to
 * drawnInOrder(), which compares them before laying the text out. Failure messages go through
 * spelled(), so invisible characters can be seen in them. The tooltip helpers fetch text as a
 * reader would see it.
 */
#include "testsupport/ui/NamesInText.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QToolTip>
#include <QWidget>

namespace devev::testing {

namespace {

constexpr char16_t firstStrongIsolate = 0x2068;
constexpr char16_t popDirectionalIsolate = 0x2069;

} // namespace

std::string spelled(const QString &text)
{
    // Works on UTF-16 units, padded to four digits: a line feed becomes <U+000A>, and a character
    // beyond U+FFFF appears as its two surrogates.
    std::string out;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            out += char(c.unicode());
        else
            out += QStringLiteral("<U+%1>")
                       .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'))
                       .toStdString();
    }
    return out;
}

const std::vector<HostileName> &hostileNames()
{
    // Built on the first call and kept to the program's end, so the returned reference stays
    // valid. The right-to-left letters and the markup are the same in both forms, since they hold
    // nothing invisible.
    static const std::vector<HostileName> names = {
        {"a right-to-left override", QStringLiteral("\u202Eelif eht ni syats"),
         QStringLiteral("<U+202E>elif eht ni syats")},
        {"a right-to-left embedding", QStringLiteral("Rent\u202B May 12"),
         QStringLiteral("Rent<U+202B> May 12")},
        {"a right-to-left isolate left open", QStringLiteral("\u2067Budget"),
         QStringLiteral("<U+2067>Budget")},
        {"the end of an isolate never opened", QStringLiteral("Budget\u2069 draft"),
         QStringLiteral("Budget<U+2069> draft")},
        {"a zero-width space", QStringLiteral("Sheet\u200B 1"), QStringLiteral("Sheet<U+200B> 1")},
        {"a right-to-left name", QStringLiteral("\u05EA\u05E7\u05E6\u05D9\u05D1 2024"),
         QStringLiteral("\u05EA\u05E7\u05E6\u05D9\u05D1 2024")},
        {"markup", QStringLiteral("<b>Rent</b> &amp; <u>Food</u>"),
         QStringLiteral("<b>Rent</b> &amp; <u>Food</u>")},
    };
    return names;
}

QString quotedIsolated(const QString &visible)
{
    return QChar(0x201C) + (QChar(firstStrongIsolate) + visible + QChar(popDirectionalIsolate))
           + QChar(0x201D);
}

::testing::AssertionResult drawnInOrder(const QString &drawn, const QString &expected,
                                        const QFont &font)
{
    if (drawn != expected) {
        return ::testing::AssertionFailure()
               << "drawn " << spelled(drawn) << "\n expected " << spelled(expected);
    }
    QTextLayout layout(drawn, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough that ordinary text never wraps, so this one line holds it all and every index
    // has a position on it.
    line.setLineWidth(1e6);
    layout.endLayout();
    // The position is the cursor's before character `at`, so a character outside the isolates lies
    // between x(i) and x(i + 1).
    const auto x = [&](qsizetype at) { return line.cursorToX(int(at)); };

    // The sentence's own characters, outside every isolate, go from left to right in their order;
    // an isolate stays within the room between the characters before and after it.
    qsizetype isolateStart = -1;
    // The right edge reached so far by the sentence's own characters and its closed isolates.
    double previous = x(0);
    for (qsizetype i = 0; i < drawn.size(); ++i) {
        const QChar c = drawn[i];
        if (isolateStart < 0 && c == QChar(firstStrongIsolate)) {
            isolateStart = i;
            continue;
        }
        if (isolateStart >= 0) {
            // The first closing mark ends the isolate; another opening mark before it counts as
            // part of the name.
            if (c != QChar(popDirectionalIsolate))
                continue;
            // For an isolated "Rent" after one quote, the marks are at 1 and 6, so positions 1 to
            // 7 must all lie between x(1) and x(7). Order inside is free, as a right-to-left name
            // runs backwards there.
            const double left = x(isolateStart);
            const double right = x(i + 1);
            for (qsizetype j = isolateStart; j <= i + 1; ++j) {
                if (x(j) < left || x(j) > right) {
                    return ::testing::AssertionFailure()
                           << "character " << j << " of the name is drawn outside it in "
                           << spelled(drawn);
                }
            }
            isolateStart = -1;
            previous = right;
            continue;
        }
        // Each character must advance the edge, so one with no width outside an isolate fails too.
        const double after = x(i + 1);
        if (after <= previous || x(i) < previous) {
            return ::testing::AssertionFailure()
                   << "character " << i << " (" << spelled(QString(c))
                   << ") is not drawn after the one before it in " << spelled(drawn);
        }
        previous = after;
    }
    if (isolateStart >= 0)
        return ::testing::AssertionFailure() << "an isolate is never closed in " << spelled(drawn);
    return ::testing::AssertionSuccess();
}

QString shownToolTip()
{
    if (!QToolTip::isVisible())
        return {};
    const QString tip = QToolTip::text();
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

QString toolTipOnHover(QWidget &widget, QPoint at)
{
    // Sent directly, so the widget has handled the hover when the tooltip is read, with no wait
    // for the mouse to rest.
    QHelpEvent hover(QEvent::ToolTip, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &hover);
    const QString shown = shownToolTip();
    QToolTip::hideText();
    return shown;
}

} // namespace devev::testing
