/*
 * Builds the message for a launch that ends because the data folder is already held, and delivers
 * it as one line on standard error or as a message box. The notice keeps the folder's path and,
 * when it is a different one, the holder's user ID; the wording is derived from these on demand,
 * so both outputs give the same explanation.
 */
#include "app/StepAsideNotice.h"

#include "info/DevevInfo.h"

#include <cstdio>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

namespace devev {

StepAsideNotice StepAsideNotice::about(const QString &dataDirectory, std::optional<uid_t> holder)
{
    StepAsideNotice notice{QDir::toNativeSeparators(dataDirectory), std::nullopt};
    // With effective user 1000, a holder of 1001 is kept; a holder of 1000, or none, leaves the
    // field empty and selects the "didn't answer" wording.
    if (holder && *holder != ::geteuid())
        notice.otherAccount = holder;
    return notice;
}

std::optional<QString> StepAsideNotice::accountName(uid_t user)
{
    passwd entry{};
    passwd *found = nullptr;
    std::vector<char> buffer(16384);
    // A user without an entry gives a zero return and a null result, so both are checked.
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found
        || !found->pw_name || !*found->pw_name)
        return std::nullopt;
    // The name points into the local buffer, so it is copied out before returning.
    return QString::fromLocal8Bit(found->pw_name);
}

const QString &StepAsideNotice::headline()
{
    static const QString text = QStringLiteral("DEVEV already runs on this data folder.");
    return text;
}

QString StepAsideNotice::detail() const
{
    const QString oneAtATime
        = QStringLiteral("Only one DEVEV at a time can use a data folder, so this one ends.");
    if (otherAccount) {
        const auto name = accountName(*otherAccount);
        const QString account
            = name ? QStringLiteral("the account \u201c%1\u201d").arg(*name)
                   : QStringLiteral("another account (user ID %1)").arg(*otherAccount);
        return QStringLiteral("It runs as %1. ").arg(account) + oneAtATime;
    }
    return QStringLiteral("It didn't answer when asked to show its window (it may be busy). ")
           + oneAtATime;
}

QString StepAsideNotice::line() const
{
    return headline() + QLatin1Char(' ') + detail() + QStringLiteral(" Data folder: ")
           + dataDirectory;
}

void StepAsideNotice::writeToStandardError() const
{
    const QByteArray text = line().toUtf8() + '\n';
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
    std::fflush(stderr);
}

std::unique_ptr<QMessageBox>
StepAsideNotice::show(std::optional<std::chrono::milliseconds> closeAfter) const
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Information,
                                             QString::fromLatin1(DevevInfo::appName), headline(),
                                             QMessageBox::Ok);
    // The folder's path is the user's own text, shown as it is.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(detail() + QStringLiteral("\n\nData folder: ") + dataDirectory);
    // The informative text has its own label, which exists only once that text is set, so this
    // loop must follow it.
    for (QLabel *label : box->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    // Needs a running event loop, since exit has no effect before one starts.
    QObject::connect(box.get(), &QDialog::finished, qApp, [] { QCoreApplication::exit(0); });
    box->open();
    // The box is the timer's context: destroying it early cancels the callback.
    if (closeAfter)
        QTimer::singleShot(*closeAfter, box.get(), [dialog = box.get()] { dialog->done(0); });
    return box;
}

} // namespace devev
