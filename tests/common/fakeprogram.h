#pragma once
// A folder put in front of PATH (or in place of it) while it lives, into which tests
// write stand-ins for outside programs. A recording stand-in writes each of its
// arguments, NUL-terminated, to a file and ends with a chosen exit code.

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>

class TFakePath
{
public:
    // alone: PATH holds only the folder, so no program of the system is found.
    explicit TFakePath(bool alone = false) : FOld(qgetenv("PATH"))
    {
        const QByteArray dir = FDir.path().toLocal8Bit();
        qputenv("PATH", alone ? dir : dir + ':' + FOld);
    }
    ~TFakePath() { qputenv("PATH", FOld); }
    TFakePath(const TFakePath &) = delete;
    TFakePath &operator=(const TFakePath &) = delete;

    QString path(const QString &name) const { return FDir.filePath(name); }

    void script(const QString &name, const QByteArray &body) const
    {
        QFile f(path(name));
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n" + body);
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    }

    // A stand-in that records its arguments into <name>.args and exits with `exitcode`.
    void recorder(const QString &name, int exitcode = 0) const
    {
        script(name, "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + argsfile(name).toLocal8Bit() +
                         "'\nexit " + QByteArray::number(exitcode) + "\n");
    }

    // A stand-in that stays up for 20 s, as a mail client with its compose window open
    // keeps xdg-email running, and leaves a mark once 5 s have passed: a caller that is
    // back before the mark did not wait for it.
    void sleeper(const QString &name) const
    {
        script(name, "echo $$ > '" + pidfile(name).toLocal8Bit() + "'\nsleep 5\ntouch '" +
                         markfile(name).toLocal8Bit() + "'\nexec sleep 15\n");
    }
    bool fiveseconds(const QString &name) const { return QFile::exists(markfile(name)); }

    // A stand-in that keeps the signal lines of its own status (SigBlk, SigIgn, ...) as
    // it started, in <name>.sig, whole once it is there: the compiled probe at `probe`
    // under the name. No script: a shell blocks every signal of its own around the start
    // of a command, and a report read through it may show the shell's.
    bool signalreporter(const QString &name, const QString &probe) const
    {
        QFile::remove(path(name));
        return QFile::copy(probe, path(name)) &&
               QFile(path(name)).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    // The disposition the reporter started with: ignored, caught, or empty when its
    // report is not there (yet).
    QString disposition(const QString &name, int signo) const
    {
        QFile f(path(name + QStringLiteral(".sig")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const unsigned long long bit = 1ull << (signo - 1);
        QString seen = QStringLiteral("default");
        for (const QByteArray &line : f.readAll().split('\n')) {
            const qsizetype colon = line.indexOf(':');
            const unsigned long long mask = line.mid(colon + 1).trimmed().toULongLong(nullptr, 16);
            if (line.startsWith("SigIgn:") && (mask & bit))
                seen = QStringLiteral("ignored");
            if (line.startsWith("SigCgt:") && (mask & bit))
                seen = QStringLiteral("caught");
        }
        return seen;
    }
    bool stillrunning(const QString &name) const
    {
        const pid_t pid = runpid(name);
        if (pid <= 0)
            return false;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        // "pid (comm) state ...": an ended child not yet reaped is a zombie, Z.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return close > 0 && line.size() > close + 2 && line[close + 2] != 'Z';
    }
    // Ended and reaped: nothing of it is left.
    bool gone(const QString &name) const
    {
        const pid_t pid = runpid(name);
        return pid > 0 && !QFile::exists(QStringLiteral("/proc/%1").arg(pid));
    }
    void stop(const QString &name) const
    {
        if (const pid_t pid = runpid(name); pid > 0)
            ::kill(pid, SIGKILL);
    }

    QString argsfile(const QString &name) const { return path(name + QStringLiteral(".args")); }
    bool ran(const QString &name) const { return QFile::exists(argsfile(name)); }

    // The arguments of the last run of a recorder.
    QStringList arguments(const QString &name) const
    {
        QFile f(argsfile(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList args;
        for (const QByteArray &a : f.readAll().split('\0'))
            args << QString::fromUtf8(a);
        args.removeLast(); // after the last terminator
        return args;
    }

private:
    QString pidfile(const QString &name) const { return path(name + QStringLiteral(".pid")); }
    QString markfile(const QString &name) const { return path(name + QStringLiteral(".5s")); }
    pid_t runpid(const QString &name) const
    {
        QFile f(pidfile(name));
        return f.open(QIODevice::ReadOnly) ? pid_t(f.readAll().trimmed().toInt()) : 0;
    }

    QByteArray FOld;
    QTemporaryDir FDir;
};
