#pragma once

#include "Engine.h"
#include "notebook/NotebookTextView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

// The texts the copy commands put on the clipboard, worked out from the sheet's text and the
// answers shown beside it. Lines end at "\n" only, as the sheet's do; positions are UTF-16 units.
namespace devev::answercopy {

using Displayed = std::map<std::int64_t, QString>;

// The answer shown for the line when it can be copied: there is one and it is not an error.
std::optional<QString> copyableAnswer(const Displayed &displayed, std::int64_t line);

struct SelectionCopy
{
    QString text;        // what goes on the clipboard
    QStringList answers; // the summary rows' answers that stand in for them
    QString status;      // what the status line says
};

// The selection with every wholly selected summary row ("Total", "Average", …) that has an answer
// replaced by that answer. Absent when the selection is empty, reaches beyond the text or holds
// no such row: then the plain selection is copied.
std::optional<SelectionCopy> selectionWithSummaryValues(const QString &text,
                                                        NotebookTextView::TextRange range,
                                                        const Displayed &displayed);

// Every line of the sheet, a line whose outcome is a value (`isValueLine`, by 0-based line)
// followed by " = " and its answer; blank lines run together and trimmed at both ends. Absent
// when no line has an answer to copy.
std::optional<QString> allResultsText(const QString &text,
                                      const std::function<bool(std::int64_t)> &isValueLine,
                                      const Displayed &displayed);

} // namespace devev::answercopy
