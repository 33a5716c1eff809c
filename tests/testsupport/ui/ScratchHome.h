#pragma once

#include <iterator>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

namespace devev::testing {

// The user's data and settings folders moved to a scratch home while it lives, so that a run
// without an isolated folder touches none of the machine's own.
class ScratchHome
{
public:
    ScratchHome()
    {
        for (const char *name : names) {
            saved_.emplace_back(qEnvironmentVariableIsSet(name), qgetenv(name));
            qputenv(name, QFile::encodeName(home_.filePath(QString::fromLatin1(name))));
        }
    }
    ~ScratchHome()
    {
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (saved_[i].first)
                qputenv(names[i], saved_[i].second);
            else
                qunsetenv(names[i]);
        }
    }
    ScratchHome(const ScratchHome &) = delete;
    ScratchHome &operator=(const ScratchHome &) = delete;

private:
    static constexpr const char *names[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME"};
    QTemporaryDir home_;
    std::vector<std::pair<bool, QByteArray>> saved_;
};

} // namespace devev::testing
