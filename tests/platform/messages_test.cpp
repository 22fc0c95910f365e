// The application title: the caption of plain messages, never part of a window title.

#include "messages.h"

#include "windowtitle.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

class ApplicationTitleTest : public ::testing::Test
{
protected:
    QString caption;
    void SetUp() override
    {
        jy::MessageBoxHook() = [this](const QString &, const QString &c, const QString &, int) {
            caption = c;
            return jy::IDOK;
        };
    }
    void TearDown() override { jy::MessageBoxHook() = nullptr; }
};

// It captions the messages, and no window shows it after its own title.
TEST_F(ApplicationTitleTest, CaptionsMessagesButNoWindowTitle)
{
    QWidget connect;
    connect.setWindowTitle("Connect");
    QWidget untitled;
    for (const QString t : {"Splash", "Splash1k", "ZoRozurazi"}) {
        jy::SetApplicationTitle(t);
        EXPECT_EQ(jy::ApplicationTitle(), t);
        jy::ShowMessage("Com Port Invalid");
        EXPECT_EQ(caption, t);
        EXPECT_EQ(jy::MessageBox("x", "TESSEL"), jy::IDOK);
        EXPECT_EQ(caption, "TESSEL");
        EXPECT_EQ(shownwindowtitle(connect), "Connect");
        EXPECT_FALSE(shownwindowtitle(untitled).contains(t));
    }
}

} // namespace
