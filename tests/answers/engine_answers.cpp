// Every line's outcome of the given sheets, as text, so that two builds of the engine can be
// compared byte for byte: what a change to the engine's speed must leave exactly as it was.
//
//   engine_answers sheet FILE...   each file one sheet, evaluated whole (as the window's first
//                                  evaluation), then its grand totals
//   engine_answers lines FILE...   each line of each file alone, as a sheet of one line
//   engine_answers sheets FILE...  the file holds sheets separated by lines of one U+001E
//
// Each line prints its kind, flags and value or message, its answer as the window shows it (8 and
// 12 decimals), the numbers of its value to the last bit, its label and every highlight.

#include "DevevCore/document/SheetTestSupport.h"
#include "document/IncrementalEvaluator.h"
#include "formatting/ResultFormatter.h"
#include "support/Text.h"
#include "units/Units.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace devev;

std::string exact(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", value);
    return buffer;
}

// The numbers of a quantity to the last bit.
std::string exactParts(const Value &value)
{
    std::string text;
    if (const Quantity *q = value.quantity()) {
        text += "=" + exact(q->value);
        if (q->terms)
            for (const auto &term : *q->terms)
                text += " " + exact(term.value);
    }
    return text;
}

struct Formatters
{
    ResultFormatter shown{8, 2, 8, 16, platform::Locale("en_US"), testing::sheetContext().calendar};
    ResultFormatter fine{
        12, 12, 12, 32, platform::Locale("en_US"), testing::sheetContext().calendar};
};

void print(std::ostream &out, const Formatters &formatters, std::size_t index,
           const LineOutcome &outcome)
{
    out << index << " " << testing::describe(outcome) << " @" << outcome.range.location << "+"
        << outcome.range.length;
    if (outcome.value)
        out << " | " << formatters.shown.format(*outcome.value) << " | "
            << formatters.fine.format(*outcome.value) << " | " << exactParts(*outcome.value);
    if (const OptionalRange label = outcome.labelRange())
        out << " | label " << label->location << "+" << label->length;
    out << " |";
    for (const Highlight &highlight : outcome.highlights)
        out << " " << testing::roleName(highlight.role) << "(" << highlight.range.location << ","
            << highlight.range.length << ")";
    out << "\n";
}

void printSheet(std::ostream &out, const Formatters &formatters, const std::string &sheet)
{
    IncrementalEvaluator evaluator;
    evaluator.update(text::toUtf16(sheet), testing::sheetContext());
    for (std::size_t line = 0; line < evaluator.lineCount(); ++line)
        print(out, formatters, line, evaluator.outcome(line));
    out << "totals";
    for (const Quantity &total : evaluator.grandTotals())
        out << " | " << formatters.shown.format(total) << " =" << exact(total.value);
    out << "\n";
}

std::string contents(const char *path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> split(const std::string &text, const std::string &separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + separator.size();
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::cerr << "usage: engine_answers sheet|lines|sheets FILE...\n";
        return 2;
    }
    Units::loaded();
    const Formatters formatters;
    const std::string mode = argv[1];
    std::ostream &out = std::cout;
    for (int i = 2; i < argc; ++i) {
        const std::string text = contents(argv[i]);
        out << "== " << argv[i] << "\n";
        if (mode == "sheet") {
            printSheet(out, formatters, text);
        } else if (mode == "lines") {
            for (const std::string &line : split(text, "\n"))
                printSheet(out, formatters, line);
        } else if (mode == "sheets") {
            for (const std::string &sheet : split(text, "\n\x1e\n")) {
                out << "-- sheet\n";
                printSheet(out, formatters, sheet);
            }
        } else {
            std::cerr << "unknown mode " << mode << "\n";
            return 2;
        }
    }
    return 0;
}
