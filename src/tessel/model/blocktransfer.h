#pragma once
// Block transfer between the keyboard images and the keyboard: the state
// machines of the Connect window without its widgets. The window shows the
// texts and colours kept here and passes frames to the frame link.

#include "tesselstate.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <initializer_list>

enum class TLinkColor { BtnFace, Green, Lime, Red };

// One block of an image as the device addresses it.
struct TBlockRow {
    const char *item;       // ComboBox1 entry
    const char *downlabel;  // umessage while writing
    int writecount;         // offsets 0 .. writecount-1 are written
    const char *uplabel;    // umessage while reading; nullptr = never read
    int readcount;          // read requests at 0, 8, ... up to readcount
    int readbound;          // reply bytes at offsets 0 .. readbound-1 are stored
};

class TBlockTransfer {
public:
    explicit TBlockTransfer(TesselState &state);

    // Transfer state (the Tag of Timer1): 0 idle, 1.. writing block k, 11.. reading block k-10.
    int state = 0;
    int eeptr = 0;
    int itemindex = -1; // ComboBox1.ItemIndex, kept up to date by the window

    // Whose frame the link's reply counter waits on. Its time-out is charged to that frame
    // alone: a key or jog test is reported by itself, a transfer the user stopped not at
    // all, and neither aborts a transfer started while its wait runs out.
    enum class Awaited { Transfer, KeyTest, Stopped };
    Awaited awaited = Awaited::Transfer;

    QString umessage = QStringLiteral("umessage");
    TLinkColor umessageColor = TLinkColor::BtnFace;
    QString label2;
    TLinkColor label2Color = TLinkColor::BtnFace;
    QString label1;
    TLinkColor label1Color = TLinkColor::BtnFace;

    // Sends header, command and data as one frame; false when the port is not
    // ready and nothing was sent.
    std::function<bool(std::initializer_list<std::uint8_t> frame)> send;
    // A read of the key block has ended; the owner reloads its keys from the image.
    std::function<void()> onKeyblockRead;

    // Start a transfer with the Tag of the pressed button (0 download, 10
    // upload, 20 verify). True when the timer is to run.
    bool LoadkeyClick(int senderTag);
    // Ends a running transfer where it is; nothing more of it is sent.
    void stop();
    // One 50 ms tick; replywait is the link's reply counter.
    void Timer1Timer(int &replywait);
    void timerrs422();
    void timermon();
    void wrtee(std::uint8_t value, int count);
    void getee(int count);

    // A valid frame from the keyboard.
    static bool accepts(const std::uint8_t *frame);
    void parseinput(const std::uint8_t *rxframe);
    void parsers422(const std::uint8_t *rxframe);
    void parsemon(const std::uint8_t *rxframe);
    void otherframe();

    void sendkey(std::uint8_t code);
    void sendjog(int v);

    // Write result of the last frame (Label1's background).
    void writeresult(bool allwritten) { label1Color = allwritten ? TLinkColor::Lime : TLinkColor::Red; }

    static QStringList blocknames(int kbdtype);
    static const TBlockRow *machineblock(int k); // k = 1..8, else nullptr
    static const TBlockRow *monitorblock(int k); // k = 1..5, else nullptr

    // Image byte of device offset a in block k, or -1 when it has none.
    static int machineoffset(int k, int a);
    static int monitoroffset(int k, int a);

private:
    void step(const TBlockRow *(*row)(int), int (*offset)(int, int), const std::uint8_t *image);
    void blockdone();
    void store(const std::uint8_t *rxframe, int (*offset)(int, int), const TBlockRow *(*row)(int),
               std::uint8_t *image, std::size_t imagesize);
    void abort();
    void timedout();
    void sendtest(std::initializer_list<std::uint8_t> frame);

    TesselState &st;
};
