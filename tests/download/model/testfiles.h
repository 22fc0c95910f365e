#pragma once
// Whole-file helpers of the downloader tests.

#include <gtest/gtest.h>

#include <QFile>

#include <random>

inline QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString &name, const QByteArray &data)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The same pseudo-random bytes for a seed, as an image or a device's memory.
inline QByteArray randomBytes(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    QByteArray b(n, 0);
    for (auto &c : b)
        c = char(rng());
    return b;
}
