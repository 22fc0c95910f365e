#pragma once
// A copy of a program started in a process of its own through its probe (probemain.h), read
// line by line: what it showed, up to its splash. Held, it stays at its splash until it is
// killed, at the latest when the copy goes; behind a barrier it starts when the barrier ends.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TProgramCopy {
public:
    TProgramCopy(const QString &probe, const QStringList &arguments, QProcessEnvironment env, bool hold = false,
                 const QString &barrier = {})
    {
        if (hold)
            env.insert("PROBE_HOLD", "1");
        if (!barrier.isEmpty())
            env.insert("PROBE_BARRIER", barrier);
        process.setProcessEnvironment(env);
        process.start(probe, arguments);
    }
    ~TProgramCopy()
    {
        process.kill();
        process.waitForFinished(30000);
    }
    TProgramCopy(const TProgramCopy &) = delete;
    TProgramCopy &operator=(const TProgramCopy &) = delete;

    // The next line it printed; empty when it ended without one, or none came in 30 s.
    std::string line()
    {
        const QDeadlineTimer until(30000);
        while (!process.canReadLine() && process.waitForReadyRead(int(until.remainingTime()))) {
        }
        return process.canReadLine() ? process.readLine().toStdString() : std::string();
    }
    // All it printed, once it has ended by itself.
    std::string whole()
    {
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0);
        return process.readAllStandardOutput().toStdString();
    }

    QProcess process;
};

// Two held copies, made by `make` with the barrier's name, started at the same moment: the
// first thing each said once it had started, in sorted order. The barrier's far end is open
// here for reading and writing, so that neither copy's open waits; closing it ends the FIFO
// for both at once.
inline std::vector<std::string> startedtogether(const std::function<std::unique_ptr<TProgramCopy>(const QString &)> &make)
{
    QTemporaryDir own;
    const QString fifo = own.filePath("barrier");
    const QByteArray name = QFile::encodeName(fifo);
    const int end = ::mkfifo(name.constData(), 0600) == 0 ? ::open(name.constData(), O_RDWR | O_CLOEXEC) : -1;
    EXPECT_GE(end, 0) << "no barrier: " << name.toStdString();
    const std::unique_ptr<TProgramCopy> first = make(fifo), second = make(fifo);
    const bool ready = first->line() == "ready\n" && second->line() == "ready\n";
    if (end >= 0)
        ::close(end);
    if (!ready)
        return {"not ready"};
    std::vector<std::string> said{first->line(), second->line()};
    std::sort(said.begin(), said.end());
    return said;
}

// Rounds of a copy killed at its splash, so that its lock names a program that has gone,
// then two copies started at the same moment, as a double click that launches twice:
// exactly one runs, and the other says `running`, every round. `make` makes a copy, held or
// not, behind a barrier when one is named.
using TCopyMaker = std::function<std::unique_ptr<TProgramCopy>(bool hold, const QString &barrier)>;
inline void expectonecopyafterakill(const TCopyMaker &make, const QString &lockfile, const std::string &running,
                                    int rounds = 20)
{
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        {   // killed as it goes (QProcess::kill sends SIGKILL)
            const std::unique_ptr<TProgramCopy> killed = make(true, {});
            ASSERT_EQ(killed->line(), "splash\n");
        }
        ASSERT_TRUE(QFile::exists(lockfile)) << "the killed copy left no lock";
        EXPECT_EQ(startedtogether([&](const QString &barrier) { return make(true, barrier); }),
                  (std::vector<std::string>{running, "splash\n"}));
    }
}
