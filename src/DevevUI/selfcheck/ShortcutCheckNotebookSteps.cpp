// The main window's steps: the editor and its answers column, line moves, undo and redo, line
// references, font size, selection and the clipboard, find, rates, Help, Settings, closing,
// reopening, minimising and hiding.

#include "app/AppDelegate.h"
#include "app/AuxiliaryWindows.h"
#include "help/HelpWindowController.h"
#include "notebook/NotebookController.h"
#include "notebook/NotebookTextView.h"
#include "rates/RatesService.h"
#include "selfcheck/ShortcutCheck.h"
#include "storage/Preferences.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

namespace devev {
namespace {

using Verdict = std::optional<QString>;
using synthetic::command;
using synthetic::KeyPress;
using synthetic::option;
using synthetic::shift;

// The font size as the verdicts write it: at least one fraction digit.
QString sizeText(double size)
{
    // Up to ten significant digits are kept and trailing zeros dropped, so 16 first becomes "16"
    // and then "16.0", while 15.5 stays as it is.
    QString text = QString::number(size, 'g', 10);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

// With visibleOnly false this also finds a window that was closed but still exists, which lets a
// verdict tell hidden from shown. The first match wins, and null means there is none.
QWidget *firstWindowTitled(const QString &title, bool visibleOnly)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == title && (!visibleOnly || widget->isVisible()))
            return widget;
    }
    return nullptr;
}

QString rangeNotation(NotebookTextView::TextRange range)
{
    // The second number is a length, not an end: {3, 2} covers the positions 3 and 4.
    return QStringLiteral("{%1, %2}").arg(range.location).arg(range.length);
}

} // namespace

// These steps cover focus and clicks on results. Several carry on from the text and caret the step
// before them left, so they can't be reordered freely. The last one restores the three-line text.
void ShortcutCheck::addNotebookSteps()
{
    // Builds a verdict that compares the whole text. The expected string is copied into the inner
    // lambda because the stored step outlives this function.
    const auto textIs
        = [this](QString expected) { return [this, expected] { return expectText(expected); }; };
    const QString tenTwentyThirty = QStringLiteral("10\n20\n30");

    steps.push_back({QStringLiteral("window is key"),
                     [this, tenTwentyThirty] {
                         // The application is activated before its window is raised and the editor
                         // focused, since the verdict asks for the main window to be the active
                         // one.
                         activate();
                         mainWindowToFront();
                         focusEditor();
                         setText(tenTwentyThirty);
                         // The text is eight characters long with its two line breaks, so position
                         // 8 is the end of the last line, "30".
                         caretAt(8);
                     },
                     [this]() -> Verdict {
                         if (app.window() && QApplication::activeWindow() == app.window())
                             return std::nullopt;
                         return QStringLiteral("main window isn't key (app not frontmost?)");
                     }});
    steps.push_back({QStringLiteral("click a result: caret on a later line gets lineN"),
                     [this] {
                         // Results are clicked by a line index counted from 0, while references
                         // count from 1: click(1) takes the result of "200" and inserts "line2".
                         // The caret stands after "500 x", and the expected text shows that a
                         // space is put before the reference.
                         setText(QStringLiteral("Petrol: 30+45.6+88\n200\n\n500 x"));
                         caretAtEnd();
                         click(1);
                     },
                     textIs(QStringLiteral("Petrol: 30+45.6+88\n200\n\n500 x line2"))});
    steps.push_back(
        {QStringLiteral("click a result: caret above inserts below the result"),
         [this] {
             // The caret is now on the first line itself, whose own result is clicked. The
             // reference isn't put into that line but on a new one below it, as "line1".
             caretAt(0);
             click(0);
         },
         [this]() -> Verdict {
             // Only the beginning is compared; the lines after "200" still come from the previous
             // step.
             if (editor()->text().startsWith(QLatin1String("Petrol: 30+45.6+88\nline1\n200")))
                 return std::nullopt;
             return QStringLiteral("text ") + quotedText();
         }});
    steps.push_back({QStringLiteral("click a result while the window is in the background"),
                     [this] {
                         // The caret follows "2 *" on the third line, so a click on the first
                         // line's result has to complete it to "2 * line1".
                         setText(QStringLiteral("7\n\n2 *"));
                         caretAtEnd();
                         // Another window has the keyboard as the press reaches the main
                         // window.
                         clickInBackground(0);
                     },
                     [this]() -> Verdict {
                         // The text alone wouldn't show that the window was in the background, so
                         // the window that was active at the press is checked first. If none was
                         // recorded, only the text decides.
                         if (activeAtBackgroundPress && *activeAtBackgroundPress == app.window())
                             return QStringLiteral("main window was key at the press");
                         return expectText(QStringLiteral("7\n\n2 * line1"));
                     }});
    steps.push_back({QStringLiteral("click the left edge of a long result"),
                     [this] {
                         setText(QStringLiteral("123456789.123 * 1000\n\n"));
                         caretAtEnd();
                         NotebookTextView *view = editor();
                         // Without a rectangle there is nothing to click. The action then returns
                         // quietly and the verdict fails, because the text never gets its "line1".
                         const auto rect = view->overlay().resultRect(0);
                         if (!rect)
                             return;
                         // The point lies just inside the left edge at half height, so the click
                         // tests the full width of a long result and not only its middle. It is
                         // converted from the editor's coordinates to those of the window that
                         // receives the click.
                         synthetic::postClick(
                             app.window(),
                             editorPointInWindow({rect->left() + 3, rect->center().y()}));
                     },
                     [this]() -> Verdict {
                         if (editor()->text().endsWith(QLatin1String("line1")))
                             return std::nullopt;
                         return QStringLiteral("text ") + quotedText();
                     }});
    steps.push_back({QStringLiteral("⌥ click copies a result"),
                     [this] {
                         // The result clipboard has to be installed before the click, as the
                         // verdict reads the copied value from it.
                         installResultClipboard();
                         setText(QStringLiteral("Petrol: 30+45.6+88"));
                         click(0, synthetic::modifiers(option));
                     },
                     [this]() -> Verdict {
                         const std::optional<QString> copied = resultClipboardText();
                         // 30 + 45.6 + 88 gives 163.6. The text must be unchanged as well, since a
                         // click without ⌥ would have inserted a reference. An empty clipboard
                         // value compares unequal and is reported as "nil".
                         if (copied == QStringLiteral("163.6")
                             && editor()->text() == QLatin1String("Petrol: 30+45.6+88"))
                             return std::nullopt;
                         return QStringLiteral("clipboard %1, text %2")
                             .arg(copied.value_or(QStringLiteral("nil")), quotedText());
                     }});
    // This step only prepares the text and caret, so its verdict always passes.
    steps.push_back({QStringLiteral("reset"),
                     [this, tenTwentyThirty] {
                         setText(tenTwentyThirty);
                         caretAt(8);
                     },
                     [] { return Verdict(); }});
}

// The steps form one long sequence. The font size goes from 15 to 17 and back, the text selected
// by ⌘A is copied, cut, pasted and restored by undo, and each window that is opened is closed
// again before the main window itself is closed, minimised and hidden. A step put in between must
// leave the text, the undo stack, the size and the focus as the next one expects them.
void ShortcutCheck::addWindowSteps()
{
    const auto fontVerdict = [this](double expected) {
        return [this, expected]() -> Verdict {
            // A missing editor gives size 0, which fails against the sizes expected here instead
            // of being dereferenced.
            const double size = editor() ? editor()->lineGeometry().fontSize() : 0;
            if (size == expected)
                return std::nullopt;
            return QStringLiteral("size ") + sizeText(size);
        };
    };
    const auto textIs
        = [this](QString expected) { return [this, expected] { return expectText(expected); }; };
    // Shorthand for the steps whose action is a single key press. The key is copied into the
    // action, and the verdict passed in belongs to that press alone.
    const auto keyStep = [this](QString name, KeyPress key, std::function<Verdict()> verify) {
        steps.push_back({std::move(name), [this, key] { press(key); }, std::move(verify)});
    };
    // For steps where only the last characters matter, so that the rest of the text needn't be
    // spelled out.
    const auto textEndsWith = [this](QString ending) {
        return [this, ending]() -> Verdict {
            if (editor()->text().endsWith(ending))
                return std::nullopt;
            return QStringLiteral("text ") + quotedText();
        };
    };
    const QString tenTwentyThirty = QStringLiteral("10\n20\n30");
    const QString withReference = QStringLiteral("10\n20\n30\n2 * line1");
    // macOS reports the arrow keys as characters from the private use area, 0xF700 for up and
    // 0xF701 for down, and Esc as the control character 0x1B.
    const QString up(QChar(0xF700));
    const QString down(QChar(0xF701));
    const QString escape(QChar(0x1B));

    steps.push_back({QStringLiteral("reset after stress"),
                     [this, tenTwentyThirty] {
                         setText(tenTwentyThirty);
                         // The undo stack is emptied after the text is set, so that the ⌘Z steps
                         // below meet the line moves and not older edits.
                         app.notebook()->undo().removeAllActions();
                         caretAt(8);
                     },
                     [] { return Verdict(); }});
    // The caret is on the third line, so "30" moves above "20". The caret has to travel with the
    // line, or the Move Line Down that follows wouldn't restore the order.
    keyStep(QStringLiteral("⌥⌘↑ Move Line Up"), {up, synthetic::arrowFlags, 126},
            textIs(QStringLiteral("10\n30\n20")));
    keyStep(QStringLiteral("⌥⌘↓ Move Line Down"), {down, synthetic::arrowFlags, 125},
            textIs(tenTwentyThirty));
    // Only the move down is taken back, giving 10, 30, 20 again. Had both moves been merged into
    // one undo action, the text would be 10, 20, 30.
    keyStep(QStringLiteral("⌘Z Undo"), {QStringLiteral("z"), command, 6},
            textIs(QStringLiteral("10\n30\n20")));
    keyStep(QStringLiteral("⇧⌘Z Redo"), {QStringLiteral("Z"), shift | command, 6},
            textIs(tenTwentyThirty));
    // Undoes once more so that the second form of Redo has something to redo.
    keyStep(QStringLiteral("⌘Z again"), {QStringLiteral("z"), command, 6},
            textIs(QStringLiteral("10\n30\n20")));
    // With Shift held, an event may carry "Z" or "z". Both have to trigger Redo, so the same
    // shortcut is sent in each form.
    keyStep(QStringLiteral("⇧⌘Z Redo (lower-case event variant)"),
            {QStringLiteral("z"), shift | command, 6}, textIs(tenTwentyThirty));
    steps.push_back({QStringLiteral("⌘J Insert Line Reference"),
                     [this] {
                         // The paste starts a fourth line after "30", and ⌘J then adds " line"
                         // without a number. The next step types that number.
                         caretAt(8);
                         editor()->pasteText(QStringLiteral("\n2 *"));
                         press({QStringLiteral("j"), command, 38});
                     },
                     textEndsWith(QStringLiteral("2 * line"))});
    keyStep(QStringLiteral("typing the line number completes it"), {QStringLiteral("1"), 0, 18},
            [this]() -> Verdict {
                const auto &shown = app.notebook()->results().displayed();
                // Displayed results are keyed by a line index from 0, so 3 is the fourth line. "2
                // * line1" refers to the first line, 10, and must show "20". A line without a
                // result is reported as "nil".
                const auto found = shown.find(3);
                const QString result = found == shown.end() ? QStringLiteral("nil") : found->second;
                if (editor()->text().endsWith(QLatin1String("2 * line1"))
                    && result == QLatin1String("20"))
                    return std::nullopt;
                return QStringLiteral("text %1, result %2").arg(quotedText(), result);
            });
    // The expected sizes assume a start at 15: two steps up give 16 and 17, one down gives 16, and
    // Actual Size returns to 15. Any other size at the start would fail this first verdict.
    keyStep(QStringLiteral("⌘= Bigger"), {QStringLiteral("="), command, 24}, fontVerdict(16));
    keyStep(QStringLiteral("⇧⌘+ Bigger"), {QStringLiteral("+"), shift | command, 24},
            fontVerdict(17));
    keyStep(QStringLiteral("⌘- Smaller"), {QStringLiteral("-"), command, 27}, fontVerdict(16));
    keyStep(QStringLiteral("⌘0 Actual Size"), {QStringLiteral("0"), command, 29}, fontVerdict(15));
    keyStep(QStringLiteral("⌘A Select All"), {QStringLiteral("a"), command, 0},
            [this]() -> Verdict {
                const auto range = editor()->selectedRange();
                // The selection has to start at 0 and be as long as the text, counted in QString's
                // 16-bit units.
                if (range.location == 0 && range.length == editor()->text().size())
                    return std::nullopt;
                return QStringLiteral("selection ") + rangeNotation(range);
            });
    // Copies what ⌘A selected, so the clipboard must hold all four lines.
    keyStep(QStringLiteral("⌘C Copy"), {QStringLiteral("c"), command, 8},
            [this, withReference]() -> Verdict {
                const std::optional<QString> copied = editorClipboardText();
                if (copied == withReference)
                    return std::nullopt;
                return QStringLiteral("clipboard ")
                       + (copied ? quoted(*copied) : QStringLiteral("nil"));
            });
    // The whole text is still selected after the copy, so cutting must leave the editor empty.
    keyStep(QStringLiteral("⌘X Cut"), {QStringLiteral("x"), command, 7}, [this]() -> Verdict {
        if (editor()->text().isEmpty())
            return std::nullopt;
        return QStringLiteral("text not cut");
    });
    keyStep(QStringLiteral("⌘V Paste"), {QStringLiteral("v"), command, 9}, textIs(withReference));
    // Paste and Cut must be separate undo actions: the first ⌘Z empties the editor again, and the
    // second brings back the four lines.
    keyStep(QStringLiteral("⌘Z undoes Paste"), {QStringLiteral("z"), command, 6},
            [this]() -> Verdict {
                if (editor()->text().isEmpty())
                    return std::nullopt;
                return QStringLiteral("text ") + quotedText();
            });
    keyStep(QStringLiteral("⌘Z undoes Cut"), {QStringLiteral("z"), command, 6},
            textIs(withReference));
    keyStep(QStringLiteral("⌘F Find"), {QStringLiteral("f"), command, 3}, [this]() -> Verdict {
        if (isFindBarVisible())
            return std::nullopt;
        return QStringLiteral("find bar not shown");
    });
    steps.push_back({QStringLiteral("⌘R Refresh Rates"),
                     [this] {
                         // The find bar from the previous step is hidden and the editor focused
                         // before ⌘R is pressed, so that the key doesn't go to the search field.
                         hideFindBar();
                         focusEditor();
                         press({QStringLiteral("r"), command, 15});
                     },
                     [this]() -> Verdict {
                         using Kind = RatesService::State::Kind;
                         const Kind kind = app.notebook()->rates().state().kind;
                         // The step passes when the refresh has ended in the failed state. Idle
                         // would mean that the shortcut started nothing, and any state besides
                         // failed and idle is reported as "refreshing".
                         if (kind == Kind::failed)
                             return std::nullopt;
                         return QStringLiteral("rates state ")
                                + (kind == Kind::idle ? QStringLiteral("idle")
                                                      : QStringLiteral("refreshing"));
                     }});
    steps.push_back({QStringLiteral("plain key typing reaches the editor"),
                     [this] {
                         // The letter has to land at the very end, because the verdict looks only
                         // at the last character.
                         caretAtEnd();
                         press({QStringLiteral("k"), 0, 40});
                     },
                     textEndsWith(QStringLiteral("k"))});
    const auto helpShown = [this] {
        HelpWindowController *help
            = app.auxiliaryWindows() ? app.auxiliaryWindows()->help() : nullptr;
        return help && help->window() && help->window()->isVisible();
    };
    keyStep(QStringLiteral("⇧⌘? Help"), {QStringLiteral("?"), shift | command, 44},
            [helpShown]() -> Verdict {
                if (helpShown())
                    return std::nullopt;
                return QStringLiteral("help not shown");
            });
    // The verdict is left empty because the window closes with an animation and may still be
    // visible here. The next step, which has no action, checks that it is gone.
    keyStep(QStringLiteral("Esc closes Help"), {escape, 0, 53}, [] { return Verdict(); });
    steps.push_back(
        {QStringLiteral("Help closed (after close animation)"), nullptr, [helpShown]() -> Verdict {
             if (!helpShown())
                 return std::nullopt;
             return QStringLiteral("help still shown");
         }});
    // With Help already closed, Esc must not be taken as a request to close the main window.
    keyStep(QStringLiteral("plain Esc without Help is harmless"), {escape, 0, 53},
            [this]() -> Verdict {
                if (app.window() && app.window()->isVisible())
                    return std::nullopt;
                return QStringLiteral("window gone");
            });
    const QString settingsTitle = QStringLiteral("Settings");
    keyStep(QStringLiteral("⌘, Settings"), {QStringLiteral(","), command, 43},
            [settingsTitle]() -> Verdict {
                // Settings must be both visible and the active window, because the next two key
                // presses are meant for it.
                QWidget *settings = firstWindowTitled(settingsTitle, true);
                if (settings && settings == QApplication::activeWindow())
                    return std::nullopt;
                return QStringLiteral("settings not key");
            });
    keyStep(QStringLiteral("⌘+ while Settings is key updates its box"),
            {QStringLiteral("="), command, 24}, [this, settingsTitle]() -> Verdict {
                // The window is looked up whether visible or not, as only its contents matter
                // here.
                QWidget *settings = firstWindowTitled(settingsTitle, false);
                const QList<QLineEdit *> boxes = fields(settings);
                if (boxes.isEmpty())
                    return QStringLiteral("no settings field");
                const double size = editor()->lineGeometry().fontSize();
                // The size was reset to 15 before, so one step gives 16. The editor and the first
                // field of Settings must agree on it, which shows that the change reaches an open
                // Settings window.
                if (size == 16 && boxes.front()->text().toInt() == 16)
                    return std::nullopt;
                return QStringLiteral("size %1, box %2").arg(sizeText(size), boxes.front()->text());
            });
    keyStep(QStringLiteral("⌘W closes Settings only"), {QStringLiteral("w"), command, 13},
            [this, settingsTitle]() -> Verdict {
                // A closed window may be hidden or gone altogether. Searching without regard to
                // visibility covers both, and the main window has to stay visible.
                QWidget *settings = firstWindowTitled(settingsTitle, false);
                const bool settingsVisible = settings && settings->isVisible();
                if (!settingsVisible && app.window() && app.window()->isVisible())
                    return std::nullopt;
                return QStringLiteral("settings visible ") + yesNo(settingsVisible);
            });
    // Undoes the size change made while Settings was open, so that the remaining steps run at 15.
    steps.push_back({QStringLiteral("⌘0 resets size"),
                     [this] { mainWindowPress(QStringLiteral("0"), 29); }, fontVerdict(15)});
    steps.push_back({QStringLiteral("red close button hides the window, app keeps running"),
                     [this] {
                         // The text serves as a mark: the reopening step looks for "42 * 2" to
                         // show that closing the window kept the contents.
                         setText(QStringLiteral("42 * 2"));
                         app.window()->close();
                     },
                     [this]() -> Verdict {
                         const bool visible = app.window()->isVisible();
                         // The window must be hidden while top-level widgets still exist, so
                         // closing it hasn't torn down the user interface.
                         if (!visible && !QApplication::topLevelWidgets().isEmpty())
                             return std::nullopt;
                         return QStringLiteral("window visible ") + yesNo(visible);
                     }});
    steps.push_back({QStringLiteral("app is still running after close"), nullptr, []() -> Verdict {
                         if (QCoreApplication::instance() != nullptr)
                             return std::nullopt;
                         return QStringLiteral("app stopped");
                     }});
    // showNotebook is called directly in place of a click on the Dock icon. The window must come
    // back with the text it had when it was closed.
    steps.push_back(
        {QStringLiteral("Dock icon click reopens the notebook"), [this] { app.showNotebook(); },
         [this]() -> Verdict {
             const bool visible = app.window()->isVisible();
             if (visible && editor()->text() == QLatin1String("42 * 2"))
                 return std::nullopt;
             return QStringLiteral("visible %1, text %2").arg(yesNo(visible), quotedText());
         }});
    // The main window must react to ⌘W just as Settings did, now that it is the one in front.
    steps.push_back({QStringLiteral("⌘W closes the notebook window too"),
                     [this] { mainWindowPress(QStringLiteral("w"), 13); },
                     [this]() -> Verdict {
                         if (!app.window()->isVisible())
                             return std::nullopt;
                         return QStringLiteral("still visible");
                     }});
    steps.push_back({QStringLiteral("Dock icon click brings the closed window back"),
                     [this] { app.showNotebook(); },
                     [this]() -> Verdict {
                         if (app.window()->isVisible())
                             return std::nullopt;
                         return QStringLiteral("not shown");
                     }});
    // Minimised and restored as the window system reports it, not as the application asked: a
    // desktop without a window manager leaves the window on the screen.
    keyStep(QStringLiteral("⌘M Minimize"), {QStringLiteral("m"), command, 46}, [this]() -> Verdict {
        // Without a report from the window system the step fails; it isn't taken as success.
        if (mainWindowReport_ && mainWindowReport_->minimized())
            return std::nullopt;
        return QStringLiteral("not minimized");
    });
    steps.push_back({QStringLiteral("restore"),
                     [this] {
                         QWidget *window = app.window();
                         // Only the minimised flag is cleared, so a maximised or full-screen state
                         // would be kept.
                         window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
                     },
                     [this]() -> Verdict {
                         const bool reported = mainWindowReport_ && mainWindowReport_->minimized();
                         // Both the widget's own state and the window system's report have to say
                         // that the window is no longer minimised. A missing report counts as not
                         // minimised here.
                         if (!app.window()->isMinimized() && !reported)
                             return std::nullopt;
                         return QStringLiteral("still minimized");
                     }});
    // Hidden and shown as the windows really are, not as the application remembers them.
    steps.push_back({QStringLiteral("⌘H Hide"), [this] { mainWindowPress(QStringLiteral("h"), 4); },
                     [this]() -> Verdict {
                         if (applicationHidden())
                             return std::nullopt;
                         return QStringLiteral("not hidden");
                     }});
    // Shown again through a direct call and not a key press, since a hidden application doesn't
    // have the keyboard.
    steps.push_back({QStringLiteral("unhide"), [this] { app.unhideAllApplications(); },
                     [this]() -> Verdict {
                         if (mainWindowShown())
                             return std::nullopt;
                         return QStringLiteral("still hidden");
                     }});
}

} // namespace devev
