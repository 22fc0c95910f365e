// A program of its own that hands one message to the mail program on PATH and ends the
// way the programs end: the application object goes as main returns. Prints the result
// and the reason of a failed hand-over.
// With ignore=, block= and catch= (comma-separated signal numbers) it begins with just
// those signals ignored, blocked and caught, as a program started by one that left them
// so, whatever it was given itself, and also prints its own signal lines (SigBlk SigIgn
// SigCgt) before and after the hand-over.

#include "mapi.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

void caught(int) {}

// The raw call: the C library refuses to touch its own signals, 32 and 33. Default and
// ignore run no handler, so the kernel's layout (x86-64, arm64) needs no restorer either.
bool disposition(int sig, void (*handler)(int))
{
    struct {
        void (*handler)(int);
        unsigned long flags;
        void (*restorer)();
        unsigned long mask;
    } action = {handler, 0, nullptr, 0};
    return ::syscall(SYS_rt_sigaction, sig, &action, nullptr, sizeof action.mask) == 0;
}

bool ignore(int sig) { return disposition(sig, SIG_IGN); }

sigset_t blocked;

bool block(int sig) { return ::sigaddset(&blocked, sig) == 0; }

bool handle(int sig)
{
    struct sigaction sa {};
    sa.sa_handler = caught;
    return ::sigaction(sig, &sa, nullptr) == 0;
}

// Applies `set` to each number of a "name=1,2,3" argument.
bool each(const char *arg, const char *name, bool (*set)(int))
{
    const std::size_t len = std::strlen(name);
    if (std::strncmp(arg, name, len) != 0 || arg[len] != '=')
        return true;
    bool ok = true;
    for (const char *p = arg + len + 1; *p;) {
        char *end = nullptr;
        ok = set(int(std::strtol(p, &end, 10))) && ok;
        p = *end == ',' ? end + 1 : end + std::strlen(end);
    }
    return ok;
}

// The mask is each thread's own: this thread's, which makes the call.
std::string signallines()
{
    std::string seen;
    std::FILE *status = std::fopen("/proc/thread-self/status", "r");
    if (!status)
        return "<none>";
    char line[512];
    for (const char *name : {"SigBlk:", "SigIgn:", "SigCgt:"}) {
        std::rewind(status);
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, name, std::strlen(name)) == 0) {
                std::string value = line + std::strlen(name);
                value.erase(0, value.find_first_not_of(" \t"));
                value.erase(value.find_last_not_of(" \t\n") + 1);
                seen += ' ' + value;
            }
        }
    }
    std::fclose(status);
    return seen;
}

} // namespace

int main(int argc, char **argv)
{
    const bool report = argc > 1;
    // What this program was given does not count: only the signals named.
    if (report) {
        for (int sig = 1; sig < _NSIG; ++sig) {
            if (sig != SIGKILL && sig != SIGSTOP)
                disposition(sig, SIG_DFL);
        }
    }
    ::sigemptyset(&blocked);
    for (int i = 1; i < argc; ++i) {
        const bool ok = each(argv[i], "ignore", ignore) && each(argv[i], "block", block) &&
                        each(argv[i], "catch", handle);
        if (!ok) {
            std::printf("cannot set %s\n", argv[i]);
            return 2;
        }
    }
    if (report && ::pthread_sigmask(SIG_SETMASK, &blocked, nullptr) != 0)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    jy::MapiRecipDesc to;
    to.ulRecipClass = jy::MAPI_TO;
    to.lpszName = to.lpszAddress = "support@example.com";
    jy::MapiMessage message;
    message.lpszSubject = "tessel";
    message.nRecipCount = 1;
    message.lpRecips = &to;
    const std::string before = signallines();
    const jy::ULONG result = jy::MAPISendMail(0, 0, &message, jy::MAPI_LOGON_UI | jy::MAPI_DIALOG, 0);
    const std::string after = signallines();
    std::printf("%u|%s\n", unsigned(result), qPrintable(jy::MapiSendFailure()));
    if (report)
        std::printf("before%s\nafter%s\n", before.c_str(), after.c_str());
    std::fflush(stdout);
    return 0;
}
