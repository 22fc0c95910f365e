#pragma once
// A program folder of the setup tool in a temporary directory (the default settings file
// beside a named executable), with every message, question and file chooser answered by
// the test instead of a person.

#include "JyDialog.h"
#include "JySettings.h"
#include "filedialog.h"
#include "messages.h"
#include "modal.h"

#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

struct TMessage {
    QString text, caption;
    int buttons = 0;
    QString detail;
};

class ProgramFolder {
public:
    QTemporaryDir dir;
    QList<TMessage> messages;               // every message box and question, in order
    std::deque<int> answers;                // answers to questions; empty: No
    std::deque<std::optional<QString>> files;   // answers to file choosers; empty: Cancel
    QList<jy::TFileDialogRequest> requests;     // every file chooser shown
    std::function<void(QDialog &)> modal;       // acts in modal dialogs; unset: closes them

    ProgramFolder()
    {
        QFile::copy(QStringLiteral(JY_TESSEL_DEF), path("tessel.def"));
        QFile(path("tessel.def")).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        SettingsExePath() = path("tessel");
        JyTerminateRequested() = false;
        jy::MessageBoxHook() = [this](const QString &t, const QString &c, const QString &d, int b) {
            messages << TMessage{t, c, b, d};
            if (b == jy::MB_OK)
                return int(jy::IDOK);
            if (answers.empty())
                return int(jy::IDNO);
            const int a = answers.front();
            answers.pop_front();
            return a;
        };
        jy::FileDialogHook() = [this](const jy::TFileDialogRequest &r) -> std::optional<QString> {
            requests << r;
            if (files.empty())
                return std::nullopt;
            // Taken apart rather than copied whole: gcc's optimiser warns falsely on a
            // copied optional<QString>.
            const bool chosen = files.front().has_value();
            const QString name = chosen ? *files.front() : QString();
            files.pop_front();
            return chosen ? std::optional<QString>(name) : std::nullopt;
        };
        JyDlgHooks().message = [this](const QString &t) { messages << TMessage{t, {}, 0, {}}; };
        JyTerminateHook() = [] {};
        jy::ModalHook() = [this](QDialog &d) {
            if (modal)
                modal(d);
        };
    }
    ~ProgramFolder()
    {
        delete SettingsFile.data();
        SettingsFile = nullptr;
        JySetMainForm(nullptr);
        jy::MessageBoxHook() = nullptr;
        jy::FileDialogHook() = nullptr;
        jy::ModalHook() = nullptr;
        JyDlgHooks().message = nullptr;
        JyTerminateHook() = nullptr;
        SettingsExePath().clear();
        JyTerminateRequested() = false;
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    QString prog() const { return dir.path() + QLatin1Char('/'); }

    static QByteArray read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void write(const QString &file, const QByteArray &bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QStringList texts() const
    {
        QStringList t;
        for (const TMessage &m : messages)
            t << m.text;
        return t;
    }
};
