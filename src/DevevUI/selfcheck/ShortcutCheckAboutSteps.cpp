// The About window's steps: it opens with its texts, plays its icon once and rests on the static
// icon, shows the click GIF in a pop-up and closes it, plays again on reopening, restarts when
// chosen while open, respects less motion, and plays a user's own "about.gif" once.

#include "about/AboutAnimation.h"
#include "about/AboutWindowController.h"
#include "about/ClickableImageView.h"
#include "app/AppDelegate.h"
#include "app/AuxiliaryWindows.h"
#include "selfcheck/ShortcutCheck.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QWidget>

namespace devev {
namespace {

QString listNotation(const QStringList &texts)
{
    QStringList quotedTexts;
    // Each text is quoted by itself, so a comma inside one cannot pass for a separator: a and b, c
    // give ["a", "b, c"].
    for (const QString &text : texts)
        quotedTexts.append(ShortcutCheck::quoted(text));
    return QLatin1Char('[') + quotedTexts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString decimal(double value)
{
    // One digit after the point, whole numbers included: 96 is written as 96.0.
    return QString::number(value, 'f', 1);
}

// A play ran through every frame and the window rests on the still icon again.
bool finishedOnePlay(const AboutWindowController &about)
{
    // All three must hold. A play that was cut short has too few frames, and one that ended
    // without going back to the icon fails the last test. The count is that of the built-in
    // animation, so the custom GIF's step compares with its own number.
    return !about.isAnimating() && about.framesShown() == AboutAnimation::frameCount
           && about.isShowingStaticIcon();
}

} // namespace

// The steps form a chain and cannot be reordered freely: each starts from the window and the play
// count the one before left. The expected count is 1 from the first opening, 2 after the reopening
// and 3 after the restart, so nothing may play the animation before the first step. The helpers
// below are captured by value, because the steps run after this function has returned.
void ShortcutCheck::addAboutSteps()
{
    using Verdict = std::optional<QString>;
    // The controller is looked up at each use instead of once here, since it may not exist yet
    // when the list is built. Every caller has to deal with null.
    const auto about = [this]() -> AboutWindowController * {
        return app.auxiliaryWindows() ? app.auxiliaryWindows()->about() : nullptr;
    };
    // Goes through the command by name, the same path for opening, reopening and choosing About
    // while it is open.
    const auto showAbout = [this] { app.commands()->trigger(u"showAbout"); };
    const auto iconClick = [about] {
        AboutWindowController *controller = about();
        if (!controller || !controller->window() || !controller->iconView())
            return;
        QWidget *icon = controller->iconView();
        // The click is posted to the window, not to the icon, so the icon's centre has to be in
        // the window's coordinates.
        const QPointF centre = icon->mapTo(controller->window(), icon->rect().center());
        synthetic::postClick(controller->window(), centre);
    };
    const auto closeAbout = [about] {
        // Without a controller or window this does nothing, so a step can call it whatever state
        // the one before left.
        if (AboutWindowController *controller = about(); controller && controller->window())
            controller->window()->close();
    };
    const auto noAbout = [] { return Verdict(QStringLiteral("no About")); };
    // A play still under way is judged once it ends.
    const auto playing = [about] {
        // Used as `settling` by the steps that wait for an end. A play that does not end holds the
        // verdict back until the retries run out and is then judged while still animating, which
        // fails those steps.
        AboutWindowController *controller = about();
        return controller && controller->isAnimating();
    };
    // Two steps share this path: one writes the file and the next removes it.
    const QString customGIF = QDir(app.env().dataDirectory).filePath(QStringLiteral("about.gif"));

    // The verdict comes after the default 0.35 s, while the play should still be under way. A
    // built-in animation shorter than that would fail here.
    steps.push_back({QStringLiteral("About DEVEV opens and the animation starts"), showAbout,
                     [about]() -> Verdict {
                         AboutWindowController *c = about();
                         if (!c || !c->window() || !c->window()->isVisible())
                             return QStringLiteral("About not shown");
                         const QStringList texts = labels(c->window());
                         const bool hasVersion
                             = std::any_of(texts.begin(), texts.end(), [](const QString &text) {
                                   // Only the beginning is compared, so a new version number needs
                                   // no change here.
                                   return text.startsWith(QLatin1String("Version "));
                               });
                         if (!texts.contains(QStringLiteral("DEVEV"))
                             || !texts.contains(AboutWindowController::credit()) || !hasVersion)
                             return QStringLiteral("labels ") + listNotation(texts);
                         const QSize size = c->iconView()->size();
                         // The size is compared exactly, so a change to the icon's size in the
                         // window has to be made here as well.
                         if (size != QSize(96, 96))
                             return QStringLiteral("icon view (%1, %2)")
                                 .arg(decimal(size.width()), decimal(size.height()));
                         if (c->isAnimating() && c->playCount() == 1)
                             return std::nullopt;
                         return QStringLiteral("animating %1, plays %2")
                             .arg(yesNo(c->isAnimating()))
                             .arg(c->playCount());
                     }});
    // There is no act: the play started by the step above is simply waited out. The verdict is due
    // about 2.9 s after the opening, 0.35 s and 2.52 s, and later if the play is still running.
    steps.push_back({QStringLiteral("it plays every frame once and rests on the app icon"), nullptr,
                     [about, noAbout]() -> Verdict {
                         AboutWindowController *c = about();
                         if (!c)
                             return noAbout();
                         if (finishedOnePlay(*c))
                             return std::nullopt;
                         return QStringLiteral("animating %1, frames %2, static %3")
                             .arg(yesNo(c->isAnimating()))
                             .arg(c->framesShown())
                             .arg(yesNo(c->isShowingStaticIcon()));
                     },
                     2.52, playing});
    // Looks again a second after the play ended. A second round would show as a play under way, a
    // higher count or a missing still icon.
    steps.push_back({QStringLiteral("it doesn't loop"), nullptr,
                     [about, noAbout]() -> Verdict {
                         AboutWindowController *c = about();
                         if (!c)
                             return noAbout();
                         if (!c->isAnimating() && c->playCount() == 1 && c->isShowingStaticIcon())
                             return std::nullopt;
                         return QStringLiteral("plays %1").arg(c->playCount());
                     },
                     1.0});
    steps.push_back(
        {QStringLiteral("clicking the icon pops up the GIF"), iconClick,
         [about, noAbout]() -> Verdict {
             AboutWindowController *c = about();
             if (!c)
                 return noAbout();
             AnimatedImageView *popup = c->popupView();
             // The message says whether there was a GIF to show at all, which tells a missing GIF
             // from a click that opened nothing.
             if (!c->isPopupShown() || !popup || !popup->isAnimating())
                 return QStringLiteral("no pop-up (bundled GIF: %1)")
                     .arg(yesNo(c->clickGIF().has_value()));
             const int frames = popup->frameCount();
             const double width = popup->width();
             // Both numbers are exact: a click GIF with another number of frames needs the 79
             // changed along with it.
             if (frames == 79 && width == AboutWindowController::popupWidth)
                 return std::nullopt;
             return QStringLiteral("frames %1, width %2").arg(frames).arg(decimal(width));
         }});
    // No act here either, as the pop-up from the step above must still be open. It is looked at
    // 1.5 s later, and either a closed pop-up or a halted GIF gives "stopped".
    steps.push_back({QStringLiteral("the GIF keeps playing while the pop-up is open"), nullptr,
                     [about, noAbout]() -> Verdict {
                         AboutWindowController *c = about();
                         if (!c)
                             return noAbout();
                         if (c->isPopupShown() && c->popupView() && c->popupView()->isAnimating())
                             return std::nullopt;
                         return QStringLiteral("stopped");
                     },
                     1.5});
    // The same click as the one that opened the pop-up, so the icon has to work as a switch. No
    // controller counts as closed.
    steps.push_back({QStringLiteral("clicking the icon again closes it"), iconClick,
                     [about]() -> Verdict {
                         AboutWindowController *c = about();
                         if (!c || !c->isPopupShown())
                             return std::nullopt;
                         return QStringLiteral("still shown");
                     },
                     0.8});
    // Two clicks have gone in by now, one to open and one to close. The count must still be the 1
    // of the first opening.
    steps.push_back({QStringLiteral("the open-page animation didn't replay on click"), nullptr,
                     [about, noAbout]() -> Verdict {
                         AboutWindowController *c = about();
                         if (!c)
                             return noAbout();
                         if (c->playCount() == 1 && c->isShowingStaticIcon())
                             return std::nullopt;
                         return QStringLiteral("plays %1").arg(c->playCount());
                     }});
    steps.push_back({QStringLiteral("closing About also closes an open pop-up"),
                     [this, iconClick, closeAbout] {
                         iconClick();
                         // The close waits 0.3 s so that the pop-up can open first. The step's own
                         // 0.8 s start when the act returns, so the verdict comes about half a
                         // second after the close.
                         after(0.3, closeAbout);
                     },
                     [about]() -> Verdict {
                         AboutWindowController *c = about();
                         if (!c || !c->isPopupShown())
                             return std::nullopt;
                         return QStringLiteral("pop-up left open");
                     },
                     0.8});
    steps.push_back({QStringLiteral("closing and reopening About plays it again"),
                     [closeAbout, showAbout] {
                         // The step above has closed the window already; closing again makes sure
                         // that showAbout meets a closed one, even if that step failed.
                         closeAbout();
                         showAbout();
                     },
                     [about, noAbout]() -> Verdict {
                         AboutWindowController *c = about();
                         if (!c)
                             return noAbout();
                         // A count of 2 also shows that the controller keeps counting across a
                         // close; one that started afresh would say 1.
                         if (c->isAnimating() && c->playCount() == 2)
                             return std::nullopt;
                         return QStringLiteral("animating %1, plays %2")
                             .arg(yesNo(c->isAnimating()))
                             .arg(c->playCount());
                     }});
    // Nothing is closed first, so the command meets an open window in the middle of play 2. The
    // count must go to 3.
    steps.push_back(
        {QStringLiteral("choosing About while it's open restarts it"), showAbout,
         [about, noAbout]() -> Verdict {
             AboutWindowController *c = about();
             if (!c)
                 return noAbout();
             // The low frame number shows that the frames were counted from the start again. The
             // limit of 11 goes with the default wait, so a longer wait would need a higher one.
             if (c->isAnimating() && c->playCount() == 3 && c->framesShown() < 11)
                 return std::nullopt;
             return QStringLiteral("plays %1, frames %2").arg(c->playCount()).arg(c->framesShown());
         }});
    // Waits for the play that the step above restarted, which is number 3 by the play count.
    steps.push_back({QStringLiteral("second play also finishes once"), nullptr,
                     [about, noAbout]() -> Verdict {
                         AboutWindowController *c = about();
                         if (!c)
                             return noAbout();
                         if (finishedOnePlay(*c))
                             return std::nullopt;
                         return QStringLiteral("frames %1").arg(c->framesShown());
                     },
                     2.52, playing});
    steps.push_back({QStringLiteral("Reduce Motion: no animation, just the icon"),
                     [about] {
                         // Calls the controller directly with true, not through the command. The
                         // count has to stay at 3, so a call that shows only the still icon must
                         // not be counted as a play.
                         if (AboutWindowController *c = about())
                             c->playOnce(true);
                     },
                     [about, noAbout]() -> Verdict {
                         AboutWindowController *c = about();
                         if (!c)
                             return noAbout();
                         if (!c->isAnimating() && c->isShowingStaticIcon() && c->playCount() == 3)
                             return std::nullopt;
                         return QStringLiteral("animating %1").arg(yesNo(c->isAnimating()));
                     }});
    // The verdict only asks whether something is playing. Which animation it is shows in the next
    // step, by the number of frames.
    steps.push_back({QStringLiteral("a custom about.gif plays once instead"),
                     [customGIF, closeAbout, showAbout] {
                         // A GIF that cannot be made or written leaves the built-in animation.
                         const QByteArray gif = AboutAnimation::makeGIF(96, 4, 0.2);
                         QFile file(customGIF);
                         if (!gif.isEmpty()
                             && file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                             file.write(gif);
                         // Closing writes out what QFile still buffers, so the whole file is there
                         // before About opens and looks for it. The window is closed before
                         // showAbout so that this is a new opening, not a restart.
                         file.close();
                         closeAbout();
                         showAbout();
                     },
                     [about]() -> Verdict {
                         AboutWindowController *c = about();
                         if (c && c->isAnimating())
                             return std::nullopt;
                         return QStringLiteral("custom GIF not playing");
                     }});
    steps.push_back({QStringLiteral("custom GIF finished after its 4 frames"), nullptr,
                     [about, noAbout, customGIF]() -> Verdict {
                         AboutWindowController *c = about();
                         // The verdict is kept in a variable instead of being returned early, so
                         // that every path reaches the removal below. A file left behind would
                         // take the built-in animation's place at later openings.
                         Verdict verdict;
                         if (!c)
                             verdict = noAbout();
                         else if (c->isAnimating() || c->framesShown() != 4
                                  || !c->isShowingStaticIcon())
                             verdict = QStringLiteral("frames %1").arg(c->framesShown());
                         QFile::remove(customGIF);
                         return verdict;
                     },
                     1.2, playing});
    // A missing controller or window passes too, since all that matters is that nothing shows. In
    // the full run this leaves About out of the way for the closing steps that follow.
    steps.push_back({QStringLiteral("close About"), closeAbout, [about]() -> Verdict {
                         AboutWindowController *c = about();
                         if (!c || !c->window() || !c->window()->isVisible())
                             return std::nullopt;
                         return QStringLiteral("still visible");
                     }});
}

} // namespace devev
