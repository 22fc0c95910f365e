#pragma once
// Runs a check as an ordinary user, for what permission bits decide: they do not stop
// root, and tests may run as root. Then the check runs in a child process that has given
// up root for the user "nobody"; otherwise it runs in the test's own process. The check
// reports through the text it returns, which the test compares.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>
#include <optional>

#include <cerrno>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ordinaryuser {

// The user the check runs as when the test runs as root; none when there is no such user.
inline const passwd *stand_in()
{
    static const passwd *pw = ::getpwnam("nobody");
    return pw;
}

// Hands a file or folder to the user the check runs as (nothing to do without root).
inline bool give(const QString &path)
{
    if (::geteuid() != 0)
        return true;
    const passwd *pw = stand_in();
    return pw && ::chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) == 0;
}

// nullopt: no ordinary user to run as here, or that user cannot reach `folder` (the
// temporary folder may lie under one only root may enter). A child that did not end
// normally reports so in the text.
inline std::optional<QByteArray> run(const QString &folder, const std::function<QByteArray()> &check)
{
    if (::geteuid() != 0)
        return check();
    const passwd *pw = stand_in();
    if (!pw || pw->pw_uid == 0)
        return std::nullopt;
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(pw->pw_gid) != 0 || ::setuid(pw->pw_uid) != 0)
            ::_exit(125);
        if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
            ::_exit(126);
        const QByteArray out = check();
        qsizetype done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(fds[1], out.constData() + done, std::size_t(out.size() - done));
            if (n <= 0)
                ::_exit(124);
            done += n;
        }
        // No destructors or exit handlers of the copied test process run here.
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buf, qsizetype(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 125 || WEXITSTATUS(status) == 126))
        return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        out += QByteArrayLiteral("<the check did not end normally: status ") + QByteArray::number(status) + '>';
    return out;
}

} // namespace ordinaryuser
