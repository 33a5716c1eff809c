/*
 * Builds the notebook window's widgets once and places them by hand, with no Qt layout object. The
 * root view calls back on each resize, and one function then computes every rectangle afresh from
 * the root's size, the drawer's shown width and which optional widgets are hidden. The find bar's
 * change of visibility takes the same path. The title row is placed from the right edge and the
 * centre, the status line from the bottom up, and the editor takes what lies between. Widths on
 * the status line are settled before the save label, which gets the remainder.
 */
#include "chrome/HelpButton.h"
#include "chrome/StatusButton.h"
#include "chrome/TintView.h"
#include "chrome/UpdateNoticeButton.h"
#include "chrome/WordmarkLabel.h"
#include "commands/CommandTable.h"
#include "commands/KeyEquivalent.h"
#include "info/DevevInfo.h"
#include "notebook/DrawerHost.h"
#include "notebook/FindBar.h"
#include "notebook/NotebookController.h"
#include "theme/Theme.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QFontMetricsF>

namespace devev {

namespace {

// The window's content: lays its children out by hand whenever its size changes.
class NotebookRootView : public QWidget
{
public:
    // Empty until the root's children all exist; a resize before that places nothing.
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (onResize)
            onResize();
    }
};

// Rounds to the nearest pixel, halves away from zero: a label 100 wide in a window 801 wide starts
// at 350.5, so at 351.
int whole(double x)
{
    return static_cast<int>(std::lround(x));
}

} // namespace

// The editor must exist before this runs, since it is reparented here and the find bar keeps to
// it. Siblings made later stack above earlier ones, so the backdrop and the tint come first to lie
// beneath everything else.
void NotebookController::buildViews()
{
    auto *root = new NotebookRootView;
    rootView_ = root;
    root->setAttribute(Qt::WA_StyledBackground, false);
    QPalette dark = root->palette();
    dark.setColor(QPalette::Window, Theme::tintBase());
    dark.setColor(QPalette::WindowText, Theme::text());
    dark.setColor(QPalette::ToolTipBase, Theme::tipBackground());
    dark.setColor(QPalette::ToolTipText, Theme::text());
    // Children inherit this palette, so a widget that wants another colour changes a single role
    // on a copy of its own, as the wordmark does.
    root->setPalette(dark);
    root->setAutoFillBackground(true);

    effectView_ = new BackdropView(root);
    tintView_ = new TintView(root);

    textView_->setParent(root);

    findBar_ = new FindBar(*textView_, root);
    connect(findBar_, &FindBar::visibilityChanged, this, [this] { relayout(); });
    findAction_ = new QAction(QStringLiteral("Find\u2026"), root);
    findAction_->setShortcut(QKeySequence::Find);
    findAction_->setShortcutContext(Qt::WindowShortcut);
    // A QAction's shortcut works only once the action belongs to a widget; with the window context
    // it then fires wherever the focus is in this window.
    root->addAction(findAction_);
    connect(findAction_, &QAction::triggered, findBar_, &FindBar::open);

    wordmark_ = new WordmarkLabel(root);
    wordmark_->onOptionClick = [this] { playSnake(); };
    QFont wordmarkFont = Theme::systemFont(13, QFont::Light);
    wordmarkFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    wordmark_->setFont(wordmarkFont);
    QPalette wordmarkColors = wordmark_->palette();
    wordmarkColors.setColor(QPalette::WindowText, Theme::wordmark());
    wordmark_->setPalette(wordmarkColors);
    wordmark_->setText(QString::fromLatin1(DevevInfo::appName));
    wordmark_->setAlignment(Qt::AlignCenter);
    wordmark_->setAccessibleName(QString::fromLatin1(DevevInfo::appName));

    helpButton_ = new HelpButton(QStringLiteral("?"), root);
    // The key's name is read from the command table, so the hint follows a changed shortcut; the
    // row must exist and hold at least one key.
    helpButton_->setHoverText(QStringLiteral("Shortcuts and Examples (")
                              + keys::name(commandRow(u"showHelp")->keys.first())
                              + QLatin1Char(')'));
    helpButton_->setAccessibleName(QStringLiteral("Help"));

    aboutButton_ = new HelpButton(QStringLiteral("i"), root);
    aboutButton_->setHoverText(QStringLiteral("About DEVEV"));
    aboutButton_->setAccessibleName(QStringLiteral("About DEVEV"));
    connect(aboutButton_, &QAbstractButton::clicked, this, [this] { showAbout(); });

    saveLabel_ = new TruncatingLabel(root);
    saveLabel_->setFont(Theme::systemFont(11));

    ratesButton_ = new StatusButton(root);
    ratesButton_->setAlignment(Qt::AlignCenter);
    connect(ratesButton_, &QAbstractButton::clicked, this, [this] { refreshRates(); });

    totalButton_ = new StatusButton(root);
    totalButton_->setAlignment(Qt::AlignRight);
    totalButton_->setToolTip(totalTooltip());
    totalButton_->hide();

    settingsButton_ = new HelpButton(QStringLiteral("?"), root);
    settingsButton_->setSymbol(QStringLiteral("gearshape"));
    settingsButton_->setHoverText(settingsHoverText());
    settingsButton_->setAccessibleName(QStringLiteral("Settings"));
    connect(settingsButton_, &QAbstractButton::clicked, this, [this] { showSettings(); });

    updateNotice_ = new UpdateNoticeButton(root);
    updateNotice_->setAccessibleDescription(QStringLiteral("Opens the update"));
    updateNotice_->hide();

    // Set last because relayout() uses the children without null checks. The direct call after it
    // gives them their first places without waiting for a resize.
    root->onResize = [this] { relayout(); };
    relayout();
}

void NotebookController::relayout()
{
    QWidget *root = rootView_;
    if (!root)
        return;
    const double width = root->width();
    const double height = root->height();
    // Without an installed drawer both leading values stay as they last were.
    if (drawerHost_ && drawerHost_->isInstalled()) {
        // The editor starts at the drawer's edge; the save label keeps 16 from it.
        scrollLeading_ = drawerHost_->shownWidth();
        saveLeading_ = scrollLeading_ + 16;
    }

    effectView_->setGeometry(0, 0, whole(width), whole(height));
    tintView_->setGeometry(0, 0, whole(width), whole(height));

    // Title row: the wordmark centred, "?" 14 from the right edge, "i" 8 left of it.
    const QSize wordmarkSize = wordmark_->sizeHint();
    // Despite its name, titlebarTop_ is used as the row's vertical centre: half of each widget's
    // height is taken off it.
    wordmark_->setGeometry(whole(width / 2 - wordmarkSize.width() / 2.0),
                           whole(titlebarTop_ - wordmarkSize.height() / 2.0), wordmarkSize.width(),
                           wordmarkSize.height());
    const double helpRight = width - 14;
    helpButton_->setGeometry(whole(helpRight - 18), whole(titlebarTop_ - 9), 18, 18);
    aboutButton_->setGeometry(whole(helpRight - 18 - 8 - 18), whole(titlebarTop_ - 9), 18, 18);

    // Status line, 9 from the bottom; the editor ends 6 above it.
    const double labelHeight = std::ceil(QFontMetricsF(saveLabel_->font()).height());
    const double labelBottom = height - 9;
    const double labelTop = labelBottom - labelHeight;
    // Widgets of different heights share this centre line. In a height of 600 with a label 14
    // high, the label runs from 577 to 591 and the centre is 584.
    const double statusCentre = labelTop + labelHeight / 2;

    const double scrollLeft = scrollLeading_;
    const double scrollBottom = labelTop - 6;
    // The find bar, while open, stands at the editor's top and the editor below it.
    double editorTop = scrollTop_;
    // isHidden() rather than isVisible(), which is also false while the window itself is not
    // shown.
    if (!findBar_->isHidden()) {
        const double barHeight = findBar_->sizeHint().height();
        findBar_->setGeometry(whole(scrollLeft), whole(scrollTop_), whole(width - scrollLeft),
                              whole(barHeight));
        editorTop += barHeight;
    }
    // A very short window can put the editor's bottom above its top; the height is then 0, not
    // negative.
    textView_->setGeometry(whole(scrollLeft), whole(editorTop), whole(width - scrollLeft),
                           std::max(0, whole(scrollBottom - editorTop)));
    const double scrollCentre = scrollLeft + (width - scrollLeft) / 2;

    settingsButton_->setGeometry(whole(gearInset), whole(statusCentre - 9), 20, 18);
    // The save label starts past the gear or the drawer's edge, whichever is further right.
    double saveMinimum = std::max(saveLeading_, gearInset + 20 + statusGap);
    if (!updateNotice_->isHidden()) {
        const QSize noticeSize = updateNotice_->sizeHint();
        const double noticeLeft = gearInset + 20 + 5;
        updateNotice_->setGeometry(whole(noticeLeft),
                                   whole(statusCentre - noticeSize.height() / 2.0),
                                   noticeSize.width(), noticeSize.height());
        saveMinimum = std::max(saveMinimum, noticeLeft + noticeSize.width() + statusGap);
    }

    // The total keeps its width longest, then the rates label (centred under the editor); the save
    // label gives way first.
    const double totalRight = width - 16;
    // A hidden total takes no width, which leaves its room to the rates label.
    double totalWidth = !totalButton_->isHidden() ? totalButton_->sizeHint().width() : 0;
    const double ratesHint = ratesButton_->sizeHint().width();
    const double ratesHalfRoom
        = std::max(0.0, std::min(scrollCentre - saveMinimum,
                                 totalRight - totalWidth - statusGap - scrollCentre));
    // The label stays centred, so the narrower side limits both halves. With the centre at 500,
    // saveMinimum 300, totalRight 784, a total 200 wide and a gap of 10, the sides offer 200 and
    // 74, so the label gets at most 148.
    double ratesWidth = std::min(ratesHint, 2 * ratesHalfRoom);
    if (ratesWidth < ratesHint) {
        // Not enough room for both: the total still keeps its own.
        totalWidth = std::min(totalWidth, std::max(0.0, totalRight - saveMinimum));
    }
    const double ratesLeft = scrollCentre - ratesWidth / 2;
    const double ratesHeight = ratesButton_->sizeHint().height();
    ratesButton_->setGeometry(whole(ratesLeft), whole(statusCentre - ratesHeight / 2),
                              whole(ratesWidth), whole(ratesHeight));
    const double totalHeight = totalButton_->sizeHint().height();
    totalButton_->setGeometry(whole(totalRight - totalWidth), whole(statusCentre - totalHeight / 2),
                              whole(totalWidth), whole(totalHeight));

    // With the rates label squeezed to nothing, the save label may reach as far as the total.
    const double saveRight = ratesWidth > 0 ? ratesLeft - statusGap : totalRight - totalWidth;
    const double saveWidth
        = std::max(0.0, std::min<double>(saveLabel_->sizeHint().width(), saveRight - saveMinimum));
    saveLabel_->setGeometry(whole(saveMinimum), whole(labelTop), whole(saveWidth),
                            whole(labelHeight));
    placeSelectionBar();
    if (drawerHost_)
        drawerHost_->layout(titlebarTop_);
}

} // namespace devev
