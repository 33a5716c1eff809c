#pragma once

#include <map>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>

class QProcess;

namespace devev::platform {

// The two display settings the application follows, as the desktop states them.
struct DisplayPreferences
{
    bool reduceTransparency = false;
    bool reduceMotion = false;

    bool operator==(const DisplayPreferences &) const = default;
};

// What the desktop says, where it says it; absent where it says nothing.
struct DesktopReading
{
    // False when the display has no compositor (translucent windows cannot be drawn).
    std::optional<bool> compositing;
    // GNOME's "enable-animations".
    std::optional<bool> animations;
};

// The settings from the desktop's reading, each overridden by "DEVEV_REDUCE_TRANSPARENCY" or
// "DEVEV_REDUCE_MOTION" when that is exactly "0" or "1". Without a reading a setting is off.
DisplayPreferences displayPreferences(const DesktopReading &desktop,
                                      const std::map<std::string, std::string> &processEnv);

// Reads the desktop: the compositor of an X11 display at once (a Wayland display always
// composites), GNOME's animations setting in the background, since it needs a helper program.
// Each finished reading calls `changed`.
class DesktopAccessibility : public QObject
{
    Q_OBJECT

public:
    explicit DesktopAccessibility(QObject *parent = nullptr);
    ~DesktopAccessibility() override;

    const DesktopReading &reading() const { return reading_; }

    // Reads again; the display's answer is there when this returns, the animations setting
    // arrives later.
    void refresh();

signals:
    void changed();

private:
    void readAnimations();

    DesktopReading reading_;
    QPointer<QProcess> animationsProbe_;
};

} // namespace devev::platform
