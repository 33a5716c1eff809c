// The steps of the storage model: their names, their text form, their generation from a seed and
// the shrinking of a failing list.
#include "StorageModel.h"

#include <array>
#include <random>
#include <utility>

#include <QStringList>

namespace devev::testing::model {

namespace {

// Ties a kind of step to its spelling in the text form and to its share of generated steps.
// kindName, kindNamed and generate search the same table, so a kind without an entry prints as
// "?", cannot be parsed back and is not generated.
struct KindEntry
{
    StepKind kind;
    const char *name;
    // A share of the sum over the kinds not excluded, not a percentage. At 0 the kind is not
    // drawn, yet a written list may still name it, as with vanish.
    int weight; // how often generate() picks it
};

// The order matters as much as the weights: generate walks the table from the top, so moving an
// entry or changing a weight changes the steps that a known seed gives.
constexpr std::array kinds{
    KindEntry{StepKind::type, "type", 18},
    KindEntry{StepKind::undo, "undo", 4},
    KindEntry{StepKind::redo, "redo", 1},
    KindEntry{StepKind::wait, "wait", 10},
    KindEntry{StepKind::open, "open", 3},
    KindEntry{StepKind::create, "create", 2},
    KindEntry{StepKind::remove, "remove", 3},
    KindEntry{StepKind::undoRemove, "undoRemove", 2},
    KindEntry{StepKind::finalizeRemove, "finalizeRemove", 2},
    KindEntry{StepKind::quit, "quit", 2},
    KindEntry{StepKind::renameSheet, "renameSheet", 2},
    KindEntry{StepKind::fileSheet, "fileSheet", 2},
    KindEntry{StepKind::renameIn, "renameIn", 5},
    KindEntry{StepKind::writeInPlace, "writeInPlace", 4},
    KindEntry{StepKind::tornWrite, "tornWrite", 2},
    KindEntry{StepKind::truncate, "truncate", 1},
    KindEntry{StepKind::removeFile, "removeFile", 1},
    KindEntry{StepKind::addFile, "addFile", 1},
    KindEntry{StepKind::indexRename, "indexRename", 2},
    KindEntry{StepKind::indexMove, "indexMove", 2},
    KindEntry{StepKind::indexDelete, "indexDelete", 1},
    KindEntry{StepKind::indexAdd, "indexAdd", 2},
    KindEntry{StepKind::indexInPlace, "indexInPlace", 2},
    KindEntry{StepKind::indexSnapshot, "indexSnapshot", 1},
    KindEntry{StepKind::indexRestore, "indexRestore", 1},
    KindEntry{StepKind::pagesAway, "pagesAway", 1},
    KindEntry{StepKind::pagesBack, "pagesBack", 2},
    KindEntry{StepKind::plantLink, "plantLink", 1},
    KindEntry{StepKind::race, "race", 3},
    KindEntry{StepKind::watch, "watch", 8},
    KindEntry{StepKind::refuseFlags, "refuseFlags", 1},
    KindEntry{StepKind::coarseTimes, "coarseTimes", 1},
    KindEntry{StepKind::trashRefuses, "trashRefuses", 1},
    KindEntry{StepKind::dieAt, "dieAt", 3},
    KindEntry{StepKind::kill, "kill", 1},
    KindEntry{StepKind::secondLaunch, "secondLaunch", 1},
    KindEntry{StepKind::vanish, "vanish", 0},
};

// A line break must not stay as it is, because parse splits the whole list at line breaks before
// it looks at quotes. Backslash and quote are escaped so that unescaped can tell them from its own
// marks.
QString escaped(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('"'))
            out += QStringLiteral("\\\"");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

// The reverse of escaped. Gives nullopt when the outer quotes are absent or a backslash is
// followed by anything but n, a backslash or a quote. A lone quote character is refused by its
// length, since it would count as both the opening and the closing one.
std::optional<QString> unescaped(const QString &quoted)
{
    if (quoted.size() < 2 || !quoted.startsWith(QLatin1Char('"'))
        || !quoted.endsWith(QLatin1Char('"')))
        return std::nullopt;
    QString out;
    for (qsizetype i = 1; i + 1 < quoted.size(); ++i) {
        QChar c = quoted[i];
        if (c == QLatin1Char('\\')) {
            // The backslash is the last character before the closing quote, so it has nothing of
            // its own to escape. Without this check the four characters "a\" would take their
            // closing quote as text.
            if (i + 2 >= quoted.size())
                return std::nullopt;
            c = quoted[++i];
            if (c == QLatin1Char('n'))
                c = QLatin1Char('\n');
            else if (c != QLatin1Char('\\') && c != QLatin1Char('"'))
                return std::nullopt;
        }
        out += c;
    }
    return out;
}

// Words of a sheet, with characters of two and three bytes in UTF-8, so that a piece of a write
// may end inside one.
const std::array<const char *, 12> words{"rent",  "12 + 30", "€40", "übung",  "total", "5 kg",
                                         "to lb", "€",       "Σ 3", "coffee", "x = 2", "ans"};

// One draw for the number of words, one to four, then one for each word. The line break at the end
// is part of the text, and shrink relies on it to find the first line.
QString line(std::mt19937_64 &random)
{
    QStringList parts;
    const int count = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i)
        parts << QString::fromUtf8(words[random() % words.size()]);
    return parts.join(QLatin1Char(' ')) + QLatin1Char('\n');
}

QString lines(std::mt19937_64 &random, int most)
{
    QString text;
    const int count = 1 + static_cast<int>(random() % static_cast<std::uint64_t>(most));
    for (int i = 0; i < count; ++i)
        text += line(random);
    return text;
}

// A number from 0 to bound - 1; bound must be above zero, as it divides. The plain remainder is
// used because the standard fixes the output of mt19937_64 but not that of its distributions, so a
// seed gives the same steps with every standard library.
int below(std::mt19937_64 &random, int bound)
{
    return static_cast<int>(random() % static_cast<std::uint64_t>(bound));
}

// Fills in only the fields its kind uses and leaves the others at zero or empty. Each case draws a
// fixed sequence from the shared generator, so one draw more or less here changes every later step
// of the same seed. The serial is the step's place in the list, which keeps the names and numbers
// made from it distinct within a generated list.
Step generateStep(std::mt19937_64 &random, StepKind kind, int serial)
{
    Step step{kind, 0, 0, 0, {}};
    switch (kind) {
    case StepKind::type:
        step.text = line(random);
        break;
    case StepKind::wait:
        step.a = std::array{100, 600, 2100}[random() % 3];
        break;
    case StepKind::open:
    case StepKind::remove:
    case StepKind::truncate:
    case StepKind::removeFile:
    case StepKind::indexDelete:
        step.a = below(random, 8);
        break;
    case StepKind::renameIn:
        step.a = below(random, 8);
        step.text = lines(random, 3);
        break;
    case StepKind::writeInPlace:
    case StepKind::tornWrite:
        step.a = below(random, 8);
        step.text = lines(random, 3);
        // Counted in UTF-8 bytes, not characters, and both ends are possible. For "€" and a line
        // break, which take 3 + 1 bytes, it is 0 to 4, and 1 or 2 falls inside the sign.
        step.b = below(random, static_cast<int>(step.text.toUtf8().size()) + 1);
        // Either 0 or 2, so only the second bit is ever set; shrink treats this field as bits and
        // clears them one at a time.
        step.c = 2 * below(random, 2);
        break;
    case StepKind::addFile:
        step.text = lines(random, 2);
        break;
    case StepKind::indexRename:
        step.a = below(random, 8);
        step.text = QStringLiteral("Named elsewhere %1").arg(serial);
        break;
    case StepKind::indexMove:
        step.a = below(random, 8);
        step.b = below(random, 3);
        break;
    case StepKind::renameSheet:
        step.a = below(random, 8);
        step.text = QStringLiteral("Named here %1").arg(serial);
        break;
    case StepKind::fileSheet:
        step.a = below(random, 8);
        step.b = below(random, 3);
        break;
    case StepKind::indexInPlace:
        step.a = below(random, 8);
        step.c = 2 * below(random, 2);
        break;
    case StepKind::plantLink:
        step.a = below(random, 4);
        break;
    case StepKind::indexAdd:
        step.b = serial;
        step.text = lines(random, 2);
        break;
    case StepKind::race:
        step.a = 1 + below(random, 12);
        break;
    case StepKind::refuseFlags:
    case StepKind::trashRefuses:
        step.a = below(random, 2);
        break;
    case StepKind::coarseTimes:
        step.a = below(random, 3);
        break;
    case StepKind::dieAt:
        step.a = 1 + below(random, 16);
        break;
    case StepKind::secondLaunch:
        // Which folders of the user's own it has; what became of the lock file before it.
        step.a = below(random, 4);
        step.b = below(random, 5);
        break;
    case StepKind::undo:
    case StepKind::redo:
    case StepKind::create:
    case StepKind::undoRemove:
    case StepKind::finalizeRemove:
    case StepKind::quit:
    case StepKind::watch:
    case StepKind::kill:
    case StepKind::vanish:
    case StepKind::indexSnapshot:
    case StepKind::indexRestore:
    case StepKind::pagesAway:
    case StepKind::pagesBack:
        break;
    }
    return step;
}

// Compares the name of the failed check only. The step and the details may differ, since dropping
// steps moves the failure to another place in the list. A passed outcome matches nothing, not even
// another passed one.
bool sameFailure(const Outcome &a, const Outcome &b)
{
    return !a.passed && !b.passed && a.check == b.check;
}

} // namespace

const char *kindName(StepKind kind)
{
    for (const KindEntry &entry : kinds) {
        if (entry.kind == kind)
            return entry.name;
    }
    return "?";
}

std::optional<StepKind> kindNamed(const QString &name)
{
    for (const KindEntry &entry : kinds) {
        if (name == QLatin1String(entry.name))
            return entry.kind;
    }
    return std::nullopt;
}

// A new kind of another program's must be added here by hand: the default answers false for it
// without a compiler warning. The race step itself also counts as false.
bool isOtherProgram(StepKind kind)
{
    switch (kind) {
    case StepKind::renameIn:
    case StepKind::writeInPlace:
    case StepKind::tornWrite:
    case StepKind::truncate:
    case StepKind::removeFile:
    case StepKind::addFile:
    case StepKind::indexRename:
    case StepKind::indexMove:
    case StepKind::indexDelete:
    case StepKind::indexAdd:
    case StepKind::indexInPlace:
    case StepKind::indexSnapshot:
    case StepKind::indexRestore:
    case StepKind::pagesAway:
    case StepKind::pagesBack:
    case StepKind::plantLink:
        return true;
    default:
        return false;
    }
}

// One line a step, such as: type 0 0 0 "5 kg\n". The text goes in last because each arg call
// replaces the lowest place marker left, and a text holding %2 would otherwise be filled in by a
// later number.
QByteArray format(const Steps &steps)
{
    QString out;
    for (const Step &step : steps) {
        out += QStringLiteral("%1 %2 %3 %4 %5\n")
                   .arg(QLatin1String(kindName(step.kind)))
                   .arg(step.a)
                   .arg(step.b)
                   .arg(step.c)
                   .arg(escaped(step.text));
    }
    return out.toUtf8();
}

// Reads what format writes, and also allows blank lines and lines starting with #. The first bad
// line ends the reading with nullopt, so no partial list comes back; error is set only then and
// may be null.
std::optional<Steps> parse(const QByteArray &text, QString *error)
{
    Steps steps;
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (qsizetype number = 0; number < lines.size(); ++number) {
        const QString line = lines[number].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const auto fail = [&](const QString &why) -> std::optional<Steps> {
            // Lines count from 1 and include the blank and commented ones, so the number matches
            // what an editor shows.
            if (error)
                *error = QStringLiteral("line %1: %2").arg(number + 1).arg(why);
            return std::nullopt;
        };
        const QStringList fields = line.split(QLatin1Char(' '));
        // An empty text still needs its pair of quotes as the fifth field.
        if (fields.size() < 5)
            return fail(QStringLiteral("five fields expected"));
        const auto kind = kindNamed(fields[0]);
        if (!kind)
            return fail(QStringLiteral("no step named ") + fields[0]);
        bool ok[3] = {false, false, false};
        Step step{
            *kind, fields[1].toInt(&ok[0]), fields[2].toInt(&ok[1]), fields[3].toInt(&ok[2]), {}};
        if (!ok[0] || !ok[1] || !ok[2])
            return fail(QStringLiteral("a number expected"));
        // Spaces inside the text were split too, so everything from the fifth field on is joined
        // again: "12 + 30" arrives as three fields. The split keeps empty fields, which lets
        // double spaces in a text survive.
        const auto quoted = unescaped(fields.mid(4).join(QLatin1Char(' ')));
        if (!quoted)
            return fail(QStringLiteral("a quoted text expected"));
        step.text = *quoted;
        steps.push_back(step);
    }
    return steps;
}

// The same seed, count and exclusions give the same list, and a larger count only adds steps at
// its end. Excluding a kind changes the total and with it the other picks, so it does not simply
// leave gaps in the list.
Steps generate(std::uint64_t seed, std::size_t count, const std::set<StepKind> &excluded)
{
    std::mt19937_64 random(seed);
    int total = 0;
    for (const KindEntry &entry : kinds) {
        if (!excluded.count(entry.kind))
            total += entry.weight;
    }
    Steps steps;
    // With every weighted kind excluded there is nothing to draw from, and below would divide by
    // zero.
    if (total == 0)
        return steps;
    steps.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        int pick = below(random, total);
        // Each kind owns a stretch of the numbers as long as its weight. A pick of 20 is past the
        // 18 of type, leaves 2, and falls within the 4 of undo. This loop must skip the same kinds
        // as the sum above, or a pick could run off the end and add no step.
        for (const KindEntry &entry : kinds) {
            if (excluded.count(entry.kind))
                continue;
            if (pick < entry.weight) {
                steps.push_back(generateStep(random, entry.kind, static_cast<int>(i)));
                break;
            }
            pick -= entry.weight;
        }
    }
    return steps;
}

// Tries smaller lists by running each in full and keeps those that fail the same check as the
// given outcome. It relies on a list behaving the same at each run. If the given outcome is a
// passed one, no candidate matches and the list comes back as it was.
std::pair<Steps, Outcome> shrink(const Steps &failing, const Outcome &outcome)
{
    // Starts from the steps up to and including the failing one: of 40 steps failing at index 9,
    // the first 10. Should that shorter list not fail alike, the full list and its outcome are
    // used instead.
    Steps best(failing.begin(),
               failing.begin()
                   + static_cast<std::ptrdiff_t>(std::min(failing.size(), outcome.failedStep + 1)));
    Outcome bestOutcome = run(best);
    if (!sameFailure(bestOutcome, outcome)) {
        best = failing;
        bestOutcome = outcome;
    }
    // Replaces best and bestOutcome only on success, so the two stay a matching pair. The
    // comparison is with the first outcome, not the latest, which keeps the search from drifting
    // to another failure.
    const auto tryCandidate = [&](const Steps &candidate) {
        const Outcome tried = run(candidate);
        if (!sameFailure(tried, outcome))
            return false;
        best = candidate;
        bestOutcome = tried;
        // Steps after the failure play no part.
        if (best.size() > bestOutcome.failedStep + 1)
            best.resize(bestOutcome.failedStep + 1);
        return true;
    };

    bool progress = true;
    // Goes round until a full pass gains nothing, because a simpler step may make another one
    // droppable. It ends because every accepted candidate has fewer steps, a shorter text, a
    // smaller number or one bit less.
    while (progress) {
        progress = false;
        // Drop runs of steps, long ones first.
        for (std::size_t chunk = std::max<std::size_t>(1, best.size() / 2); chunk >= 1;
             chunk /= 2) {
            // After a successful drop the position stays, since the following steps have moved
            // into the gap; only a failed one moves on. The size is read afresh each time because
            // tryCandidate may have cut the end too.
            for (std::size_t at = 0; at < best.size();) {
                Steps candidate = best;
                const std::size_t end = std::min(best.size(), at + chunk);
                candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(at),
                                candidate.begin() + static_cast<std::ptrdiff_t>(end));
                if (!candidate.empty() && tryCandidate(candidate))
                    progress = true;
                else
                    at += chunk;
            }
            if (chunk == 1)
                break;
        }
        // Simplify what is left: shorter texts, smaller numbers.
        for (std::size_t i = 0; i < best.size(); ++i) {
            const Step step = best[i];
            std::vector<Step> simpler;
            // Only a text with something after its first line break is cut. A single line would be
            // replaced by itself, fail the same way and count as progress for ever.
            if (step.text.contains(QLatin1Char('\n'))
                && step.text.indexOf(QLatin1Char('\n')) + 1 < step.text.size()) {
                Step first = step;
                first.text = step.text.left(step.text.indexOf(QLatin1Char('\n')) + 1);
                simpler.push_back(first);
            }
            if (step.a > 0) {
                Step smaller = step;
                smaller.a = 0;
                simpler.push_back(smaller);
            }
            if (step.b > 0) {
                Step smaller = step;
                // Halved rather than zeroed, so a failure that needs some size can keep it: 13 may
                // go to 6, 3, 1 and 0, one step in each outer pass.
                smaller.b = step.b / 2;
                simpler.push_back(smaller);
            }
            for (int bit = 1; bit <= step.c; bit <<= 1) {
                if (step.c & bit) {
                    Step smaller = step;
                    smaller.c = step.c & ~bit;
                    simpler.push_back(smaller);
                }
            }
            for (const Step &candidateStep : simpler) {
                Steps candidate = best;
                candidate[i] = candidateStep;
                if (tryCandidate(candidate)) {
                    progress = true;
                    // The other variants were made from the step as it was, so trying them now
                    // could bring back what was just removed. The next pass builds new ones from
                    // the simpler step.
                    break;
                }
            }
        }
    }
    return {best, bestOutcome};
}

} // namespace devev::testing::model
