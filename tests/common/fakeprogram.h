#pragma once
// A folder put in front of PATH (or in place of it) while it lives, into which tests
// write stand-ins for outside programs. A recording stand-in writes each of its
// arguments, NUL-terminated, to a file and ends with a chosen exit code.

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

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
    QByteArray FOld;
    QTemporaryDir FDir;
};
