#pragma once
// Makes every write past `bytes` fail with EFBIG while it lives, for root too:
// the one way a test can cut a save short on any folder. With ignoreSignal false the
// signal of such a write is left as the program has it, to show what the program does.

#include <csignal>
#include <sys/resource.h>

class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t bytes, bool ignoreSignal = true) : ignored(ignoreSignal)
    {
        ::getrlimit(RLIMIT_FSIZE, &old);
        if (ignored)
            oldsig = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = bytes;
        ok = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old);
        if (ignored)
            std::signal(SIGXFSZ, oldsig);
    }
    TFileSizeLimit(const TFileSizeLimit &) = delete;
    TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;
    bool ok = false;

private:
    struct rlimit old {};
    bool ignored = true;
    void (*oldsig)(int) = SIG_DFL;
};
