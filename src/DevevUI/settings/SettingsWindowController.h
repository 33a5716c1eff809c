#pragma once

#include "storage/Preferences.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace devev {

class Stepper;

// The Settings window: eight preferences in labelled rows, each written as soon as it changes (no
// OK or Cancel), and every control kept in step with the stored values whenever any part of the
// application changes a preference. Created once and kept; closing the window only hides it.
class SettingsWindowController : public QObject
{
    Q_OBJECT

public:
    // One numeric preference with its field and stepper.
    struct Row
    {
        Stepper *stepper = nullptr;
        QLineEdit *field = nullptr;
        IntRange range;
        // The stored value as the preference reads it: its default when missing, clamped.
        std::function<int()> get;
        // Writes through the preference, clamped to the range.
        std::function<void(int)> set;
    };

    explicit SettingsWindowController(std::shared_ptr<Preferences> prefs,
                                      QObject *parent = nullptr);
    ~SettingsWindowController() override;

    QWidget *window() const { return window_.get(); }

    // The five numeric rows: text size, decimals, currency decimals, crypto decimals, em base.
    std::array<Row *, 5> rows();
    Row &fontRow() { return fontRow_; }
    Row &decimalsRow() { return decimalsRow_; }
    Row &currencyRow() { return currencyRow_; }
    Row &cryptoRow() { return cryptoRow_; }
    Row &emRow() { return emRow_; }
    QComboBox *inchPopup() const { return inchPopup_; }
    QCheckBox *foldersCheckbox() const { return foldersCheckbox_; }
    QCheckBox *updatesCheckbox() const { return updatesCheckbox_; }
    QPushButton *restoreButton() const { return restoreButton_; }

    // Denominator to the pop-up's title: 0 "Off", 8 "1/8 inch", 16 "1/16 inch", 32 "1/32 inch".
    static const std::map<int, QString> &inchFractionTitles();

    // Puts every control in step with the stored preferences.
    void sync();
    // Writes the eight defaults (each only when it differs from what is stored), then syncs.
    void restoreDefaults();
    // Shows the number in the row's field; an edit that already reads as it is left alone unless
    // `force` is set.
    void show(int value, Row &row, bool force);

private:
    void build();
    void buildRow(Row &row, IntRange range, std::function<int()> get, std::function<void(int)> set);
    QWidget *numericControl(Row &row, const QString &hint);
    void typing(Row &row, const QString &text);
    void commit(Row &row);
    void stepped(Row &row);
    void inchChosen();
    void foldersToggled();
    void updatesToggled();

    std::shared_ptr<Preferences> prefs_;
    std::unique_ptr<QWidget> window_;
    Row fontRow_;
    Row decimalsRow_;
    Row currencyRow_;
    Row cryptoRow_;
    Row emRow_;
    QComboBox *inchPopup_ = nullptr;
    QCheckBox *foldersCheckbox_ = nullptr;
    QCheckBox *updatesCheckbox_ = nullptr;
    QPushButton *restoreButton_ = nullptr;
};

namespace settings {
// An optional "+" or "-" and decimal digits only, within the signed 64-bit range.
std::optional<std::int64_t> readInteger(const QString &text);
// Without spaces and tabs at both ends (line breaks stay).
QString trimSpacesAndTabs(const QString &text);
} // namespace settings

} // namespace devev
