#pragma once

#include "help/HelpContent.h"

#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QWidget>

class QLabel;
class QScrollArea;
class QTabBar;

namespace devev {

class Preferences;

// The Help panel: Esc closes it, and it reports its moves and its closing to its controller.
class HelpPanel : public QWidget
{
    Q_OBJECT

public:
    explicit HelpPanel(QWidget *parent = nullptr);

    std::function<void()> onMove;
    std::function<void()> onClose;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};

// A small floating panel beside the main window with one tab per Help section. It remembers the
// last tab and where the user left it. Created once and kept; closing it only hides it.
class HelpWindowController : public QObject
{
    Q_OBJECT

public:
    static constexpr int width = 680;

    explicit HelpWindowController(std::shared_ptr<Preferences> prefs, QObject *parent = nullptr);
    ~HelpWindowController() override;

    HelpPanel *window() const { return panel_.get(); }
    QTabBar *tabs() const { return tabs_; }
    const std::vector<QScrollArea *> &panes() const { return panes_; }

    // Shows the section's pane from its top and remembers it.
    void select(HelpContent::Section section);
    HelpContent::Section selected() const;
    // Places the panel (where the user left it, else beside the main window, which may be absent)
    // and shows it without taking the keyboard focus.
    void show(QWidget *mainWindow);
    // Closes the panel, also when it only stepped aside while another application was in front:
    // then it stays closed at the next activation.
    void close();

    // Run one event-loop turn after the panel has closed.
    std::function<void()> onClose;

private:
    void build();
    void tabChosen(int index);
    void panelMoved();
    void panelClosing();
    void applicationStateChanged(Qt::ApplicationState state);

    std::shared_ptr<Preferences> prefs_;
    std::unique_ptr<HelpPanel> panel_;
    QTabBar *tabs_ = nullptr;
    std::vector<QScrollArea *> panes_;
    QLabel *hint_ = nullptr;
    bool hiddenWithApplication_ = false;
};

} // namespace devev
