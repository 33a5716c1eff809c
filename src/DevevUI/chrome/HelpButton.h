#pragma once

#include <optional>

#include <QAbstractButton>
#include <QString>
#include <QTimer>

namespace devev {

// A small round button: a ring with a one-character glyph, or a symbol drawn in its place, with
// a tip shown after the pointer rests on it for hoverDelay.
class HelpButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int hoverDelayMilliseconds = 450;

    explicit HelpButton(QString glyph = QStringLiteral("?"), QWidget *parent = nullptr);

    const QString &glyph() const { return glyph_; }
    void setGlyph(QString glyph);
    const std::optional<QString> &symbol() const { return symbol_; }
    void setSymbol(std::optional<QString> symbol);
    const std::optional<QString> &hoverText() const { return hoverText_; }
    // A tip showing for this button follows the new text at once (or goes with it).
    void setHoverText(std::optional<QString> text);
    bool hovering() const { return hovering_; }

    // Whether a symbol of the name can be drawn ("gearshape", "sidebar.left").
    static bool hasSymbol(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void hideTip();

    bool hovering_ = false;
    QString glyph_;
    std::optional<QString> symbol_;
    std::optional<QString> hoverText_;
    QTimer tipTimer_;
};

} // namespace devev
