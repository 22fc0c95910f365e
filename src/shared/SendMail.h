#pragma once
// Mail sender: hands one message (subject, text, recipients, attachments) to the
// user's mail client through Simple MAPI, by default with the client's compose window.

#include "mapi.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>

// The one error of the sender: the logon with the default profile failed.
class EMapiError : public std::runtime_error
{
public:
    EMapiError(int code, const QString &message);
    int code() const { return FCode; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    int FCode;
};

class TMAPIMail : public QObject
{
    Q_OBJECT
public:
    explicit TMAPIMail(QObject *owner = nullptr);
    ~TMAPIMail() override;

    int LastError = 0;            // result of the last Send, 0 = SUCCESS_SUCCESS
    QString Subject;
    QString Body;
    QString SenderName;
    QString SenderAddress;
    QStringList Recipients;       // one per line; "CC:" / "BCC:" prefix (any case) picks the class
    QStringList Attachments;      // one file path per line
    QStringList AttachmentNames;  // line i names attachment i
    bool EditDialog = true;
    bool ResolveNames = false;
    bool RequestReceipt = false;

    // True when the client took the message. Throws EMapiError when the logon with the
    // default profile fails; LastError then keeps its value.
    bool Send();
};

// Texts and entry identifiers that one send owns until the send has returned.
class TMapiCopies
{
public:
    // A zero-terminated copy of the text; nullptr when it is longer than the 256
    // characters that a recipient or attachment text has room for.
    const char *text(const QString &s);
    const void *bytes(const void *data, std::size_t size);

private:
    std::deque<QByteArray> FItems;
};

// Throws EMapiError when the logon with the default profile fails; otherwise the
// result of MAPISendMail, or the code that refused the message before it was handed on.
int SendMapiMail(const QString &SenderName, const QString &SenderAddress, const QString &Subject,
                 const QString &Body, const QStringList &Recipients, const QStringList &Attachments,
                 const QStringList &AttachmentNames, bool EditDialog, bool ResolveNames, bool RequestReceipt);

// The name of the default mail profile, when the system has one.
bool DefaultProfile(QString &Name);
// There are no mail profiles here; while set, this answers for the system.
std::function<std::optional<QString>()> &DefaultProfileHook();

// MAPIResolveName of the text, asking the client to choose when it is unknown or
// ambiguous; on success the recipient's name, address and entry identifier are copies
// in `copies`. On failure the recipient keeps its class with no name and no address.
int ResolveRecipient(const QString &Text, jy::MapiRecipDesc &Recipient, TMapiCopies &copies);

QString MapiErrorText(int Code);
// "MAPI Error <code>: <text>"
QString MapiErrorMessage(int Code);
