/*
 * Drives TBlockTransfer by hand through a Rig that stands in for the serial link. The rig's send
 * hook records each frame and arms a reply wait of 20, and each tick passes that wait to
 * Timer1Timer, then clears it when the rig answers. A transfer starts with LoadkeyClick: tag 0
 * sends image bytes out and tag 10 sends requests that are answered with reply frames, and it runs
 * until state is back at 0. Replies are built in the device's reply layout and fed to parseinput,
 * which stores the values into the image of the current keyboard type. The tests check frame
 * counts, offsets and contents, where replies land, the timeout and the status texts left behind.
 */
#include "blocktransfer.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

// The transfer over a link that the test answers by hand.
struct Rig {
    TesselState st;
    TBlockTransfer t{st};
    QList<QByteArray> sent;
    // Wait handed to Timer1Timer on the next tick; each accepted send sets it to 20, and tick
    // clears it afterwards only while answer is true.
    int replywait = 0;
    // When false, the send hook refuses every frame, as a port that cannot write would.
    bool ready = true;
    bool answer = true; // every frame is answered before the next tick
    int keyblockreads = 0;

    explicit Rig(int kbdtype)
    {
        st.kbdsettings.setKbdtype(kbdtype);
        // Returns false without recording anything when the port is not ready; otherwise it copies
        // the frame bytes and arms the 20-tick wait.
        t.send = [this](std::initializer_list<std::uint8_t> f) {
            if (!ready)
                return false;
            sent << QByteArray(reinterpret_cast<const char *>(std::data(f)), qsizetype(f.size()));
            replywait = 20;
            return true;
        };
        t.onKeyblockRead = [this] { ++keyblockreads; };
    }
    void tick()
    {
        // Timer1Timer sees the wait before it is cleared, so a rig that never answers keeps
        // passing 20 and lets the transfer time out.
        t.Timer1Timer(replywait);
        if (answer)
            replywait = 0;
    }
    // Starts with the button's tag and ticks until idle (bounded).
    int run(int item, int tag)
    {
        t.itemindex = item;
        t.LoadkeyClick(tag);
        int ticks = 0;
        // The 5000 bound ends the loop for a transfer that never goes idle.
        while (t.state != 0 && ticks < 5000) {
            tick();
            ++ticks;
        }
        return ticks;
    }
    QByteArray reply(int block, int offset, const QByteArray &values)
    {
        QByteArray f;
        // The first byte is 0x10 ORed with the value count plus two, so eight values give 0x1A.
        f.append(char(0x10 | (values.size() + 2)));
        f.append(char(0xB2));
        f.append(char(block));
        f.append(char(offset));
        f += values;
        f.append(char(0)); // the link has checked the checksum already
        return f;
    }
    void receive(const QByteArray &f) { t.parseinput(reinterpret_cast<const std::uint8_t *>(f.constData())); }
};

// Each int is cut to its low byte by the char conversion.
QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray r;
    for (int c : b)
        r.append(char(c));
    return r;
}

} // namespace

TEST(BlockTransfer, MachineKeyBlockDownload)
{
    Rig r(0);
    // Key k holds 0x40 + k, so the last byte of each frame shows which key it came from.
    for (int k = 0; k < 22; ++k)
        r.st.machinekbd.setKeycode(k, std::uint8_t(0x40 + k));
    r.run(1, 0);
    // 22 keys give 22 frames, each carrying block 1, the key index as offset, and the key code.
    ASSERT_EQ(r.sent.size(), 22);
    for (int k = 0; k < 22; ++k)
        EXPECT_EQ(r.sent[k], bytes({0x03, 0xB1, 0x01, k, 0x40 + k}));
    EXPECT_EQ(r.t.label2, "finished");
    EXPECT_EQ(r.t.label2Color, TLinkColor::Lime);
    EXPECT_EQ(r.t.umessage, "Download key values");
    // label1 is left at 21, the offset of the last frame.
    EXPECT_EQ(r.t.label1, "21");
    EXPECT_TRUE(r.st.kbdchanged);
}

TEST(BlockTransfer, FrameCountsAndOffsetsOfEveryBlock)
{
    // Downloads send one frame per byte, so type 1 All gives 21 + 15 + 15 + 240 + 15 = 306.
    // Uploads send requests that each cover several bytes, so type 0 All gives 3 + 2 + 2 + 2 + 25
    // + 21 = 55 and ends at offset 160 of the loops block.
    struct Case {
        int kbdtype, item, tag, frames;
        int firstoffset, lastoffset;
    } cases[] = {
        {0, 0, 0, 475, 0, 7},     // All: 22 + 3 x 15 + 192 + 160 + 48 + 8
        {0, 5, 0, 192, 0, 191},
        {0, 6, 0, 160, 0, 159},
        {0, 7, 0, 48, 0, 47},
        {0, 8, 0, 8, 0, 7},
        {0, 0, 10, 3 + 2 + 2 + 2 + 25 + 21, 0, 160},
        {0, 5, 10, 25, 0, 192},
        {0, 7, 10, 0, -1, -1},    // GPO is never read
        {0, -1, 0, 0, -1, -1},    // nothing selected
        {0, -1, 10, 0, -1, -1},
        {1, 0, 0, 21 + 15 + 15 + 240 + 15, 0, 14},
        {1, 1, 0, 21, 0, 20},
        {1, 4, 0, 240, 0, 239},
        {1, 0, 10, 3 + 2 + 2 + 2 + 2, 0, 8},
        {1, 4, 10, 2, 0, 8},
        {2, 1, 0, 0, -1, -1},     // unknown keyboard type takes no step (and stays in its state)
    };
    for (const Case &c : cases) {
        Rig r(c.kbdtype);
        r.run(c.item, c.tag);
        EXPECT_EQ(r.sent.size(), c.frames) << c.kbdtype << " " << c.item << " " << c.tag;
        if (c.frames > 0) {
            // Byte 3 of every frame is its offset within the block.
            EXPECT_EQ(std::uint8_t(r.sent.first()[3]), c.firstoffset);
            EXPECT_EQ(std::uint8_t(r.sent.last()[3]), c.lastoffset);
        }
        EXPECT_EQ(r.t.state, c.kbdtype == 2 ? 1 : 0);
    }
}

TEST(BlockTransfer, AllDownloadWritesBlocksInOrder)
{
    Rig r(0);
    // i * 7 + 3 gives neighbouring bytes different values, so a byte taken from a wrong offset
    // would show.
    for (std::size_t i = 0; i < r.st.machinekbd.bytes.size(); ++i)
        r.st.machinekbd.bytes[i] = std::uint8_t(i * 7 + 3);
    r.run(0, 0);
    // Image bases and byte counts of blocks 1 to 8. The three config blocks sit 16 bytes apart
    // although only 15 bytes of each are sent, for example 26 + 16 = 42.
    const int bases[] = {4, 26, 42, 58, 74, 266, 426, 474};
    const int counts[] = {22, 15, 15, 15, 192, 160, 48, 8};
    int i = 0;
    // Frames run block by block: block b + 1 at offset a carries image byte bases[b] + a, and i
    // counts frames across all blocks.
    for (int b = 0; b < 8; ++b)
        for (int a = 0; a < counts[b]; ++a, ++i)
            ASSERT_EQ(r.sent[i], bytes({0x03, 0xB1, b + 1, a, r.st.machinekbd.bytes[std::size_t(bases[b] + a)]}))
                << b + 1 << ":" << a;
}

TEST(BlockTransfer, MonitorFormatsAsSixteenDeviceBytes)
{
    Rig r(1);
    r.st.monitorkbd.setdefaults();
    r.run(4, 0);
    // 15 formats of 16 sent bytes each give 240 frames.
    ASSERT_EQ(r.sent.size(), 240);
    for (int f = 0; f < 15; ++f) {
        const TMonFormat fmt = r.st.monitorkbd.format(f);
        // Frame 16f + j carries record byte j + 1 of format f, so byte 0 of each record is never
        // sent.
        for (int j = 0; j < 16; ++j)
            ASSERT_EQ(std::uint8_t(r.sent[16 * f + j][4]), fmt.bytes[std::size_t(j + 1)]) << f << ":" << j;
    }
    // The second default format: L, C, R, S and four blanks.
    EXPECT_EQ(r.sent.mid(16, 8).size(), 8);
    QByteArray name;
    // Frames 16 to 23 are the first eight bytes sent for format 1, which are its name.
    for (int j = 16; j < 24; ++j)
        name.append(r.sent[j][4]);
    EXPECT_EQ(name, QByteArray("LCRS    "));
}

TEST(BlockTransfer, UploadTellsTheOwnerAfterTheKeyBlock)
{
    Rig r(0);
    r.t.itemindex = 0;
    r.t.LoadkeyClick(10);
    // Answer each request with the bytes the device would hold.
    int guard = 0;
    // A request sent on a tick is answered before the next tick.
    while (r.t.state != 0 && guard++ < 1000) {
        const int before = int(r.sent.size());
        r.tick();
        if (r.sent.size() > before) {
            const QByteArray q = r.sent.last();
            QByteArray v;
            // Each value encodes its request as block * 16 + offset + j, so key 0 reads 1 * 16 + 0
            // = 16 and every stored byte shows where it came from.
            for (int j = 0; j < 8; ++j)
                v.append(char(std::uint8_t(q[2]) * 16 + std::uint8_t(q[3]) + j));
            r.receive(r.reply(std::uint8_t(q[2]), std::uint8_t(q[3]), v));
        }
        // The callback must already have run by the time state reaches 12.
        if (r.t.state == 12 && r.keyblockreads == 0)
            ADD_FAILURE() << "owner not told after the key block";
    }
    EXPECT_EQ(r.keyblockreads, 1);
    EXPECT_EQ(r.st.machinekbd.keycode(0), 16);
    EXPECT_EQ(r.st.machinekbd.keycode(21), 16 + 21);
    // Config block 2 byte 15 comes from the request at offset 8 with j = 7: 2 * 16 + 8 + 7 = 47.
    EXPECT_EQ(r.st.machinekbd.bytes[26 + 15], std::uint8_t(32 + 15));
    // Locate byte 191 comes from the request at offset 184: 5 * 16 + 184 + 7.
    EXPECT_EQ(r.st.machinekbd.bytes[74 + 191], std::uint8_t(5 * 16 + 191));
    EXPECT_EQ(r.st.machinekbd.bytes[266 + 159], std::uint8_t(6 * 16 + 159));
    EXPECT_EQ(r.st.machinekbd.bytes[426], 0); // GPO never read
}

TEST(BlockTransfer, RepliesAreStoredByWhatTheyCarry)
{
    const QByteArray eight = bytes({0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7});
    // The first byte to change is the block's image base plus the offset, and stored counts how
    // many values fit. The key block ends at 22, so offset 16 keeps six values; the loops block
    // ends at 160, so offset 156 keeps four.
    struct Case {
        const char *name;
        int kbdtype, block, offset;
        QByteArray values;
        int firstbyte;           // image byte of d0, -1 none stored
        int stored;              // how many values land
    } cases[] = {
        {"key block at 16 drops d6 d7", 0, 1, 16, eight, 4 + 16, 6},
        {"config block 2 at 8 stores all 8", 0, 2, 8, eight, 26 + 8, 8},
        {"locates at 184", 0, 5, 184, eight, 74 + 184, 8},
        {"loops at 156 keeps 4", 0, 6, 156, eight, 266 + 156, 4},
        {"GPO replies ignored", 0, 7, 0, eight, -1, 0},
        {"block 0 ignored", 0, 0, 0, eight, -1, 0},
        {"monitor block 6 ignored", 1, 6, 0, eight, -1, 0},
        {"short reply: three values only", 0, 2, 0, bytes({0xA1, 0xA2, 0xA3}), 26, 3},
        {"reply without values", 0, 2, 0, QByteArray(), -1, 0},
        {"monitor key block at 16", 1, 1, 16, eight, 4 + 16, 6},
        {"monitor dim block", 1, 5, 8, eight, 346 + 8, 8},
    };
    for (const Case &c : cases) {
        Rig r(c.kbdtype);
        // The whole image is copied, 484 bytes for type 0 and 364 for type 1, so any stray write
        // shows up in the count of changed bytes.
        const auto before = c.kbdtype == 0 ? QByteArray(reinterpret_cast<const char *>(r.st.machinekbd.bytes.data()), 484)
                                           : QByteArray(reinterpret_cast<const char *>(r.st.monitorkbd.bytes.data()), 364);
        r.receive(r.reply(c.block, c.offset, c.values)); // idle: stored all the same
        const auto after = c.kbdtype == 0 ? QByteArray(reinterpret_cast<const char *>(r.st.machinekbd.bytes.data()), 484)
                                          : QByteArray(reinterpret_cast<const char *>(r.st.monitorkbd.bytes.data()), 364);
        int changed = 0;
        for (int i = 0; i < after.size(); ++i)
            changed += after[i] != before[i];
        EXPECT_EQ(changed, c.stored) << c.name;
        for (int j = 0; j < c.stored; ++j)
            EXPECT_EQ(after[c.firstbyte + j], c.values[j]) << c.name << " " << j;
    }
}

TEST(BlockTransfer, MonitorFormatReplyGoesToTheRecord)
{
    Rig r(1);
    r.receive(r.reply(4, 24, bytes({1, 2, 3, 4, 5, 6, 7, 8})));
    // Offset 24: format 1, record bytes 9 to 16 (the format bytes after the name).
    const TMonFormat f = r.st.monitorkbd.format(1);
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(f.bytes[std::size_t(9 + j)], j + 1);
    EXPECT_EQ(r.st.monitorkbd.format(1).bytes[0], 0); // length byte untouched
}

TEST(BlockTransfer, SilentKeyboardAbortsOnTheTwentiethTick)
{
    Rig r(0);
    // The rig now never clears the wait, so every tick passes 20 to Timer1Timer.
    r.answer = false;
    r.t.itemindex = 1;
    r.t.LoadkeyClick(0);
    r.tick(); // first frame
    ASSERT_EQ(r.sent.size(), 1);
    for (int i = 1; i < 20; ++i) {
        r.tick();
        ASSERT_EQ(r.t.state, 1) << i;
    }
    // The twentieth tick after the frame was sent aborts the transfer.
    r.tick();
    EXPECT_EQ(r.t.state, 0);
    EXPECT_EQ(r.t.umessage, "Abort No Coms");
    EXPECT_EQ(r.t.umessageColor, TLinkColor::Red);
    EXPECT_EQ(r.t.eeptr, 1); // left as it was
    // Once the transfer has aborted, further ticks send nothing.
    r.tick();
    EXPECT_EQ(r.sent.size(), 1);
}

TEST(BlockTransfer, PortNotReadyAbortsInsteadOfFinishing)
{
    Rig r(0);
    // Every send is refused, so the transfer must end in the abort message rather than the
    // finished label.
    r.ready = false;
    r.run(1, 0);
    EXPECT_TRUE(r.sent.isEmpty());
    EXPECT_EQ(r.t.umessage, "Abort No Coms");
    EXPECT_EQ(r.t.umessageColor, TLinkColor::Red);
    EXPECT_NE(r.t.label2, "finished");
}

TEST(BlockTransfer, ClickWhileRunningOnlyResetsColours)
{
    Rig r(0);
    r.t.itemindex = 5;
    r.t.LoadkeyClick(0);
    r.tick();
    r.tick();
    // Both are set to other values here so that the second click's effect on each shows.
    r.st.kbdchanged = false;
    r.t.umessageColor = TLinkColor::Red;
    // A click during a transfer returns false and leaves state and eeptr where they were.
    EXPECT_FALSE(r.t.LoadkeyClick(10));
    EXPECT_EQ(r.t.state, 5);
    EXPECT_EQ(r.t.eeptr, 2);
    EXPECT_EQ(r.t.umessageColor, TLinkColor::BtnFace);
    EXPECT_TRUE(r.st.kbdchanged);
}

TEST(BlockTransfer, UploadOfGpoShowsNoBlockText)
{
    Rig r(0);
    r.run(7, 10);
    EXPECT_TRUE(r.sent.isEmpty());
    // umessage keeps its initial text; no block name is written into it.
    EXPECT_EQ(r.t.umessage, "umessage");
}

TEST(BlockTransfer, KeyAndJogFrames)
{
    Rig r(0);
    r.t.sendkey(0x45);
    r.t.sendjog(0);
    r.t.sendjog(-5);
    r.t.sendjog(100);
    // A key goes out as 0x01, 0xB8 and its code. Zero and negative jogs use 0x21, 0x21 and the
    // magnitude; positive jogs use 0x21, 0x11 and the value, so 100 becomes 0x64.
    EXPECT_EQ(r.sent, (QList<QByteArray>{bytes({0x01, 0xB8, 0x45}), bytes({0x21, 0x21, 0x00}),
                                          bytes({0x21, 0x21, 0x05}), bytes({0x21, 0x11, 0x64})}));
}

TEST(BlockTransfer, BlockLists)
{
    EXPECT_EQ(TBlockTransfer::blocknames(0).join(','),
              "All,Keyboard,Unit Config,Port A Config,Port B Config,Locates,Loops,GPO TC,ZK Macros");
    EXPECT_EQ(TBlockTransfer::blocknames(1).join(','),
              "All,Keyboard,Unit Config,Format Assign,Monitor Formats,Dim + Other");
    // Type 5 gets nine names like type 0; only the last two differ.
    EXPECT_EQ(TBlockTransfer::blocknames(5).join(','),
              "All,Keyboard,Unit Config,Port A Config,Port B Config,Locates,Loops,GPO,macro's");
}
