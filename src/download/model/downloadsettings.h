#pragma once
// The downloader's settings record, stored byte for byte as "download.ini" in the
// program folder.

#include <array>
#include <cstddef>
#include <cstdint>

#include <QString>

#include "ioerror.h"

class TDownloadSettings {
public:
    static constexpr std::size_t size = 5396;
    static constexpr std::size_t strfield = 256;   // length byte + 255 characters
    static constexpr std::size_t curdirOfs = 0;
    static constexpr std::size_t comportOfs = 256;
    static constexpr std::size_t reservedOfs = 260;
    static constexpr std::size_t pagesizeOfs = 264;
    static constexpr std::size_t pagecountOfs = 268;
    static constexpr std::size_t prodindexOfs = 272;
    static constexpr std::size_t proddirsOfs = 276;
    static constexpr int proddirCount = 20;
    static_assert(proddirsOfs + proddirCount * strfield == size);

    // exedir: the program folder, with or without its trailing separator.
    explicit TDownloadSettings(const QString &exedir);

    std::array<std::uint8_t, size> bytes{};

    QString exedir() const { return m_exedir; }
    QString fileName() const { return m_exedir + QStringLiteral("download.ini"); }

    // The first-start values; comport is the serial component's default port.
    void setDefaults(int comport = 0);

    // Reads the record over the defaults when the file exists, else writes the
    // defaults. A file shorter than the record, or no regular file, replaces nothing.
    bool load(TIoError *error = nullptr);
    bool readconfig(TIoError *error = nullptr);
    // selectedRow: the product row selected in the list, -1 for none.
    bool saveconfig(int selectedRow, TIoError *error = nullptr);

    QString curdir() const { return getString(curdirOfs); }
    void setCurdir(const QString &dir) { putString(curdirOfs, dir); }
    int comport() const { return getInt(comportOfs); }
    void setComport(int n) { putInt(comportOfs, n); }
    int reserved() const { return getInt(reservedOfs); }
    int pagesize() const { return getInt(pagesizeOfs); }
    void setPagesize(int n) { putInt(pagesizeOfs, n); }
    int pagecount() const { return getInt(pagecountOfs); }
    void setPagecount(int n) { putInt(pagecountOfs, n); }
    int prodindex() const { return getInt(prodindexOfs); }
    void setProdindex(int n) { putInt(prodindexOfs, n); }
    QString proddir(int i) const { return getString(proddirsOfs + std::size_t(i) * strfield); }
    void setProddir(int i, const QString &dir) { putString(proddirsOfs + std::size_t(i) * strfield, dir); }

    // Paths live in the record as a length byte and up to 255 bytes of the
    // local file-name encoding.
    QString getString(std::size_t ofs) const;
    void putString(std::size_t ofs, const QString &s);
    std::int32_t getInt(std::size_t ofs) const;
    void putInt(std::size_t ofs, std::int32_t v);

private:
    QString m_exedir;
};

// Cuts a path to the 255 bytes a record or short string can hold, keeping whole characters.
QByteArray shortStringBytes(const QString &s);
