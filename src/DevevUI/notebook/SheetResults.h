#pragma once

#include "Engine.h"
#include "notebook/ShownAnswer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

namespace devev {

class Preferences;
class RatesService;

// The open sheet's answers as the last evaluation left them, without any view: the outcome of
// every line, the texts the answers column shows, the sheet's totals, and what every evaluation
// and formatting needs (the clock, the locale, its calendar and date formatters, the settings
// that change answers).
class SheetResults
{
public:
    using Clock = std::function<Instant()>;

    using Answer = ShownAnswer;

    struct SelectionStats
    {
        std::optional<QString> sum;
        std::optional<QString> average;
    };

    static const QString &mixedUnitsText();

    SheetResults(std::shared_ptr<Preferences> prefs, std::shared_ptr<RatesService> rates);

    // The clock of every evaluation; the current time unless replaced.
    Clock now;

    EvalContext context() const;
    ResultFormatter formatter() const;

    // Evaluates the whole text again, with its totals.
    void evaluate(const QString &text);
    // Whether a setting that changes answers changed since the last evaluation; a change of any
    // other setting (a width, the drawer's state) needs no evaluation.
    bool answerSettingsChanged() const;

    // The answers column's items for the last evaluation, with the caret on `caretLine`; the
    // displayed texts follow them.
    std::map<std::int64_t, Answer> refreshAnswers(std::int64_t caretLine);

    // The sum and average of the given lines' answers, as the sheet's own summary rows would show
    // them.
    SelectionStats selectionStats(const std::vector<std::int64_t> &lines) const;

    const std::vector<LineOutcome> &outcomes() const { return outcomes_; }
    const std::map<std::int64_t, QString> &displayed() const { return displayed_; }
    // "Total …" for one unit, "Mixed Units" for several, empty for none.
    const QString &totalText() const { return totalText_; }
    const QStringList &totalByUnit() const { return totalByUnit_; }

private:
    std::shared_ptr<Preferences> prefs_;
    std::shared_ptr<RatesService> rates_;
    platform::Locale locale_;
    platform::Calendar calendar_; // the current calendar, in the notebook's locale
    // The date formatters every refresh's ResultFormatter shares: making them is the slow part.
    std::shared_ptr<DateFormatterCache> dateFormatters_ = std::make_shared<DateFormatterCache>();
    bool monthFirstDates_ = true;
    // The settings the answers were last evaluated with.
    std::vector<std::int64_t> answerSettings_;

    std::vector<LineOutcome> outcomes_;
    std::map<std::int64_t, QString> displayed_;
    QString totalText_;
    QStringList totalByUnit_;
};

} // namespace devev
