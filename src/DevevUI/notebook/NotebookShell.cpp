/*
 * Makes the window's child widgets once, then places them by hand in a single pass, relayout(). A
 * new title-bar height, an installed drawer, the find bar opening or closing and a resize each end
 * in that pass. It works inwards: the drawer's width gives the editor's left edge, the status
 * strip its bottom and the find bar its top. The signal laidOut then lets what floats over the
 * editor follow.
 */
#include "notebook/NotebookShell.h"

#include "chrome/HelpButton.h"
#include "chrome/TintView.h"
#include "chrome/WordmarkLabel.h"
#include "commands/CommandTable.h"
#include "commands/KeyEquivalent.h"
#include "info/DevevInfo.h"
#include "notebook/FindBar.h"
#include "notebook/NotebookTextView.h"
#include "notebook/PixelRounding.h"
#include "notebook/StatusLine.h"
#include "theme/Theme.h"

#include <algorithm>
#include <cmath>

namespace devev {

namespace {

using pixels::whole;

} // namespace

NotebookShell::NotebookShell(NotebookTextView &editor, Preferences &prefs)
    : editor_(&editor)
    , prefs_(prefs)
    , drawerHost_(*this)
{
    setAttribute(Qt::WA_StyledBackground, false);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Theme::tintBase());
    dark.setColor(QPalette::WindowText, Theme::text());
    dark.setColor(QPalette::ToolTipBase, Theme::tipBackground());
    dark.setColor(QPalette::ToolTipText, Theme::text());
    setPalette(dark);
    setAutoFillBackground(true);

    // Children stack, and take the focus in turn, in the order they are made.
    effectView_ = new BackdropView(this);
    tintView_ = new TintView(this);

    // As a child, the editor is deleted with the shell if it still exists then.
    editor_->setParent(this);

    findBar_ = new FindBar(*editor_, this);
    connect(findBar_, &FindBar::visibilityChanged, this, [this] { relayout(); });

    wordmark_ = new WordmarkLabel(this);
    QFont wordmarkFont = Theme::systemFont(13, QFont::Light);
    wordmarkFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    wordmark_->setFont(wordmarkFont);
    QPalette wordmarkColors = wordmark_->palette();
    wordmarkColors.setColor(QPalette::WindowText, Theme::wordmark());
    wordmark_->setPalette(wordmarkColors);
    wordmark_->setText(QString::fromLatin1(DevevInfo::appName));
    wordmark_->setAlignment(Qt::AlignCenter);
    wordmark_->setAccessibleName(QString::fromLatin1(DevevInfo::appName));

    helpButton_ = new HelpButton(QStringLiteral("?"), this);
    // The command table must hold showHelp with at least one key, since its first key is read here
    // without a test.
    helpButton_->setHoverText(QStringLiteral("Shortcuts and Examples (")
                              + keys::name(commandRow(u"showHelp")->keys.first())
                              + QLatin1Char(')'));
    helpButton_->setAccessibleName(QStringLiteral("Help"));

    aboutButton_ = new HelpButton(QStringLiteral("i"), this);
    aboutButton_->setHoverText(QStringLiteral("About DEVEV"));
    aboutButton_->setAccessibleName(QStringLiteral("About DEVEV"));

    statusLine_ = new StatusLine(this);

    // Comes last because the pass uses the children made above through their pointers.
    relayout();
}

NotebookShell::~NotebookShell() = default;

void NotebookShell::setTitlebarHeight(double height)
{
    titlebarTop_ = height / 2;
    scrollTop_ = height + 4;
    relayout();
}

void NotebookShell::setReduceTransparency(bool reduce)
{
    // No layout pass is needed: relayout() sizes the backdrop even while it is hidden, so it fits
    // when shown again.
    reduceTransparency_ = reduce;
    tintView_->setSolid(reduce);
    effectView_->setVisible(!reduce);
}

void NotebookShell::installDrawer(QWidget *drawer, double defaultWidth)
{
    // Installed before the pass, which reads the drawer's width once the host reports a drawer.
    drawerHost_.install(drawer, defaultWidth);
    relayout();
}

void NotebookShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void NotebookShell::relayout()
{
    const double width = this->width();
    const double height = this->height();
    // Without a drawer the insets keep their defaults, 0 and 16. A drawer showing 240 puts the
    // editor at 240 and the save label at 256.
    if (drawerHost_.isInstalled()) {
        // The editor starts at the drawer's edge; the save label keeps 16 from it.
        scrollLeading_ = drawerHost_.shownWidth();
        saveLeading_ = scrollLeading_ + 16;
    }

    effectView_->setGeometry(0, 0, whole(width), whole(height));
    tintView_->setGeometry(0, 0, whole(width), whole(height));

    // Title row: the wordmark centred, "?" 14 from the right edge, "i" 8 left of it.
    const QSize wordmarkSize = wordmark_->sizeHint();
    wordmark_->setGeometry(whole(width / 2 - wordmarkSize.width() / 2.0),
                           whole(titlebarTop_ - wordmarkSize.height() / 2.0), wordmarkSize.width(),
                           wordmarkSize.height());
    // In a window 800 wide, "?" spans 768 to 786 and "i" 742 to 760.
    const double helpRight = width - 14;
    helpButton_->setGeometry(whole(helpRight - 18), whole(titlebarTop_ - 9), 18, 18);
    aboutButton_->setGeometry(whole(helpRight - 18 - 8 - 18), whole(titlebarTop_ - 9), 18, 18);

    // The status line along the foot; the editor ends at its top.
    const int stripHeight = statusLine_->stripHeight();
    const double scrollLeft = scrollLeading_;
    const double scrollBottom = height - stripHeight;
    // The find bar, while open, stands at the editor's top and the editor below it.
    double editorTop = scrollTop_;
    // isHidden() asks about the bar's own state; isVisible() would also be false while the window
    // itself is not yet shown.
    if (!findBar_->isHidden()) {
        const double barHeight = findBar_->sizeHint().height();
        findBar_->setGeometry(whole(scrollLeft), whole(scrollTop_), whole(width - scrollLeft),
                              whole(barHeight));
        editorTop += barHeight;
    }
    // In a very low window the strip can reach above the editor's top; the height then stops at 0.
    editor_->setGeometry(whole(scrollLeft), whole(editorTop), whole(width - scrollLeft),
                         std::max(0, whole(scrollBottom - editorTop)));
    // With 1000 across and the drawer showing 240, the centre is 240 + 380 = 620.
    const double scrollCentre = scrollLeft + (width - scrollLeft) / 2;

    statusLine_->setGeometry(0, whole(scrollBottom), whole(width), stripHeight);
    statusLine_->setInsets(saveLeading_, scrollCentre);
    // Sent after the editor is placed, because the selection sum bar centres itself on the
    // editor's geometry.
    emit laidOut();
    drawerHost_.layout(titlebarTop_);
}

} // namespace devev
