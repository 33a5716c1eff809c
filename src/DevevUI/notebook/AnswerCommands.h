#pragma once

#include "notebook/NotebookTextView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

class QAction;
class QMenu;

namespace devev {

class Preferences;
class SheetResults;
class StatusLine;
namespace platform {
class Pasteboard;
} // namespace platform

// What the user does with the sheet's answers and lines: clicks and copies of answers, "Copy All
// Results", moving lines, line references and the editor's font size. Each edit is one named undo
// step of the editor; each copy is confirmed in the status line, and what cannot be done beeps.
class AnswerCommands : public QObject
{
    Q_OBJECT

public:
    AnswerCommands(NotebookTextView &editor, const SheetResults &results, Preferences &prefs,
                   StatusLine &status);
    ~AnswerCommands() override;

    // The alert sound of a command that cannot act.
    std::function<void()> beep;

    // Where the copies go; the system clipboard unless replaced. The editor shares it.
    platform::Pasteboard &pasteboard() const { return *pasteboard_; }
    const std::shared_ptr<platform::Pasteboard> &sharedPasteboard() const { return pasteboard_; }
    void setPasteboard(std::shared_ptr<platform::Pasteboard> pasteboard);

    void insertReference(std::int64_t line);
    void copyResult(std::int64_t line);
    // Copies the selection with wholly selected summary rows by their values; false lets the
    // editor copy the plain selection.
    bool copySummaryValue(NotebookTextView::TextRange range);
    std::optional<QString> allResultsText() const;
    // Whether Copy All Results has an answer to copy: found without writing the text.
    bool hasResultsToCopy() const;
    void copyAllResults();
    void moveLines(bool up);
    void moveLineUp() { moveLines(true); }
    void moveLineDown() { moveLines(false); }
    void insertLineReference();
    void biggerFont();
    void smallerFont();
    void resetFont();
    // Adds "Copy All Results" to the editor's context menu, after Copy, unless it is there.
    void extendContextMenu(QMenu &menu);

    // Replaces text as one named undo step; false, changing nothing, where the keyboard could not
    // edit either (a read-only editor, an input method's composition).
    bool applyEdit(NotebookTextView::TextRange range, const QString &replacement,
                   NotebookTextView::TextRange selectionAfter, const QString &actionName);
    // Writes the text to the pasteboard and confirms it in the status line; beeps and returns
    // false when the pasteboard refuses it.
    bool copy(const QString &text, const QString &confirmation);
    // Shows a confirmation in the status line, and the save status again 1.5 s later.
    void confirm(const QString &text);

private:
    NotebookTextView &editor_;
    const SheetResults &results_;
    Preferences &prefs_;
    StatusLine &status_;
    std::shared_ptr<platform::Pasteboard> pasteboard_;
    QAction *copyAllResultsItem_ = nullptr;
};

} // namespace devev
