// The stress step: the pointer sweeps in and out of the window over the answers while text is
// typed, the font grows and the window is resized, all interleaved; afterwards the editor must
// still count the lines the text has.

#include "app/AppDelegate.h"
#include "notebook/NotebookController.h"
#include "notebook/NotebookTextView.h"
#include "selfcheck/ShortcutCheck.h"
#include "storage/Preferences.h"

#include <array>

#include <QWidget>

namespace devev {

namespace {

// The last follow-up is due at 240 * 0.012 = 2.88, so stressWait has to stay above that for the
// check to see the text after typing has ended.
constexpr int rounds = 240;
constexpr double followUpSpacing = 0.012;
constexpr double stressWait = 4.0;

} // namespace

void ShortcutCheck::addStressStep()
{
    const auto followUp = [this](int i) {
        NotebookController *notebook = app.notebook();
        if (!notebook)
            return;
        if (i % 3 == 0) {
            // Over the 240 rounds 80 follow-ups paste: 12 of them (0, 21, ... 231) a line break,
            // the other 68 a digit and a plus, such as "3+" in round 3.
            editor()->pasteText(i % 21 == 0 ? QStringLiteral("\n")
                                            : QString::number(i % 10) + QLatin1Char('+'));
        }
        if (i % 60 == 0) {
            Preferences &prefs = notebook->prefs();
            prefs.write("fontSize", prefs.fontSize() + 1, Preferences::fontRange);
        }
        if (i % 80 == 0)
            app.window()->resize(900 + i, 600);
    };
    const auto act = [this, followUp] {
        setText(QStringLiteral("Petrol: 30+45.6+88\n200 x 3\n\n$50 to EUR"));
        caretAtEnd();
        QWidget *window = app.window();
        const double w = window->width();
        const double h = window->height();
        // Since 3 divides 6, each x is paired with the same y every time, giving six points; the
        // first and last x lie outside the window, so each pass of six goes in and out again.
        const std::array<double, 6> xs{-20, 30, 200, 0.6 * w, w - 60, w + 30};
        const std::array<double, 3> ys{40, 0.5 * h, h - 80};
        for (int i = 0; i < rounds; ++i) {
            synthetic::postMouse(window, QPointF(xs[i % 6], ys[i % 3]), QEvent::MouseMove);
            after((i + 1) * followUpSpacing, [followUp, i] { followUp(i); });
        }
    };
    const auto verify = [this]() -> std::optional<QString> {
        // The font is put back before the comparison, so it is reset when the step fails as well.
        app.notebook()->prefs().write("fontSize", Preferences::defaultFontSize,
                                      Preferences::fontRange);
        // Splitting gives one piece more than there are line breaks: empty text counts as one
        // line, and a trailing break adds an empty one.
        const auto pieces = editor()->text().split(QLatin1Char('\n')).size();
        const auto lines = editor()->lineGeometry().lineCount();
        if (pieces == lines)
            return std::nullopt;
        return QStringLiteral("line count %1 vs %2").arg(lines).arg(pieces);
    };
    steps.push_back(
        {QStringLiteral("stress: mouse in and out, hovering results, typing and resizing"), act,
         verify, stressWait});
}

} // namespace devev
