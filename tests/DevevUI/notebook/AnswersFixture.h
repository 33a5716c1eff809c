/*
 * Builds a running notebook around NotebookHarness and turns places in the text into mouse events.
 * The constructor swaps in the replaceable parts and then launches, so a test starts with a live
 * editor. The point helpers give viewport coordinates, which the mouse helpers expect; content
 * positions are corrected for scrolling on the way.
 */
#pragma once

// A notebook whose clipboard, timers and beep are the tests' own, with helpers that point, click
// and select the way a user does: mouse events go to the editor's viewport.

#include "notebook/NotebookController.h"
#include "notebook/StatusLine.h"
#include "platform/Pasteboard.h"
#include "platform/Scheduler.h"
#include "storage/NoteStore.h"
#include "testsupport/ui/NotebookHarness.h"

#include <memory>

#include <QApplication>
#include <QMouseEvent>

namespace devev::testing {

class AnswersFixture
{
public:
    explicit AnswersFixture(QSize windowSize = {749, 516})
        : harness(windowSize)
    {
        notebook().setPasteboard(clipboard);
        notebook().setScheduler(clock);
        // The lambda holds this, so a fixture must stay where it was built and not be copied or
        // moved.
        notebook().answers().beep = [this] { ++beeps; };
        // Comes last, so that launching already uses the clipboard and scheduler set above.
        harness.launch();
    }

    NotebookController &notebook() { return harness.notebook(); }
    NotebookTextView &editor() { return harness.editor(); }
    QWidget *viewport() { return editor().viewport(); }

    // Types the text into the editor as keys.
    void typeText(const QString &text) { type(&editor(), text); }

    // The middle of a line's answer, in viewport coordinates.
    QPointF answerPoint(std::int64_t line)
    {
        const auto rect = editor().overlay().resultRect(line);
        // The overlay's rectangle is in content coordinates. A line without an answer gives (-1,
        // -1), a point outside the viewport.
        return rect ? rect->center() - QPointF(0, offsetY()) : QPointF(-1, -1);
    }
    QPointF dividerPoint(double dx = 0)
    {
        // Aims at the height of the first line, or 10 if that line has no metric; dx moves the
        // point sideways off the divider.
        const auto metric = editor().lineGeometry().lineMetric(0);
        return {editor().lineGeometry().dividerX() + dx,
                metric ? metric->rect.center().y() - offsetY() : 10};
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Qt reports the buttons held after the event, so a release and a plain move carry none.
        const Qt::MouseButtons held
            = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                  ? Qt::MouseButtons()
                  : Qt::MouseButtons(button);
        QMouseEvent event(type, at, viewport()->mapToGlobal(at), button, held, modifiers);
        QApplication::sendEvent(viewport(), &event);
    }
    void moveTo(QPointF at) { mouse(QEvent::MouseMove, at, Qt::NoButton); }
    // A move with the left button held, which is how a drag differs from moveTo; it needs a press
    // before it and a release after it.
    void dragTo(QPointF at)
    {
        QMouseEvent event(QEvent::MouseMove, at, viewport()->mapToGlobal(at), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &event);
    }
    void click(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, modifiers);
    }
    void doubleClick(QPointF at)
    {
        // Qt sends press, release, double-click, release, with the double-click in place of the
        // second press.
        click(at);
        mouse(QEvent::MouseButtonDblClick, at);
        mouse(QEvent::MouseButtonRelease, at);
    }

    // Selects lines first to last (0-based), from the start of the first to the end of the last.
    void selectLines(int first, int last)
    {
        const QString &text = editor().text();
        qsizetype start = 0;
        for (int i = 0; i < first; ++i)
            start = text.indexOf(QLatin1Char('\n'), start) + 1;
        qsizetype end = start;
        for (int i = first; i <= last; ++i) {
            const qsizetype feed = text.indexOf(QLatin1Char('\n'), end);
            end = feed < 0 ? text.size() : (i == last ? feed : feed + 1);
        }
        editor().setSelectedRange({start, end - start});
    }

    QString status() { return notebook().statusLine().saveLabel()->text(); }

    NotebookHarness harness;
    std::shared_ptr<platform::MemoryPasteboard> clipboard
        = std::make_shared<platform::MemoryPasteboard>();
    std::shared_ptr<platform::ManualScheduler> clock
        = std::make_shared<platform::ManualScheduler>();
    int beeps = 0;

private:
    // The content y at the top of the viewport, which is how far the text is scrolled.
    double offsetY() { return editor().contentPoint({0, 0}).y(); }
};

} // namespace devev::testing
