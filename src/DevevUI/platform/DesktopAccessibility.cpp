/*
 * Turns what the desktop reports into two display switches, reduced transparency and reduced
 * motion. A refresh asks the display about compositing and waits for the answer, then starts
 * gsettings in a child process on GNOME; both results land in reading_. The signal comes only from
 * the child's finish handler, so a new compositing answer has to be read once refresh returns.
 * displayPreferences is separate from the object: it combines a reading with environment overrides
 * and keeps nothing.
 */
#include "platform/DesktopAccessibility.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace devev::platform {

namespace {

// Other values, such as "true" or an empty one, count as no override, which is different from an
// override to false.
std::optional<bool> override(const std::map<std::string, std::string> &processEnv, const char *name)
{
    const auto found = processEnv.find(name);
    if (found == processEnv.end())
        return std::nullopt;
    if (found->second == "1")
        return true;
    if (found->second == "0")
        return false;
    return std::nullopt;
}

// Whether a compositing manager owns the display's "_NET_WM_CM_S<screen>" selection.
std::optional<bool> x11Compositing()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr)
        return std::nullopt;
    xcb_connection_t *connection = x11->connection();
    if (connection == nullptr)
        return std::nullopt;
    const QByteArray atomName = "_NET_WM_CM_S0";
    // The atom is created if it does not exist yet, so a display where no compositor ever ran
    // still gives a valid atom, and the owner query then answers XCB_NONE.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(atomName.size()),
                        atomName.constData()),
        nullptr);
    if (atom == nullptr)
        return std::nullopt;
    // Waits for the server's reply. Replies are allocated by xcb and freed here, so the owner is
    // copied out before its reply goes.
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    std::free(atom);
    if (owner == nullptr)
        return std::nullopt;
    const bool owned = owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

std::optional<bool> displayCompositing()
{
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return true;
    if (platform == QLatin1String("xcb"))
        return x11Compositing();
    // Other platforms give no answer, which leaves transparency as it is.
    return std::nullopt;
}

bool isGnomeSession()
{
    // The variable may list several names: "ubuntu:GNOME" becomes "ubuntu:gnome" and matches.
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    return desktop.toLower().contains("gnome");
}

} // namespace

DisplayPreferences displayPreferences(const DesktopReading &desktop,
                                      const std::map<std::string, std::string> &processEnv)
{
    DisplayPreferences result;
    // Only a definite "no" reduces anything; an absent reading leaves the switch off.
    result.reduceTransparency = desktop.compositing.has_value() && !*desktop.compositing;
    result.reduceMotion = desktop.animations.has_value() && !*desktop.animations;
    // Works in both directions: "0" keeps transparency even where the desktop reported no
    // compositor.
    if (const auto forced = override(processEnv, "DEVEV_REDUCE_TRANSPARENCY"))
        result.reduceTransparency = *forced;
    if (const auto forced = override(processEnv, "DEVEV_REDUCE_MOTION"))
        result.reduceMotion = *forced;
    return result;
}

DesktopAccessibility::DesktopAccessibility(QObject *parent)
    : QObject(parent)
{ }

DesktopAccessibility::~DesktopAccessibility()
{
    if (animationsProbe_) {
        // Disconnected before the kill, as waitForFinished can deliver the finished signal and
        // would run the handler on an object being destroyed.
        animationsProbe_->disconnect(this);
        animationsProbe_->kill();
        animationsProbe_->waitForFinished(500);
    }
}

void DesktopAccessibility::refresh()
{
    reading_.compositing = displayCompositing();
    readAnimations();
}

void DesktopAccessibility::readAnimations()
{
    // A probe still under way answers for this call too. The QPointer clears itself once the probe
    // is deleted, which lets a later refresh start another.
    if (!isGnomeSession() || animationsProbe_)
        return;
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty())
        return;
    auto *probe = new QProcess(this);
    animationsProbe_ = probe;
    connect(probe, &QProcess::finished, this, [this, probe](int status, QProcess::ExitStatus how) {
        const QByteArray answer = probe->readAllStandardOutput().trimmed();
        // Deferred, because the probe is still emitting the signal that runs this handler.
        probe->deleteLater();
        // A failed run keeps the earlier reading, while a successful run with an unknown answer
        // replaces it with nothing.
        if (how != QProcess::NormalExit || status != 0)
            return;
        std::optional<bool> animations;
        if (answer == "true")
            animations = true;
        else if (answer == "false")
            animations = false;
        if (animations != reading_.animations) {
            reading_.animations = animations;
            emit changed();
        }
    });
    // A process that never started emits no finished signal, so it is deleted here; otherwise
    // animationsProbe_ would stay set and block later readings. A crash is followed by finished,
    // which does the deleting.
    connect(probe, &QProcess::errorOccurred, this, [probe](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            probe->deleteLater();
    });
    probe->start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                             QStringLiteral("enable-animations")});
}

} // namespace devev::platform
