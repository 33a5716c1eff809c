#pragma once

// Names that try to turn the sentence they are put into around (from the index another program
// wrote, or from a share link), and the check of a text that holds them, as it is drawn.

#include <gtest/gtest.h>
#include <vector>

#include <QFont>
#include <QPoint>
#include <QString>

class QWidget;

namespace devev::testing {

struct HostileName
{
    const char *what;
    QString stored;
    // The name as every text must show it: what it holds, its invisible characters written out.
    QString visible;
};

// Direction overrides and embeddings, an isolate opened and never closed, the end of an isolate
// never opened, a zero-width space, a right-to-left name beside digits, and markup.
const std::vector<HostileName> &hostileNames();

// The shown name as a sentence holds it: between curly quotes, isolated (FSI ... PDI).
QString quotedIsolated(const QString &visible);

// The text for a failure message: every character outside printable ASCII as <U+XXXX>.
std::string spelled(const QString &text);

// Whether `drawn` is `expected` and, laid out as a left-to-right label draws it (Qt's own
// bidirectional layout, in the font), keeps every character of the sentence in its order from
// left to right, each isolate's characters between the sentence's characters on either side of it.
::testing::AssertionResult drawnInOrder(const QString &drawn, const QString &expected,
                                        const QFont &font);

// The text of the tooltip on screen as it reads: markup read as markup, as the tooltip does with
// any text that looks like it. Empty when no tooltip shows.
QString shownToolTip();

// Hovers the widget at the point and answers the tooltip that shows then, as shownToolTip().
QString toolTipOnHover(QWidget &widget, QPoint at);

} // namespace devev::testing
