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

// Set through the platform or, as the downloader does, as Qt's display name: either way
// it captions the messages and no window shows it after its own title.
TEST_F(ApplicationTitleTest, CaptionsMessagesButNoWindowTitle)
{
    const std::vector<std::pair<const char *, std::function<void(const QString &)>>> ways = {
        {"display name", [](const QString &t) { QGuiApplication::setApplicationDisplayName(t); }},
        {"platform", [](const QString &t) { jy::SetApplicationTitle(t); }},
    };
    QWidget connect;
    connect.setWindowTitle("Connect");
    QWidget untitled;
    for (const auto &[what, set] : ways) {
        SCOPED_TRACE(what);
        for (const QString t : {"Splash", "Splash1k", "ZoRozurazi"}) {
            set(t);
            EXPECT_EQ(jy::ApplicationTitle(), t);
            jy::ShowMessage("Com Port Invalid");
            EXPECT_EQ(caption, t);
            EXPECT_EQ(jy::MessageBox("x", "TESSEL"), jy::IDOK);
            EXPECT_EQ(caption, "TESSEL");
            EXPECT_EQ(shownwindowtitle(connect), "Connect");
            EXPECT_FALSE(shownwindowtitle(untitled).contains(t));
        }
    }
}

} // namespace
