#pragma once
// Another program holding a serial device as terminal programs do: a process of its own
// (a `sleep`) whose pid stands in the device's lock file, in the UUCP form unless told
// otherwise. The lock file is removed again when the holder goes, unless it was taken over.

#include "readfile.h"
#include "serialport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSysInfo>
#include <QStringList>
#include <cstdint>
#include <unistd.h>

class TPortHolder {
public:
    enum Form { Uucp, BarePid, QtForm, Binary };
    static constexpr Form forms[] = {Uucp, BarePid, QtForm, Binary};
    static const char *name(Form f)
    {
        switch (f) {
        case Uucp: return "UUCP";
        case BarePid: return "bare pid";
        case QtForm: return "Qt's form";
        case Binary: return "binary";
        }
        return "";
    }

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

    TPortHolder(const QString &lockpath, Form form = Uucp) : path(lockpath)
    {
        holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        if (!holder.waitForStarted())
            return;
        pid = holder.processId();
        switch (form) {
        case Uucp: written = QByteArray::number(pid).rightJustified(10, ' ') + '\n'; break;
        case BarePid: written = QByteArray::number(pid); break;
        case QtForm: written = QByteArray::number(pid) + "\nminicom\n" + QSysInfo::machineHostName().toUtf8() + '\n'; break;
        case Binary: {
            const std::int32_t p = std::int32_t(pid);
            written = QByteArray(reinterpret_cast<const char *>(&p), sizeof p);
            break;
        }
        }
        QFile f(path);
        made = !QFile::exists(path) && f.open(QIODevice::WriteOnly) && f.write(written) == written.size();
    }
    ~TPortHolder()
    {
        die();
        // Once the port opened, the lock is the opener's, which removes it at the close.
        if (made && untouched())
            QFile::remove(path);
    }
    TPortHolder(const TPortHolder &) = delete;
    TPortHolder &operator=(const TPortHolder &) = delete;

    // The holder ends without removing its lock, which is then stale.
    void die()
    {
        if (holder.state() == QProcess::NotRunning)
            return;
        holder.kill();
        holder.waitForFinished();
    }

    // The lock file holds exactly what the holder wrote.
    bool untouched() const
    {
        const jy::TReadResult now = jy::readregular(path);
        return now && now.bytes == written;
    }

    QString path;
    QByteArray written;
    qint64 pid = 0;
    bool made = false;

private:
    static QSet<QString> lockfiles()
    {
        QSet<QString> files;
        const QStringList folders{"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", QDir::tempPath()};
        for (const QString &folder : folders)
            for (const QString &f : QDir(folder).entryList({"LCK..*"}, QDir::Files | QDir::System))
                files << folder + '/' + f;
        return files;
    }
    static QByteArray firstline(const QString &path)
    {
        return jy::readregular(path, 64).bytes.split('\n').value(0).trimmed();
    }

    QProcess holder;
};
