/*
 * Builds a fixed-size tabbed panel once, with one scroll pane per section; the panes lie on top of
 * each other and select() shows one at a time. The panel passes its moves and its closing to the
 * controller through two callbacks, and the controller keeps the chosen tab and the position in
 * the preferences. A flag tells a panel hidden because another application came to the front from
 * one that was closed, so that only the former returns on activation.
 */
#include "help/HelpWindowController.h"

#include "commands/KeyEquivalent.h"
#include "help/HelpPlacement.h"
#include "help/HelpTextView.h"
#include "storage/Preferences.h"
#include "theme/Theme.h"

#include <algorithm>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTextDocument>
#include <QTimer>

namespace devev {

namespace {

QColor panelBackground()
{
    return Theme::rgb(0x2A2B2F, 1);
}

constexpr int textInset = 22;
constexpr int textTop = 4;
constexpr int tabsTop = 12;
constexpr int paneGapBelowTabs = 14;
constexpr int paneBottomMargin = 30;

} // namespace

HelpPanel::HelpPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint
                          | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{ }

void HelpPanel::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Esc closes the panel; Esc with a modifier gets the default handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HelpPanel::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (onMove)
        onMove();
}

void HelpPanel::closeEvent(QCloseEvent *event)
{
    // The panel has no delete-on-close attribute, so an accepted close hides it and the same
    // object can be shown again. The callback runs before that hiding takes place.
    QWidget::closeEvent(event);
    if (onClose)
        onClose();
}

HelpWindowController::HelpWindowController(std::shared_ptr<Preferences> prefs, QObject *parent)
    : QObject(parent)
    , prefs_(std::move(prefs))
    , panel_(std::make_unique<HelpPanel>())
{
    panel_->setWindowTitle(QStringLiteral("DEVEV Help"));
    panel_->setAttribute(Qt::WA_ShowWithoutActivating);
    panel_->setAutoFillBackground(true);
    QPalette colours = panel_->palette();
    colours.setColor(QPalette::Window, panelBackground());
    panel_->setPalette(colours);
    panel_->resize(width, 400);
    panel_->onMove = [this] { panelMoved(); };
    panel_->onClose = [this] { panelClosing(); };
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &HelpWindowController::applicationStateChanged);
    build();
}

HelpWindowController::~HelpWindowController()
{
    // Both callbacks capture this controller, so they are cut before its members are destroyed and
    // the panel cannot call into it during teardown.
    panel_->onMove = nullptr;
    panel_->onClose = nullptr;
}

void HelpWindowController::build()
{
    QWidget *content = panel_.get();
    tabs_ = new QTabBar(content);
    // Tabs and panes are both filled in the order of allSections, and select() uses a section's
    // integer value as the index into both, so that order and those values must agree.
    for (const HelpContent::Section section : HelpContent::allSections)
        tabs_->addTab(HelpContent::title(section));
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    tabs_->setAccessibleName(QStringLiteral("Help Sections"));
    tabs_->adjustSize();
    tabs_->move((width - tabs_->width()) / 2, tabsTop);
    // Connected only after the tabs are added: the first addTab() already changes the current
    // index, and select() would then index panes_ while it is still empty.
    connect(tabs_, &QTabBar::currentChanged, this, &HelpWindowController::tabChosen);

    int tallest = 0;
    for (const HelpContent::Section section : HelpContent::allSections) {
        auto *document = new QWidget; // the pane's scrolled content, text from the top
        // The height of 10 is a placeholder. The width counts, 680 - 2 * 22 = 636, because the
        // text is wrapped to it when measured below.
        auto *text
            = new HelpTextView(QRect(textInset, textTop, width - 2 * textInset, 10), document);
        text->setHelpText(HelpContent::text({section}, false).release());
        const int height = text->fittedHeight();
        text->resize(text->width(), height);
        // The added 2 * 4 leaves the same room under the text as textTop leaves above it.
        document->setFixedSize(width, height + 2 * textTop);

        auto *pane = new QScrollArea(content);
        pane->setWidget(document);
        pane->setFrameShape(QFrame::NoFrame);
        pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pane->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        pane->viewport()->setAutoFillBackground(false);
        // Must follow setWidget(), which turns background filling on for the widget it takes; the
        // panel's colour would otherwise be covered.
        document->setAutoFillBackground(false);
        pane->setAccessibleName(HelpContent::title(section));
        panes_.push_back(pane);
        tallest = std::max(tallest, height);
    }

    hint_ = new QLabel(keys::linuxText(u"Press ⌘? to Show or Hide Help"), content);
    hint_->setTextFormat(Qt::PlainText);
    hint_->setFont(Theme::systemFont(10.5));
    QPalette hintColours = hint_->palette();
    hintColours.setColor(QPalette::WindowText, Theme::muted());
    hint_->setPalette(hintColours);
    hint_->adjustSize();

    // The panes fit the tallest text whatever the height of this desktop's tab bar.
    const int paneTop = tabs_->y() + tabs_->height() + paneGapBelowTabs;
    // With a tab bar 24 high, paneTop is 12 + 24 + 14 = 50 and chrome is 50 + 30 + 8 = 88. A pane
    // then gets the height less 80, which is the tallest text plus 8, so that section needs no
    // scroll bar unless the screen limits the height.
    const int chrome = paneTop + paneBottomMargin + 2 * textTop;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int height = HelpPlacement::contentHeight(
        tallest, chrome,
        screen ? std::optional<int>(screen->availableGeometry().height()) : std::nullopt);
    panel_->setFixedSize(width, height);

    for (QScrollArea *pane : panes_)
        pane->setGeometry(0, paneTop, width, height - paneBottomMargin - paneTop);
    // Right-aligned with the text's inset, its lower edge 9 above the panel's, within the margin
    // kept free below the panes.
    hint_->move(width - textInset - hint_->width(), height - 9 - hint_->height());

    // A stored tab that names no section falls back to the shortcuts. This call also hides the
    // other panes, which have all been created by now.
    select(HelpContent::section(prefs_->helpTab()).value_or(HelpContent::Section::shortcuts));
}

void HelpWindowController::select(HelpContent::Section section)
{
    const int index = static_cast<int>(section);
    {
        // Without the blocker setCurrentIndex() would emit currentChanged, and tabChosen() would
        // call select() a second time.
        const QSignalBlocker quiet(tabs_);
        tabs_->setCurrentIndex(index);
    }
    for (std::size_t i = 0; i < panes_.size(); ++i)
        panes_[i]->setVisible(int(i) == index);
    panes_[std::size_t(index)]->verticalScrollBar()->setValue(0);
    prefs_->setHelpTab(index);
}

HelpContent::Section HelpWindowController::selected() const
{
    return HelpContent::section(tabs_->currentIndex()).value_or(HelpContent::Section::shortcuts);
}

void HelpWindowController::tabChosen(int index)
{
    // Any index other than 1 or 2 means the shortcuts, including the -1 a tab bar reports when it
    // has no current tab.
    const auto section = index == 2 ? HelpContent::Section::notes
                                    : (index == 1 ? HelpContent::Section::examples
                                                  : HelpContent::Section::shortcuts);
    select(section);
}

void HelpWindowController::show(QWidget *mainWindow)
{
    HelpPlacement::Screens screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.visible.push_back(screen->availableGeometry());
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        screens.primary = primary->availableGeometry();
    std::optional<QRect> mainFrame;
    if (mainWindow) {
        mainFrame = mainWindow->frameGeometry();
        const QScreen *screen = mainWindow->screen();
        // Set only when there is a main window; left absent, it makes origin() centre the panel on
        // the primary screen.
        screens.mainWindowScreen
            = screen ? std::optional(screen->availableGeometry()) : screens.primary;
    }
    std::optional<QPoint> remembered;
    if (const auto origin = prefs_->helpOrigin())
        remembered = origin->toPoint();
    // move(), pos() and frameGeometry() all include the window frame, so a position stored by
    // panelMoved() can be used here without correction.
    panel_->move(
        HelpPlacement::origin(remembered, panel_->frameGeometry().size(), screens, mainFrame));
    hiddenWithApplication_ = false;
    panel_->show();
    panel_->raise();
}

void HelpWindowController::close()
{
    // A visible panel reaches panelClosing() through its close event. One that stepped aside is
    // already hidden, so panelClosing() is called directly to clear the flag and report the
    // closing. A panel already closed gives no second report.
    if (panel_->isVisible())
        panel_->close();
    else if (hiddenWithApplication_)
        panelClosing();
}

void HelpWindowController::panelMoved()
{
    // Moves delivered while the panel is hidden, such as its placement before it appears, are not
    // stored as the user's choice.
    if (panel_->isVisible())
        prefs_->setHelpOrigin(QPointF(panel_->pos()));
}

void HelpWindowController::panelClosing()
{
    hiddenWithApplication_ = false;
    // The close event arrives while the panel is still visible; waiting one turn lets the handler
    // find it hidden. With this controller as context, the call is dropped if the controller is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (onClose)
            onClose();
    });
}

// The panel belongs to the application: it steps aside while another application is in front.
void HelpWindowController::applicationStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive && panel_->isVisible()) {
        // hide() sends no close event, so onClose stays silent. The flag is set only for a visible
        // panel, which keeps a closed one from coming back on activation.
        hiddenWithApplication_ = true;
        panel_->hide();
    } else if (state == Qt::ApplicationActive && hiddenWithApplication_) {
        hiddenWithApplication_ = false;
        panel_->show();
    }
}

} // namespace devev
