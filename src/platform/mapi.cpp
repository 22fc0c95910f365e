#include "mapi.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <set>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace jy {

namespace {

// As the shell finds it: the first one on PATH that may be run, else the first file of
// that name, whose start then fails with the system's reason instead of reading as absent.
QString mailprogram()
{
    const QString program = MapiBackend().program;
    if (program.isEmpty())
        return {};
    if (const QString found = QStandardPaths::findExecutable(program); !found.isEmpty())
        return found;
    for (const QString &dir : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (const QFileInfo file(QDir(dir), program); file.isFile())
            return file.absoluteFilePath();
    }
    return {};
}

bool mailavailable() { return !mailprogram().isEmpty(); }

std::set<LHANDLE> &sessions()
{
    static std::set<LHANDLE> s;
    return s;
}

std::set<void *> &buffers()
{
    static std::set<void *> b;
    return b;
}

QString text(const char *s) { return s ? QString::fromUtf8(s) : QString(); }

QString &sendfailure()
{
    static QString why;
    return why;
}

// A mail program still running when the call returns holds the user's message in its
// compose window: it is never ended from here, also not when this program ends, and it
// is only reaped once it has ended by itself.
class THandedOver : public QObject
{
public:
    THandedOver(pid_t pid, int pidfd) : QObject(QCoreApplication::instance()), FPid(pid), FPidfd(pidfd)
    {
        auto *ended = new QSocketNotifier(pidfd, QSocketNotifier::Read, this);
        QObject::connect(ended, &QSocketNotifier::activated, this, [this] {
            ::waitpid(FPid, nullptr, WNOHANG);
            deleteLater();
        });
    }
    ~THandedOver() override { ::close(FPidfd); }

private:
    pid_t FPid;
    int FPidfd;
};

struct TRun {
    int starterror = 0;    // errno of a program that could not be started
    bool running = false;  // still running when the wait was over: handed over
    bool exited = false;   // ended by exit, not by a signal
    int exitcode = 0;
};

// Starts the program with every signal at its default and none blocked, as a program
// started from a desktop begins. Not posix_spawn: its child leaves the C library's own
// signals ignored, which the program would keep. Between fork and exec the child makes only
// async-signal-safe calls. Answers 0, or the errno that kept the program from starting.
int startprogram(const char *path, char *const argv[], pid_t &pid)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;
    // No handler of ours may run in the child while its dispositions are still ours.
    sigset_t all, old;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        // The raw call: the C library refuses to touch its own signals, 32 and 33.
        // All zero is SIG_DFL, no flags and an empty mask in the kernel's layout.
        const unsigned long dfl[8] = {};
        for (int sig = 1; sig < _NSIG; ++sig)
            ::syscall(SYS_rt_sigaction, sig, dfl, nullptr, _NSIG / 8);
        const unsigned long none = 0;
        ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
        int err = 0;
        const int in = ::open("/dev/null", O_RDONLY);
        if (in < 0 || (in != STDIN_FILENO && ::dup2(in, STDIN_FILENO) < 0)) {
            err = errno;
        } else {
            if (in != STDIN_FILENO)
                ::close(in);
            ::execve(path, argv, environ);
            err = errno;
        }
        // Only reached when the program did not start: its parent reads why.
        while (::write(report[1], &err, sizeof err) < 0 && errno == EINTR) {
        }
        ::_exit(127);
    }
    const int forkerr = pid < 0 ? errno : 0;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(report[1]);
    if (forkerr) {
        ::close(report[0]);
        return forkerr;
    }
    // The report end closes at the exec: nothing to read means the program runs.
    int err = 0;
    ssize_t n = 0;
    do
        n = ::read(report[0], &err, sizeof err);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == ssize_t(sizeof err)) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return err;
    }
    return 0;
}

// Runs the program without a shell, with nothing to read and writing where this program
// writes, and waits up to `ms` for its end. Not a QProcess: that ends its program when
// it is destroyed, at the latest with the application.
TRun runfor(const QString &program, const QStringList &arguments, int ms)
{
    std::vector<QByteArray> args{QFile::encodeName(program)};
    for (const QString &a : arguments)
        args.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    TRun run;
    pid_t pid = 0;
    run.starterror = startprogram(args[0].constData(), argv.data(), pid);
    if (run.starterror)
        return run;

    // Its end within `ms` is the result.
    int status = 0;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            break;
        if (ended < 0 && errno != EINTR)
            return run; // not ours to wait for any more: it ended, and how is not known
        if (waited.elapsed() >= ms) {
            run.running = true;
            // Without a handle to watch it by, the system reaps it once this program has ended.
            const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
            if (pidfd >= 0 && QCoreApplication::instance())
                new THandedOver(pid, pidfd);
            else if (pidfd >= 0)
                ::close(pidfd);
            return run;
        }
        ::usleep(2000);
    }
    run.exited = WIFEXITED(status);
    run.exitcode = run.exited ? WEXITSTATUS(status) : 0;
    return run;
}

} // namespace

TMapiHooks &MapiHooks()
{
    static TMapiHooks hooks;
    return hooks;
}

TMapiBackend &MapiBackend()
{
    static TMapiBackend backend;
    return backend;
}

ULONG xdgemailarguments(const MapiMessage &message, QStringList &arguments)
{
    arguments = {QStringLiteral("--utf8")};
    for (ULONG i = 0; i < message.nRecipCount && message.lpRecips; ++i) {
        const MapiRecipDesc &r = message.lpRecips[i];
        QString address = text(r.lpszAddress);
        if (address.isEmpty())
            address = text(r.lpszName);
        const char *option = nullptr;
        switch (r.ulRecipClass) {
        case MAPI_TO: option = "--to"; break;
        case MAPI_CC: option = "--cc"; break;
        case MAPI_BCC: option = "--bcc"; break;
        default: return MAPI_E_BAD_RECIPTYPE;
        }
        // xdg-email refuses an empty value; an unresolved recipient has nothing to give.
        if (address.isEmpty())
            continue;
        arguments << QLatin1String(option) << address;
    }
    const QString subject = text(message.lpszSubject);
    if (!subject.isEmpty())
        arguments << QStringLiteral("--subject") << subject;
    // xdg-email ends every line with CR LF itself; a CR of ours would be doubled.
    QString body = text(message.lpszNoteText);
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (!body.isEmpty())
        arguments << QStringLiteral("--body") << body;
    for (ULONG i = 0; i < message.nFileCount && message.lpFiles; ++i) {
        const QString path = text(message.lpFiles[i].lpszPathName);
        if (path.isEmpty())
            return MAPI_E_ATTACHMENT_NOT_FOUND;
        // Absolute, so that no path can read as an option of the tools xdg-email runs.
        arguments << QStringLiteral("--attach") << QFileInfo(path).absoluteFilePath();
    }
    return SUCCESS_SUCCESS;
}

ULONG xdgemailresult(int exitcode)
{
    switch (exitcode) {
    case 0: return SUCCESS_SUCCESS;
    case 2: return MAPI_E_ATTACHMENT_NOT_FOUND;   // a file does not exist
    case 3: return MAPI_USER_ABORT;               // no mail client to hand it to
    case 5: return MAPI_E_ATTACHMENT_OPEN_FAILURE; // a file may not be read
    default: return MAPI_E_FAILURE;               // syntax, the client failed, or a crash
    }
}

QString xdgemailfailure(int exitcode)
{
    switch (exitcode) {
    case 0: return {};
    case 1: return QStringLiteral("it did not accept the message");
    case 2: return QStringLiteral("a file to attach does not exist");
    case 3: return QStringLiteral("no mail program was found");
    case 5: return QStringLiteral("a file to attach may not be read");
    default: return QStringLiteral("the mail program failed");
    }
}

QString MapiSendFailure() { return sendfailure(); }

ULONG MAPILogon(ULONG_PTR ulUIParam, const char *lpszProfileName, const char *lpszPassword, FLAGS flFlags,
                ULONG ulReserved, LHANDLE *lplhSession)
{
    if (MapiHooks().logon)
        return MapiHooks().logon(ulUIParam, lpszProfileName, lpszPassword, flFlags, ulReserved, lplhSession);
    if (!mailavailable())
        return MAPI_USER_ABORT;
    if (!lplhSession)
        return MAPI_E_FAILURE;
    // The mail client keeps its own accounts: a session is only a handle to give back.
    static LHANDLE next = 0;
    *lplhSession = ++next;
    sessions().insert(*lplhSession);
    return SUCCESS_SUCCESS;
}

ULONG MAPIResolveName(LHANDLE lhSession, ULONG_PTR ulUIParam, const char *lpszName, FLAGS flFlags,
                      ULONG ulReserved, MapiRecipDesc **lppRecip)
{
    if (MapiHooks().resolveName)
        return MapiHooks().resolveName(lhSession, ulUIParam, lpszName, flFlags, ulReserved, lppRecip);
    if (!mailavailable())
        return MAPI_USER_ABORT;
    if (!lppRecip)
        return MAPI_E_FAILURE;
    // No address book to ask: a name is taken as its own address.
    if (!lpszName || !*lpszName)
        return MAPI_E_UNKNOWN_RECIPIENT;
    const std::size_t len = std::strlen(lpszName) + 1;
    void *block = ::operator new(sizeof(MapiRecipDesc) + 2 * len, std::nothrow);
    if (!block)
        return MAPI_E_INSUFFICIENT_MEMORY;
    char *name = static_cast<char *>(block) + sizeof(MapiRecipDesc);
    char *address = name + len;
    std::memcpy(name, lpszName, len);
    std::memcpy(address, lpszName, len);
    auto *desc = new (block) MapiRecipDesc;
    desc->ulRecipClass = MAPI_TO;
    desc->lpszName = name;
    desc->lpszAddress = address;
    buffers().insert(block);
    *lppRecip = desc;
    return SUCCESS_SUCCESS;
}

ULONG MAPISendMail(LHANDLE lhSession, ULONG_PTR ulUIParam, const MapiMessage *lpMessage, FLAGS flFlags,
                   ULONG ulReserved)
{
    sendfailure().clear();
    if (MapiHooks().sendMail)
        return MapiHooks().sendMail(lhSession, ulUIParam, lpMessage, flFlags, ulReserved);
    const QString program = mailprogram();
    if (program.isEmpty()) {
        sendfailure() = QStringLiteral("%1 is not installed").arg(MapiBackend().program);
        return MAPI_USER_ABORT;
    }
    if (!lpMessage)
        return MAPI_E_INVALID_MESSAGE;
    // xdg-email always opens the client's compose window, with or without MAPI_DIALOG:
    // the user sends the message from there, nothing leaves unseen.
    QStringList arguments;
    if (const ULONG refused = xdgemailarguments(*lpMessage, arguments))
        return refused;

    const TRun run = runfor(program, arguments, MapiBackend().handoverms);
    if (run.starterror) {
        sendfailure() = QStringLiteral("%1 could not be started: %2")
                            .arg(MapiBackend().program, QString::fromLocal8Bit(std::strerror(run.starterror)));
        return MAPI_USER_ABORT;
    }
    // Still running: the client shows the message in the foreground.
    if (run.running)
        return SUCCESS_SUCCESS;
    const ULONG result = run.exited ? xdgemailresult(run.exitcode) : MAPI_E_FAILURE;
    if (result != SUCCESS_SUCCESS)
        sendfailure() = run.exited ? QStringLiteral("%1 ended with exit code %2: %3")
                                         .arg(MapiBackend().program)
                                         .arg(run.exitcode)
                                         .arg(xdgemailfailure(run.exitcode))
                                   : QStringLiteral("%1 ended abnormally").arg(MapiBackend().program);
    return result;
}

ULONG MAPIFreeBuffer(void *pv)
{
    if (MapiHooks().freeBuffer)
        return MapiHooks().freeBuffer(pv);
    // Only buffers of our own calls are released; anything else would corrupt the heap.
    if (pv && buffers().erase(pv)) {
        static_cast<MapiRecipDesc *>(pv)->~MapiRecipDesc();
        ::operator delete(pv);
        return SUCCESS_SUCCESS;
    }
    if (!mailavailable())
        return MAPI_USER_ABORT;
    return pv ? MAPI_E_FAILURE : SUCCESS_SUCCESS;
}

ULONG MAPILogoff(LHANDLE lhSession, ULONG_PTR ulUIParam, FLAGS flFlags, ULONG ulReserved)
{
    if (MapiHooks().logoff)
        return MapiHooks().logoff(lhSession, ulUIParam, flFlags, ulReserved);
    if (!mailavailable())
        return MAPI_USER_ABORT;
    return sessions().erase(lhSession) ? SUCCESS_SUCCESS : MAPI_E_INVALID_SESSION;
}

} // namespace jy
