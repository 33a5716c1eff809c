#pragma once

// Sheets evaluated in the fixed test context (2024-06-05 10:00 UTC, en_US, month-first dates,
// fiat rates and crypto prices), and compact texts of their outcomes so that tables of lines can
// state what they expect.

#include "document/DocumentEvaluator.h"
#include "support/Text.h"
#include "testsupport/TestContext.h"
#include "testsupport/ValueText.h"

#include <charconv>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace devev {

inline void PrintTo(const TextRange &range, std::ostream *os)
{
    *os << "(" << range.location << ", " << range.length << ")";
}

inline void PrintTo(const Highlight &highlight, std::ostream *os)
{
    static const char *names[]
        = {"number", "op", "unit", "ref", "keyword", "variable", "text", "comment", "label"};
    *os << names[static_cast<int>(highlight.role)] << "(" << highlight.range.location << ", "
        << highlight.range.length << ")";
}

namespace testing {

inline EvalContext sheetContext()
{
    EvalContext context = makeContext();
    context.rates = makeRates();
    context.crypto = makeCrypto();
    return context;
}

// The kind and answer of a line: "blank", "heading", "comment", "text", the value as above, or
// "error: message"; then " (incomplete)", " [summary]", " [assignment]" for the flags set.
inline std::string describe(const LineOutcome &outcome)
{
    std::string text;
    switch (outcome.kind) {
    case LineOutcome::Kind::blank:
        text = "blank";
        break;
    case LineOutcome::Kind::heading:
        text = "heading";
        break;
    case LineOutcome::Kind::comment:
        text = "comment";
        break;
    case LineOutcome::Kind::text:
        text = "text";
        break;
    case LineOutcome::Kind::value:
        text = outcome.value ? describe(*outcome.value) : "value without a value";
        break;
    case LineOutcome::Kind::error:
        text = "error: " + outcome.message.value_or("(no message)");
        break;
    }
    if (outcome.incomplete)
        text += " (incomplete)";
    if (outcome.isSummary)
        text += " [summary]";
    if (outcome.isAssignment)
        text += " [assignment]";
    return text;
}

inline std::u16string joinLines(const std::vector<std::string> &lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text::toUtf16(text);
}

inline std::vector<std::string> describeAll(const std::vector<LineOutcome> &outcomes)
{
    std::vector<std::string> texts;
    for (const auto &outcome : outcomes)
        texts.push_back(describe(outcome));
    return texts;
}

// Evaluates the lines as one sheet and describes every outcome.
inline std::vector<std::string> sheetAnswers(const DocumentEvaluator &evaluator,
                                             const std::vector<std::string> &lines)
{
    return describeAll(evaluator.evaluate(joinLines(lines)));
}

#ifdef DEVEV_BENCH_FIXTURES
// The benchmark sheet: lines of every kind, names, references and totals.
inline std::u16string fixtureSheet()
{
    std::ifstream file(DEVEV_BENCH_FIXTURES "/mixed-1000.txt", std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return text::toUtf16(content.str());
}
#endif

} // namespace testing
} // namespace devev
