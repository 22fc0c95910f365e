/*
 * Exercises the keyboard file functions on files in a temporary folder. loadkbdfile reads a file
 * over the machine or monitor image, as the file's first byte selects, and savekbdfile writes the
 * whole image of a given type. kbdfileproblem, loadkbdfile and savekbdfile all refuse a name that
 * is not a regular file, and updkbddta puts key codes into the image chosen by the settings' type.
 * The fixture fills the machine image with 0xAA and the monitor image with 0x55 before each case,
 * so bytes a call leaves alone can be told apart from bytes it wrote.
 */
#include "kbdfile.h"

#include "filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class KbdFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TMachineKbd machine;
    TMonitorKbd monitor;

    void SetUp() override
    {
        machine.bytes.fill(0xAA);
        monitor.bytes.fill(0x55);
    }
    // Always writes k.bin with truncation, so each call replaces whatever the previous call wrote.
    QString put(const QByteArray &bytes)
    {
        const QString name = dir.filePath("k.bin");
        QFile f(name);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return name;
    }
    static QByteArray filled(int size, char first, char fill)
    {
        QByteArray b(size, fill);
        // The guard keeps a zero-size array from being indexed.
        if (size > 0)
            b[0] = first;
        return b;
    }
};

TEST_F(KbdFileTest, LoadsOverTheImageOfItsType)
{
    // The file's first byte picks the image: 0 and 7 load the machine image, 1 the monitor image,
    // and 2 neither. At most the image size, 484 or 364 bytes, is copied, and bytes past the
    // file's end keep their fill.
    struct Case {
        const char *what;
        QByteArray file;
        int type;
        int machineBytes;   // leading bytes of the machine image the file replaced
        int monitorBytes;
    };
    const Case cases[] = {
        {"type above 2 reads as machine", filled(484, 7, 0x11), 0, 484, 0},
        {"short monitor file", filled(100, 1, 0x22), 1, 0, 100},
        {"long machine file", filled(600, 0, 0x33), 0, 484, 0},
        {"long monitor file", filled(600, 1, 0x44), 1, 0, 364},
        {"one byte", filled(1, 0, 0), 0, 1, 0},
        {"type 2 reads nothing", filled(484, 2, 0x66), 2, 0, 0},
    };
    for (const Case &c : cases) {
        // SetUp refills both images, because all cases run in one fixture.
        SetUp();
        const TKbdFileLoad r = loadkbdfile(put(c.file), machine, monitor);
        ASSERT_TRUE(r.exists && r.ok) << c.what << ": " << r.error.toStdString();
        EXPECT_EQ(r.kbdtype, c.type) << c.what;
        for (int i = 0; i < 484; ++i) {
            // Bytes 0 to 3 of a loaded machine image are set to its type, four zeros, rather than
            // taken from the file.
            const std::uint8_t want = i < 4 && c.machineBytes > 0 ? 0
                                      : i < c.machineBytes        ? std::uint8_t(c.file[i])
                                                                  : 0xAA;
            ASSERT_EQ(machine.bytes[std::size_t(i)], want) << c.what << " machine byte " << i;
        }
        for (int i = 0; i < 364; ++i) {
            // A loaded monitor image gets type 1 in its first four bytes, as 1, 0, 0, 0.
            const std::uint8_t want = i == 0 && c.monitorBytes > 0 ? 1
                                      : i < 4 && c.monitorBytes > 0 ? 0
                                      : i < c.monitorBytes          ? std::uint8_t(c.file[i])
                                                                    : 0x55;
            ASSERT_EQ(monitor.bytes[std::size_t(i)], want) << c.what << " monitor byte " << i;
        }
    }
}

TEST_F(KbdFileTest, MissingAndEmptyFilesLoadNothing)
{
    // A missing file and an empty name both report exists as false.
    TKbdFileLoad r = loadkbdfile(dir.filePath("none.bin"), machine, monitor);
    EXPECT_FALSE(r.exists);
    r = loadkbdfile(QString(), machine, monitor);
    EXPECT_FALSE(r.exists);

    // An empty file exists but fails with the read error, and neither image is touched.
    r = loadkbdfile(put({}), machine, monitor);
    EXPECT_TRUE(r.exists);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Read beyond end of file");
    EXPECT_EQ(machine.bytes[0], 0xAA);
    EXPECT_EQ(monitor.bytes[0], 0x55);
}

TEST_F(KbdFileTest, SavesTheWholeImageOfTheType)
{
    machine.setKbdtype(0);
    monitor.setKbdtype(1);
    const QString name = dir.filePath("s.bin");
    QString error;
    // The saved file is exactly the image of the chosen type: 484 bytes for type 0 and 364 for
    // type 1.
    ASSERT_TRUE(savekbdfile(name, 0, machine, monitor, &error));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(reinterpret_cast<const char *>(machine.bytes.data()), 484));
    f.close();
    ASSERT_TRUE(savekbdfile(name, 1, machine, monitor, &error));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(reinterpret_cast<const char *>(monitor.bytes.data()), 364));
    f.close();

    // Type 2 has no image: the file stays as it was.
    EXPECT_FALSE(savekbdfile(name, 2, machine, monitor, &error));
    EXPECT_EQ(error, notypeerror);
    // 364 is the size left by the monitor save above.
    EXPECT_EQ(QFileInfo(name).size(), 364);
}

TEST_F(KbdFileTest, SaveCutShortKeepsTheOldFile)
{
    const QByteArray old = filled(364, 1, 0x77);
    const QString name = put(old);
    QString error;
    {
        // A 100-byte limit cuts off the 484-byte write; the limit ends with the block, before the
        // file is read back.
        TFileSizeLimit limit(100);
        ASSERT_TRUE(limit.ok);
        EXPECT_FALSE(savekbdfile(name, 0, machine, monitor, &error));
    }
    EXPECT_EQ(error, "Disk full");
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The failed save left the previous 364 bytes in place.
    EXPECT_EQ(f.readAll(), old);
}

TEST_F(KbdFileTest, OnlyRegularFilesAreReadOrWritten)
{
    const QByteArray old = filled(484, 0, 0x77);
    put(old);
    // Relative link targets resolve inside the temporary folder.
    ASSERT_EQ(::symlink("k.bin", QFile::encodeName(dir.filePath("link.bin")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo.bin")).constData(), 0600), 0);
    ASSERT_EQ(::symlink("fifo.bin", QFile::encodeName(dir.filePath("fifolink.bin")).constData()), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.bin"));
    // Binding a Unix socket leaves a socket file named sock.bin.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray sockname = QFile::encodeName(dir.filePath("sock.bin"));
    ASSERT_LT(std::size_t(sockname.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sockname.constData(), std::size_t(sockname.size()));
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);

    struct Case {
        const char *name;
        bool regular;
    };
    // A link to a regular file counts as regular; a link to a FIFO does not.
    const Case cases[] = {
        {"k.bin", true},   {"link.bin", true},  {"fifo.bin", false},
        {"fifolink.bin", false}, {"folder.bin", false}, {"sock.bin", false},
    };
    for (const Case &c : cases) {
        SetUp();
        // Restores k.bin, which the type 1 save of the previous case replaced.
        put(old);
        const QString name = dir.filePath(c.name);
        EXPECT_EQ(kbdfileproblem(name), c.regular ? QString() : name + " is not a regular file") << c.name;
        // Nothing waits: a FIFO without a writer is refused at once.
        const TKbdFileLoad r = loadkbdfile(name, machine, monitor);
        EXPECT_TRUE(r.exists) << c.name;
        EXPECT_EQ(r.ok, c.regular) << c.name;
        EXPECT_EQ(r.error, c.regular ? QString() : name + " is not a regular file") << c.name;
        // Byte 5 is 0x77 only if the file was loaded; 0xAA means the image was left alone.
        EXPECT_EQ(machine.bytes[5], c.regular ? 0x77 : 0xAA) << c.name;

        QString error;
        // The save succeeds for the regular names only and fails with the same text for the
        // others.
        EXPECT_EQ(savekbdfile(name, 1, machine, monitor, &error), c.regular) << c.name;
        EXPECT_EQ(error, c.regular ? QString() : name + " is not a regular file") << c.name;
    }
    // What was there is still there, of the same kind.
    struct stat st {};
    // The refused saves must not have turned the FIFO, the socket or the folder into a regular
    // file.
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("fifo.bin")).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("sock.bin")).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_TRUE(QFileInfo(dir.filePath("folder.bin")).isDir());
    ::close(sock);
}

TEST_F(KbdFileTest, KeysGoIntoTheImageOfTheCurrentType)
{
    TesselState st;
    std::array<int, 22> codes{};
    for (int k = 0; k < 22; ++k)
        codes[std::size_t(k)] = 0x100 + k;   // only the low byte is kept
    // The machine image starts with type 9, so the test shows that updkbddta sets it to the
    // settings' type.
    st.machinekbd.setKbdtype(9);
    st.kbdsettings.setKbdtype(0);
    updkbddta(st, codes);
    EXPECT_EQ(st.machinekbd.kbdtype(), 0u);
    // 0x100 + 21 keeps only its low byte, 21.
    EXPECT_EQ(st.machinekbd.keycode(21), 21);
    st.kbdsettings.setKbdtype(1);
    updkbddta(st, codes);
    EXPECT_EQ(st.monitorkbd.kbdtype(), 1u);
    EXPECT_EQ(st.monitorkbd.keycode(3), 3);
    const auto before = st.machinekbd.bytes;
    const auto mbefore = st.monitorkbd.bytes;
    // Types 2, 7 and -1 have no image, so neither image may change.
    for (int type : {2, 7, -1}) {
        st.kbdsettings.setKbdtype(type);
        codes.fill(0x99);
        updkbddta(st, codes);
        EXPECT_EQ(st.machinekbd.bytes, before) << type;
        EXPECT_EQ(st.monitorkbd.bytes, mbefore) << type;
    }
}

} // namespace
