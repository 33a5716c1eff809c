/*
 * Builds the settings window and keeps its controls and the stored preferences in step. Each
 * numeric setting is a row that joins a text field and a stepper to a getter and a setter; the
 * popup and the two checkboxes write their keys directly. User input goes through a handler to
 * Preferences::write, and the didChange signal leads back to sync(), which reloads the controls
 * from the store. The store is therefore the reference, and the controls hold only a view of it.
 * Rows must be built before they are laid out, and sync() needs all the controls to exist.
 */
#include "settings/SettingsWindowController.h"

#include "settings/Stepper.h"
#include "theme/Theme.h"

#include <limits>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace devev {

namespace settings {

// Accepts an optional sign followed by ASCII digits only, over the whole text. Empty text, a lone
// sign, a blank or a value outside 64 bits gives nullopt, so callers trim first if blanks are to
// be allowed.
std::optional<std::int64_t> readInteger(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Gathered as a negative number, which reaches one further than a positive one.
    std::int64_t value = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests for overflow before the multiplication, as signed overflow is undefined. The
        // lowest value ends in 8: with 922337203685477580 already gathered as a negative, a
        // further 8 just fits, while a 9 makes the bound one higher and is refused.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The lowest value has no positive counterpart, so negating it would overflow;
    // "9223372036854775808" is refused although the same digits after a minus are accepted.
    if (value == lowest)
        return std::nullopt;
    return -value;
}

// Text of nothing but blanks leaves start equal to end and gives an empty string; other white
// space is kept.
QString trimSpacesAndTabs(const QString &text)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0, end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace settings

namespace {

// Wider than the real choices, since it would also let 5 through; inchChosen() and
// storedInchFractions() check for membership themselves.
constexpr IntRange inchRange{0, 32};
constexpr IntRange switchRange{0, 1};

QLabel *secondaryLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Theme::muted());
    label->setPalette(colours);
    return label;
}

// The keys record that something is off, so the sense is reversed: a missing value, 0 or a
// negative one means on, and 1 means off.
bool switchIsOn(const IntStore &store, std::string_view key)
{
    const auto stored = store.intForKey(key);
    return !stored || *stored <= 0;
}

// A stored number that is not one of the choices, such as 5, falls back to the default, so the
// popup is not asked to look up an entry it never had.
int storedInchFractions(const IntStore &store)
{
    const auto stored = store.intForKey("inchFractions");
    for (const int choice : Preferences::inchFractionChoices) {
        if (stored && *stored == choice)
            return choice;
    }
    return Preferences::defaultInchFractions;
}

} // namespace

SettingsWindowController::SettingsWindowController(std::shared_ptr<Preferences> prefs,
                                                   QObject *parent)
    : QObject(parent)
    , prefs_(std::move(prefs))
    , window_(std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint
                                                     | Qt::WindowTitleHint
                                                     | Qt::WindowCloseButtonHint))
{
    window_->setWindowTitle(QStringLiteral("Settings"));
    window_->resize(420, 210);
    build();
    connect(prefs_.get(), &Preferences::didChange, this, [this] { sync(); });
}

SettingsWindowController::~SettingsWindowController()
{
    // Tearing the window down takes the focus from a field, which would end its edit through rows
    // that are already half gone.
    for (Row *row : rows()) {
        // Cuts the field's connections to this object only, so an editingFinished sent during
        // teardown no longer reaches commit().
        if (row->field)
            row->field->disconnect(this);
    }
    window_.reset();
}

const std::map<int, QString> &SettingsWindowController::inchFractionTitles()
{
    static const std::map<int, QString> titles{
        {0, QStringLiteral("Off")},
        {8, QStringLiteral("1/8 inch")},
        {16, QStringLiteral("1/16 inch")},
        {32, QStringLiteral("1/32 inch")},
    };
    return titles;
}

// sync() and the destructor both go through this list; a row left out would be neither refreshed
// nor disconnected.
std::array<SettingsWindowController::Row *, 5> SettingsWindowController::rows()
{
    return {&fontRow_, &decimalsRow_, &currencyRow_, &cryptoRow_, &emRow_};
}

// The connections capture the row by reference, so it must stay at one address for as long as its
// widgets live; the rows are members for that reason to hold.
void SettingsWindowController::buildRow(Row &row, IntRange range, std::function<int()> get,
                                        std::function<void(int)> set)
{
    row.range = range;
    row.get = std::move(get);
    row.set = std::move(set);
    row.stepper = new Stepper(int(range.lower), int(range.upper), window_.get());
    // Set before the signal is connected, so filling in the first value cannot run stepped() and
    // write it back.
    row.stepper->setValue(row.get());
    connect(row.stepper, &Stepper::stepped, this, [this, &row] { stepped(row); });
    row.field = new QLineEdit(window_.get());
    row.field->setText(QString::number(row.get()));
    row.field->setAlignment(Qt::AlignRight);
    row.field->setFixedWidth(52);
    // textEdited reports the user's edits but not setText(), so the updates made by commit() and
    // show() do not come back through typing().
    connect(row.field, &QLineEdit::textEdited, this,
            [this, &row](const QString &text) { typing(row, text); });
    // Return and leaving the field both end the edit.
    connect(row.field, &QLineEdit::editingFinished, this, [this, &row] { commit(row); });
}

// Needs buildRow() to have run for this row. The layout moves the field and stepper from the
// window into the new control, which then owns them.
QWidget *SettingsWindowController::numericControl(Row &row, const QString &hint)
{
    auto *control = new QWidget(window_.get());
    auto *layout = new QHBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(row.field);
    layout->addWidget(row.stepper);
    layout->addWidget(secondaryLabel(hint, control));
    layout->addStretch();
    return control;
}

void SettingsWindowController::build()
{
    Preferences &prefs = *prefs_;
    // The returned setter outlives this call and keeps the bare key pointer, so keys have to be
    // string literals or otherwise live as long as the row.
    const auto writer = [this](const char *key, IntRange range) {
        return [this, key, range](int value) { prefs_->write(key, value, range); };
    };
    buildRow(
        fontRow_, Preferences::fontRange, [&prefs] { return prefs.fontSize(); },
        writer("fontSize", Preferences::fontRange));
    buildRow(
        decimalsRow_, Preferences::decimalsRange, [&prefs] { return prefs.maxDecimals(); },
        writer("maxDecimals", Preferences::decimalsRange));
    buildRow(
        currencyRow_, Preferences::decimalsRange, [&prefs] { return prefs.currencyDecimals(); },
        writer("currencyDecimals", Preferences::decimalsRange));
    buildRow(
        cryptoRow_, Preferences::decimalsRange, [&prefs] { return prefs.cryptoDecimals(); },
        writer("cryptoDecimals", Preferences::decimalsRange));
    buildRow(
        emRow_, Preferences::emBaseRange, [&prefs] { return prefs.emBasePixels(); },
        writer("emBasePixels", Preferences::emBaseRange));

    inchPopup_ = new QComboBox(window_.get());
    // Each entry carries its denominator as item data, which is what sync() searches and
    // inchChosen() reads; the title is for display, with the bare number when the map has none.
    for (const int denominator : Preferences::inchFractionChoices) {
        const auto title = inchFractionTitles().find(denominator);
        inchPopup_->addItem(title != inchFractionTitles().end() ? title->second
                                                                : QString::number(denominator),
                            denominator);
    }
    inchPopup_->setAccessibleName(QStringLiteral("Inch Fractions"));
    inchPopup_->setAccessibleDescription(QStringLiteral(
        "Shows inch results as the nearest fraction of an inch, or as decimals when Off."));
    // activated is sent for a user's choice only, as clicked is for the checkboxes below, so
    // sync() can set these controls without causing a write.
    connect(inchPopup_, &QComboBox::activated, this, [this] { inchChosen(); });

    foldersCheckbox_ = new QCheckBox(QStringLiteral("Organise Sheets in Folders"), window_.get());
    foldersCheckbox_->setAccessibleDescription(
        QStringLiteral("When off, every sheet is listed on its own. Your folders come back when "
                       "you turn this on again."));
    connect(foldersCheckbox_, &QCheckBox::clicked, this, [this] { foldersToggled(); });
    updatesCheckbox_
        = new QCheckBox(QStringLiteral("Check for Updates Automatically"), window_.get());
    updatesCheckbox_->setAccessibleDescription(
        QStringLiteral("DEVEV looks for a new version once a day. You can always use Check for "
                       "Updates in the DEVEV menu."));
    connect(updatesCheckbox_, &QCheckBox::clicked, this, [this] { updatesToggled(); });

    auto *inchControl = new QWidget(window_.get());
    auto *inchLayout = new QHBoxLayout(inchControl);
    inchLayout->setContentsMargins(0, 0, 0, 0);
    inchLayout->setSpacing(8);
    inchLayout->addWidget(inchPopup_);
    inchLayout->addWidget(secondaryLabel(QStringLiteral("(display only)"), inchControl));
    inchLayout->addStretch();

    const std::pair<const char16_t *, QWidget *> gridRows[] = {
        {u"Text Size:", numericControl(fontRow_, QStringLiteral("pt   (11 to 30)"))},
        {u"Decimal Places:",
         numericControl(decimalsRow_, QStringLiteral("(0 to 12, display only)"))},
        {u"Currency Decimal Places:",
         numericControl(currencyRow_, QString::fromUtf16(u"USD, EUR …   (0 to 12)"))},
        {u"Crypto Decimal Places:",
         numericControl(cryptoRow_, QString::fromUtf16(u"BTC, ETH …   (0 to 12)"))},
        {u"Inch Fractions:", inchControl},
        {u"CSS em/rem Base:", numericControl(emRow_, QStringLiteral("px   (8 to 96)"))},
        {u"Folders:", foldersCheckbox_},
        {u"Updates:", updatesCheckbox_},
    };
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(12);
    grid->setHorizontalSpacing(10);
    int line = 0;
    for (const auto &[title, control] : gridRows) {
        auto *label = new QLabel(QString::fromUtf16(title), window_.get());
        label->setTextFormat(Qt::PlainText);
        grid->addWidget(label, line, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(control, line, 1);
        ++line;
    }

    auto *note = secondaryLabel(
        QStringLiteral("Results are rounded for display only; the full value is kept for working."),
        window_.get());
    note->setWordWrap(true);
    note->setFont(Theme::systemFont(11));
    restoreButton_ = new QPushButton(QStringLiteral("Restore Defaults"), window_.get());
    restoreButton_->setAutoDefault(false);
    connect(restoreButton_, &QPushButton::clicked, this, [this] { restoreDefaults(); });

    auto *gridRow = new QHBoxLayout;
    gridRow->addLayout(grid);
    gridRow->addStretch();
    auto *layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(20, 22, 20, 18);
    layout->setSpacing(0);
    layout->addLayout(gridRow);
    layout->addSpacing(16);
    layout->addWidget(note);
    layout->addSpacing(14);
    layout->addWidget(restoreButton_, 0, Qt::AlignRight);
    window_->setFixedWidth(460);
    // The note wraps, so the height depends on the fixed width; heightForWidth() gives -1 when a
    // layout has no such dependence, and the size hint is used then.
    window_->setFixedHeight(layout->heightForWidth(460) > 0 ? layout->heightForWidth(460)
                                                            : layout->sizeHint().height());
    sync();
}

// Applies a number while it is still being typed, but only once it is in range. With a range of 11
// to 30, the "1" on the way to "18" is ignored and "18" is written at once. The field's text is
// not touched here.
void SettingsWindowController::typing(Row &row, const QString &text)
{
    const auto number = settings::readInteger(text);
    if (!number || *number < row.range.lower || *number > row.range.upper)
        return;
    row.set(int(*number));
    row.stepper->setValue(int(*number));
}

// Ends an edit: a readable number is clamped into the range, so 200 becomes 30 in a range of 11 to
// 30, and unreadable text writes nothing. Either way the field and stepper then show what the
// store holds, which discards the rejected text.
void SettingsWindowController::commit(Row &row)
{
    const QString text = settings::trimSpacesAndTabs(row.field->text());
    if (const auto number = settings::readInteger(text))
        row.set(int(row.range.clamp(*number)));
    const int stored = row.get();
    row.field->setText(QString::number(stored));
    row.stepper->setValue(row.get());
}

void SettingsWindowController::stepped(Row &row)
{
    row.set(row.stepper->value());
    sync();
}

// Leaves a focused field alone if its text already reads as the value, so "018" is not turned into
// "18" under the user's caret. Unreadable text never equals the value and is replaced; force skips
// this exception.
void SettingsWindowController::show(int value, Row &row, bool force)
{
    const bool editing = row.field->hasFocus();
    if (editing && !force && settings::readInteger(row.field->text()) == value)
        return;
    // Setting equal text again would still move the caret and clear the undo history, so it is
    // skipped.
    if (row.field->text() != QString::number(value))
        row.field->setText(QString::number(value));
}

void SettingsWindowController::sync()
{
    for (Row *row : rows()) {
        row->stepper->setValue(row->get());
        show(row->get(), *row, false);
    }
    inchPopup_->setCurrentIndex(inchPopup_->findData(storedInchFractions(prefs_->store())));
    foldersCheckbox_->setChecked(switchIsOn(prefs_->store(), "foldersOff"));
    updatesCheckbox_->setChecked(switchIsOn(prefs_->store(), "updatesOff"));
}

void SettingsWindowController::inchChosen()
{
    // currentData() is empty when no entry is selected and toInt() then gives 0, so the number is
    // checked against the choices before it is stored.
    int chosen = inchPopup_->currentData().toInt();
    const auto &choices = Preferences::inchFractionChoices;
    if (std::find(choices.begin(), choices.end(), chosen) == choices.end())
        chosen = Preferences::defaultInchFractions;
    prefs_->write("inchFractions", chosen, inchRange);
}

void SettingsWindowController::foldersToggled()
{
    // Stored in reverse, to match switchIsOn(): a ticked box writes 0 and a cleared one writes 1.
    prefs_->write("foldersOff", foldersCheckbox_->isChecked() ? 0 : 1, switchRange);
}

void SettingsWindowController::updatesToggled()
{
    prefs_->write("updatesOff", updatesCheckbox_->isChecked() ? 0 : 1, switchRange);
}

// Writes the defaults as explicit values through the same keys and ranges as the controls.
void SettingsWindowController::restoreDefaults()
{
    Preferences &prefs = *prefs_;
    prefs.write("fontSize", Preferences::defaultFontSize, Preferences::fontRange);
    prefs.write("maxDecimals", Preferences::defaultDecimals, Preferences::decimalsRange);
    prefs.write("currencyDecimals", Preferences::defaultCurrencyDecimals,
                Preferences::decimalsRange);
    prefs.write("cryptoDecimals", Preferences::defaultCryptoDecimals, Preferences::decimalsRange);
    prefs.write("emBasePixels", Preferences::defaultEmBase, Preferences::emBaseRange);
    prefs.write("inchFractions", Preferences::defaultInchFractions, inchRange);
    prefs.write("foldersOff", 0, switchRange);
    prefs.write("updatesOff", 0, switchRange);
    // Refreshes the controls whatever the writes reported, so a field still holding unfinished
    // text goes back to the stored number too.
    sync();
}

} // namespace devev
