#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QString>
#include <QStringList>

class QTextDocument;
class QWidget;

// Every text the Help window shows, and the styled text made of it. Key equivalents are written
// with their glyphs, as the command table writes them (the shortcut rows of menu commands take
// theirs from it), and shown with the Linux key names.
namespace devev::HelpContent {

enum class Section { shortcuts = 0, examples = 1, notes = 2 };
inline constexpr std::array<Section, 3> allSections{Section::shortcuts, Section::examples,
                                                    Section::notes};

QString title(Section section);
// Nothing for a number outside 0 to 2.
std::optional<Section> section(int raw);

struct Shortcut
{
    QStringList keys; // each drawn as a key chip
    QString mouse;    // a gesture or menu path; empty for a pure key shortcut
    QString what;
};
const std::vector<Shortcut> &shortcuts();

struct ExampleRow
{
    QString label;
    // The examples of the row, separated by runs of exactly four spaces.
    QString examples;
};
const std::vector<ExampleRow> &rows();

const QStringList &footer();

struct LegendItem
{
    QString text;
    QColor color;
};
const std::vector<LegendItem> &legendItems();

// The examples of one row split at every four spaces and paired: a line takes a second example
// only when both are at most 34 characters long.
std::vector<QStringList> exampleLines(const QString &examples);

// The sections in the given order, each after its upper-cased heading when `headings` is set. The
// text never ends with a line break.
std::unique_ptr<QTextDocument> text(const std::vector<Section> &sections, bool headings);

// All three sections with headings, in a read-only selectable view 644 wide.
QWidget *makeView(QWidget *parent = nullptr);

} // namespace devev::HelpContent
