#include "StorageModel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

// The storage layer against seeded runs of the user, other programs, the file system and the
// process (StorageModel.h), and the short cases earlier runs shrank to, kept in "model-cases".
//
// DEVEV_MODEL_SEEDS and DEVEV_MODEL_STEPS make the seeded run longer (`make model-run`),
// DEVEV_MODEL_FIRST_SEED moves it to other seeds, and DEVEV_MODEL_CASES_OUT names a folder where a
// failing run's shrunk case is written as a "*.steps" file, ready to be kept.
namespace devev::testing::model {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

std::uint64_t fromEnvironment(const char *name, std::uint64_t fallback)
{
    bool ok = false;
    const auto value = qEnvironmentVariable(name).toULongLong(&ok);
    return ok ? value : fallback;
}

QString casesFolder()
{
    return QStringLiteral(DEVEV_MODEL_CASES);
}

TEST(StorageModel, StepsReadBackAsWritten)
{
    const Steps steps = generate(7, 300);
    ASSERT_EQ(steps.size(), 300u);
    QString error;
    const auto parsed = parse(format(steps), &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    EXPECT_EQ(*parsed, steps);
    EXPECT_FALSE(parse("type 0 0 0 unquoted\n", &error));
    EXPECT_FALSE(parse("jump 0 0 0 \"\"\n", &error));
    EXPECT_EQ(error, QStringLiteral("line 1: no step named jump"));
}

// The checks see a loss: a sheet file that goes without any writer's act the model knows of.
TEST(StorageModel, TheChecksSeeALostVersion)
{
    const Steps steps{{StepKind::type, 0, 0, 0, QStringLiteral("rent 1200\n")},
                      {StepKind::wait, 600, 0, 0, {}},
                      {StepKind::open, 0, 0, 0, {}},
                      {StepKind::create, 0, 0, 0, {}},
                      {StepKind::open, 1, 0, 0, {}},
                      {StepKind::vanish, 0, 0, 0, {}},
                      {StepKind::create, 0, 0, 0, {}}};
    const Outcome outcome = run(steps);
    EXPECT_FALSE(outcome.passed);
    EXPECT_EQ(outcome.check, QStringLiteral("reachable")) << outcome.failure.toStdString();
}

TEST(StorageModel, SeededRuns)
{
    const std::uint64_t seeds = fromEnvironment("DEVEV_MODEL_SEEDS", sanitized ? 4 : 60);
    const std::uint64_t steps = fromEnvironment("DEVEV_MODEL_STEPS", 80);
    const std::uint64_t first = fromEnvironment("DEVEV_MODEL_FIRST_SEED", 1);
    // DEVEV_MODEL_KEEP_GOING=1: every seed runs, and each failing one is reported (a wide run);
    // otherwise the run stops at the first. DEVEV_MODEL_SHRINK=0: failing seeds are reported as
    // they are, unshrunk.
    const bool keepGoing = fromEnvironment("DEVEV_MODEL_KEEP_GOING", 0) != 0;
    const bool shrinking = fromEnvironment("DEVEV_MODEL_SHRINK", 1) != 0;
    // DEVEV_MODEL_LEAVE_OUT: kinds of step to leave out, by name, separated by commas.
    std::set<StepKind> leftOut;
    for (const QString &name : qEnvironmentVariable("DEVEV_MODEL_LEAVE_OUT")
                                   .split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (const auto kind = kindNamed(name.trimmed()))
            leftOut.insert(*kind);
    }
    for (std::uint64_t seed = first; seed < first + seeds; ++seed) {
        const Steps generated = generate(seed, steps, leftOut);
        const Outcome outcome = run(generated);
        if (outcome.passed)
            continue;
        const auto [shortest, shrunk]
            = shrinking ? shrink(generated, outcome) : std::make_pair(generated, outcome);
        const QByteArray text
            = "# seed " + QByteArray::number(qulonglong(seed)) + ": "
              + QString(shrunk.failure).replace(QLatin1Char('\n'), QStringLiteral("\\n")).toUtf8()
              + "\n" + format(shortest);
        if (const QString out = qEnvironmentVariable("DEVEV_MODEL_CASES_OUT"); !out.isEmpty()) {
            QDir().mkpath(out);
            QFile file(out + QStringLiteral("/seed-%1.steps").arg(seed));
            if (file.open(QIODevice::WriteOnly))
                file.write(text);
        }
        ADD_FAILURE() << "seed " << seed << " fails the check \"" << shrunk.check.toStdString()
                      << "\"; shrunk to " << shortest.size() << " steps:\n"
                      << text.toStdString();
        if (!keepGoing)
            return;
    }
}

TEST(StorageModel, KeptCasesPass)
{
    // DEVEV_MODEL_CASE: replay this one case only (a kept one by name, or any by its path).
    QStringList files
        = QDir(casesFolder()).entryList({QStringLiteral("*.steps")}, QDir::Files, QDir::Name);
    // A path of its own, or the name of a kept one.
    const QString only = qEnvironmentVariable("DEVEV_MODEL_CASE");
    QString folder = casesFolder();
    if (!only.isEmpty()) {
        files = QStringList{QFileInfo(only).fileName()};
        if (QFileInfo(only).isFile())
            folder = QFileInfo(only).absolutePath();
    }
    ASSERT_FALSE(files.isEmpty()) << casesFolder().toStdString();
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString error;
        const auto steps = parse(file.readAll(), &error);
        ASSERT_TRUE(steps) << error.toStdString();
        const Outcome outcome = run(*steps);
        EXPECT_TRUE(outcome.passed) << outcome.check.toStdString() << " after step "
                                    << outcome.failedStep << ": " << outcome.failure.toStdString();
    }
}

} // namespace
} // namespace devev::testing::model
