#pragma once

#include "about/AboutWindowController.h"
#include "update/UpdateState.h"

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

class QWidget;

namespace devev {

class CommandSet;
class HelpWindowController;
class Preferences;
class SettingsWindowController;

// Owns the About, Help and Settings windows: each is created on first use and kept for the life
// of the process, and answers its menu command.
class AuxiliaryWindows : public QObject
{
    Q_OBJECT

public:
    struct Setup
    {
        std::shared_ptr<Preferences> prefs;
        // Where a user's own "about.gif" is looked for.
        std::optional<QString> dataDirectory;
        // The notebook's window, which Help opens beside; may answer null.
        std::function<QWidget *()> mainWindow;
        // The updater's current state as the About window shows it; idle when unset.
        std::function<UpdateState()> updateState;
        // The desktop's current wish for less motion, asked at every showing of About; off when
        // unset.
        std::function<bool()> reduceMotion;
        std::optional<QString> clickGIF = AboutWindowController::defaultClickGIF();
        AboutWindowController::Version version = AboutWindowController::Version::running();
    };

    explicit AuxiliaryWindows(Setup setup, QObject *parent = nullptr);
    ~AuxiliaryWindows() override;

    // Attaches showAbout, showHelp and showSettings.
    void installCommands(CommandSet &commands);

    // Shows About with the current update state and plays its icon once.
    void showAbout();
    // Centres and shows Settings.
    void showSettings();
    // Opens Help beside the main window, or closes it when it is showing.
    void showHelp();
    // Closes Help when it is showing or stepped aside with the application (the main window
    // closed meanwhile), so it does not come back with the next activation.
    void closeHelp();
    // The updater's state changed: an existing About window follows it.
    void updateStateChanged();

    AboutWindowController *about() const { return about_.get(); }
    HelpWindowController *help() const { return help_.get(); }
    SettingsWindowController *settings() const { return settings_.get(); }

    // Run by a click on the About window's update line.
    std::function<void()> onUpdateClick;

protected:
    // While Help is open, Esc in the main window or in Help closes it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    UpdateState currentUpdateState() const;
    void setEscClosesHelp(bool on);

    Setup setup_;
    std::unique_ptr<AboutWindowController> about_;
    std::unique_ptr<HelpWindowController> help_;
    std::unique_ptr<SettingsWindowController> settings_;
    bool escClosesHelp_ = false;
};

} // namespace devev
