#include "snapshot/Snapshot.h"

#include <QStringList>

namespace devev::Snapshot {

namespace {

QString notInThisBuild()
{
    return QStringLiteral("not available in this build");
}

} // namespace

QString sampleText()
{
    const QStringList lines{
        QStringLiteral("# Weekend in Lisbon"),
        QStringLiteral("Rez: 688+999+1000"),
        QStringLiteral("Zeriz: 24+65+88"),
        QStringLiteral("Total"),
        QStringLiteral("Average"),
        QString(),
        QStringLiteral("300ml to fl oz"),
        QStringLiteral("500 x line2"),
        QStringLiteral("$1,200 to EUR   // indicative"),
        QStringLiteral("0.05 BTC in EUR"),
        QStringLiteral("June 4 + 18 days"),
        QStringLiteral("6pm Lisbon in Tokyo"),
        QStringLiteral("15% off $240"),
        QStringLiteral("loan payment on $25k over 5 years at 6%"),
        QStringLiteral("300ml to oz"),
    };
    return lines.join(QLatin1Char('\n'));
}

// The renderer is not part of this build: both report so, and the caller exits with a failure.
Outcome render(const Options &, const QString &, const QString &)
{
    return Unexpected(notInThisBuild());
}

Outcome renderPreviewSet(const QString &, const QString &)
{
    return Unexpected(notInThisBuild());
}

} // namespace devev::Snapshot
