#pragma once

#include <csignal>
#include <sys/resource.h>

namespace devev::testing {

// While it lives, no file of this process may grow beyond the given size: writes past it fail with
// "File too large", as writes on a full disk fail.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(long bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        previous_ = limit.rlim_cur;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = previous_;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlim_t previous_;
};

} // namespace devev::testing
