#pragma once

#include "notebook/DrawerHost.h"

#include <QWidget>

namespace devev {

class BackdropView;
class FindBar;
class HelpButton;
class NotebookTextView;
class Preferences;
class StatusLine;
class TintView;
class WordmarkLabel;

// The main window's content view: the backdrop and its tint, the title row (the wordmark, Help and
// About), the editor with the find bar above it, the status line along the foot and the drawer on
// the left. It places them by hand, as the editor's top follows the title bar's height and the
// rates status stays centred under the editor while the drawer opens and closes.
class NotebookShell : public QWidget
{
    Q_OBJECT

public:
    static constexpr double minNotebookWidth = 400;

    // Takes the editor in as its child.
    NotebookShell(NotebookTextView &editor, Preferences &prefs);
    ~NotebookShell() override;

    NotebookTextView *textView() const { return editor_; }
    Preferences &prefs() const { return prefs_; }
    BackdropView *effectView() const { return effectView_; }
    TintView *tintView() const { return tintView_; }
    WordmarkLabel *wordmark() const { return wordmark_; }
    HelpButton *helpButton() const { return helpButton_; }
    HelpButton *aboutButton() const { return aboutButton_; }
    FindBar *findBar() const { return findBar_; }
    StatusLine &statusLine() const { return *statusLine_; }

    // Puts the title row at half the title-bar height and the editor's top at the height plus 4.
    void setTitlebarHeight(double height);
    // Opaque tint and no backdrop when true.
    void setReduceTransparency(bool reduce);
    bool reduceTransparency() const { return reduceTransparency_; }

    // --- Drawer ----------------------------------------------------------------------------------
    // Puts the drawer's view on the window's left at its remembered width (the default width when
    // none is stored), open or closed as last stored, with its drag edge and the title row's
    // toggle.
    void installDrawer(QWidget *drawer, double defaultWidth);
    // False until a drawer is installed: the View menu's drawer item is disabled until then.
    bool hasDrawer() const { return drawerHost_.isInstalled(); }
    DrawerHost &drawerHost() { return drawerHost_; }
    bool isDrawerOpen() const { return drawerHost_.isOpen(); }
    double drawerWidth() const { return drawerHost_.drawerWidth(); }
    void setDrawerWidth(double width) { drawerHost_.setDrawerWidth(width); }
    void setDrawerOpen(bool open, bool animated) { drawerHost_.setDrawerOpen(open, animated); }
    void toggleDrawer() { setDrawerOpen(!isDrawerOpen(), true); }

    // Lays the views out for the current size.
    void relayout();

signals:
    // The editor has its place for the current size: what floats over it follows.
    void laidOut();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    NotebookTextView *editor_;
    Preferences &prefs_;
    BackdropView *effectView_ = nullptr;
    TintView *tintView_ = nullptr;
    WordmarkLabel *wordmark_ = nullptr;
    HelpButton *helpButton_ = nullptr;
    HelpButton *aboutButton_ = nullptr;
    FindBar *findBar_ = nullptr;
    StatusLine *statusLine_ = nullptr;
    DrawerHost drawerHost_;
    bool reduceTransparency_ = false;

    // The layout's adjustable lengths (the title row, the editor's top and leading edge, the save
    // label's least leading inset).
    double titlebarTop_ = 14;
    double scrollTop_ = 34;
    double scrollLeading_ = 0;
    double saveLeading_ = 16;
};

} // namespace devev
