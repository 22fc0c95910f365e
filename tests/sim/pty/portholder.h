#pragma once
// Another program holding a serial device as terminal programs do: a process of its own
// (a `sleep`) whose pid stands in the device's lock file, in the UUCP form unless told
// otherwise, made as old as asked. The lock file is removed again when the holder goes,
// unless it was taken over, and also should the test be killed first.

#include "lockfolder.h"
#include "readfile.h"
#include "serialport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSysInfo>
#include <QStringList>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

class TPortHolder {
public:
    enum Form {
        Uucp,       // "%10d\n"
        Terminal,   // "%10d name user\n", as common terminal programs write it
        BarePid,    // the digits alone
        QtSame,     // Qt's form, naming the holder's own program
        QtOther,    // Qt's form, naming another program: the pid was reused
        Binary,     // four bytes
        Empty,      // names no program
        Dangling,   // a link to nothing
        QtHeld,     // Qt's form naming a pid that is dead here, the file kept flock'ed: a
                    // program in another pid namespace
        UucpNul,    // "%10d\n\0"
        BlankName,  // "pid\n \n": no name on the second line
        NoHost,     // "pid\ntermprog\n": a name, but no host line
        UucpPadded, // "%10d\n" and NULs up to 1 MiB
        NulEnded,   // "pid\0\0\0\n"
    };
    static constexpr Form forms[] = {Uucp, Terminal, BarePid, QtSame, QtOther, Binary, Empty, Dangling,
                                     QtHeld, UucpNul, BlankName, NoHost, UucpPadded, NulEnded};
    static const char *name(Form f)
    {
        switch (f) {
        case Uucp: return "UUCP";
        case Terminal: return "pid name user";
        case BarePid: return "bare pid";
        case QtSame: return "Qt's form";
        case QtOther: return "Qt's form, another program";
        case Binary: return "binary";
        case Empty: return "empty";
        case Dangling: return "dangling link";
        case QtHeld: return "Qt's form, flock'ed";
        case UucpNul: return "UUCP and a NUL";
        case BlankName: return "a blank for a name";
        case NoHost: return "a name without a host";
        case UucpPadded: return "UUCP padded with NULs";
        case NulEnded: return "pid ended by NULs";
        }
        return "";
    }
    // What a refusal of the lock says of it.
    QString refusal() const
    {
        if (form == Empty)
            return QStringLiteral("names no program");
        if (form == QtHeld)
            return QStringLiteral("in use by another program, which holds the lock file %1 locked").arg(path);
        return QStringLiteral("in use by another program (pid %1, lock file %2)").arg(pid).arg(path);
    }
    // Whether the lock names a program, whose running then decides.
    static bool namesprogram(Form f) { return f != Empty && f != Dangling; }

    // The lock file that opening port `number` takes, found by experiment: the LCK.. file
    // of a lock folder that appears holding this process's pid while the port is open.
    static QString discoverLock(int number)
    {
        const QSet<QString> before = lockfiles();
        jy::TSerialPort port;
        if (!port.Open(number))
            return {};
        QString found;
        for (const QString &f : lockfiles())
            if (!before.contains(f) && firstline(f) == QByteArray::number(qint64(::getpid())))
                found = f;
        port.Close();
        return found;
    }

    // ageSeconds: how long ago the lock was written.
    TPortHolder(const QString &lockpath, Form form = Uucp, int ageSeconds = 0) : path(lockpath), form(form)
    {
        holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        if (!holder.waitForStarted())
            return;
        pid = holder.processId();
        const QByteArray digits = QByteArray::number(pid);
        const QByteArray host = QSysInfo::machineHostName().toUtf8();
        switch (form) {
        case Uucp: written = digits.rightJustified(10, ' ') + '\n'; break;
        case Terminal: written = digits.rightJustified(10, ' ') + " termprog root\n"; break;
        case BarePid: written = digits; break;
        case QtSame: written = digits + "\nsleep\n" + host + '\n'; break;
        case QtOther: written = digits + "\nminicom\n" + host + '\n'; break;
        case Binary: {
            const std::int32_t p = std::int32_t(pid);
            written = QByteArray(reinterpret_cast<const char *>(&p), sizeof p);
            break;
        }
        case Empty: break;
        case Dangling: written = QFile::encodeName(path) + "-nowhere"; break;
        case QtHeld: written = QByteArray::number(endedpid()) + "\ntessel\n" + host + '\n'; break;
        case UucpNul: written = digits.rightJustified(10, ' ') + "\n" + '\0'; break;
        case BlankName: written = digits + "\n \n"; break;
        case NoHost: written = digits + "\ntermprog\n"; break;
        case UucpPadded:
            written = digits.rightJustified(10, ' ') + '\n';
            written.append(QByteArray(jy::wholefilelimit - written.size(), '\0'));
            break;
        case NulEnded: written = digits + QByteArray(3, '\0') + '\n'; break;
        }
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
            return;
        planted(path);
        if (form == Dangling) {
            made = ::symlink(written.constData(), QFile::encodeName(path).constData()) == 0;
        } else {
            QFile f(path);
            made = f.open(QIODevice::WriteOnly) && f.write(written) == written.size();
        }
        const timespec then[2] = {{std::time(nullptr) - ageSeconds, 0}, {std::time(nullptr) - ageSeconds, 0}};
        made = made && ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), then, AT_SYMLINK_NOFOLLOW) == 0;
        if (made && form == QtHeld) {
            flocked = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            made = flocked >= 0 && ::flock(flocked, LOCK_EX | LOCK_NB) == 0;
        }
    }
    ~TPortHolder()
    {
        die();
        // Once the port opened, the lock is the opener's, which removes it at the close.
        if (made && untouched())
            QFile::remove(path);
        unplanted(path);
    }
    TPortHolder(const TPortHolder &) = delete;
    TPortHolder &operator=(const TPortHolder &) = delete;

    // The holder ends without removing its lock, which is then stale.
    void die()
    {
        if (flocked >= 0)
            ::close(flocked);
        flocked = -1;
        if (holder.state() == QProcess::NotRunning)
            return;
        holder.kill();
        holder.waitForFinished();
    }

    // The lock file holds exactly what the holder wrote (a link, where it pointed).
    bool untouched() const
    {
        if (form == Dangling) {
            char target[4096];
            const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            return n >= 0 && QByteArray(target, n) == written;
        }
        const jy::TReadResult now = jy::readregular(path);
        return now && now.bytes == written;
    }

    QString path;
    Form form;
    QByteArray written;
    qint64 pid = 0;
    bool made = false;

private:
    static QSet<QString> lockfiles()
    {
        QSet<QString> files;
        for (const QString &folder : jy::SerialLockFolders())
            for (const QString &f : QDir(folder).entryList({"LCK..*"}, QDir::Files | QDir::System))
                files << folder + '/' + f;
        return files;
    }
    static QByteArray firstline(const QString &path)
    {
        return jy::readregular(path, 64).bytes.split('\n').value(0).trimmed();
    }

    QProcess holder;
    int flocked = -1;
};
