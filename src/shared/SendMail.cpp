/*
 * Sends mail through Simple MAPI. TMAPIMail gathers the fields and calls SendMapiMail, which logs
 * on to a profile only when DefaultProfileHook supplies one. It then fills a MapiMessage with
 * attachment and recipient arrays and calls MAPISendMail. Texts handed to MAPI are UTF-8 copies
 * held by local QByteArrays or a TMapiCopies that outlive the send. Results are MAPI codes; a
 * failed logon is the only case thrown, as EMapiError, and MapiErrorText/MapiErrorMessage turn
 * codes into text.
 */
#include "SendMail.h"

#include <vector>

using namespace jy;

namespace {

// The check in TMapiCopies::text measures UTF-8 bytes, so 100 characters of three bytes each (300)
// are refused.
constexpr qsizetype textroom = 256; // characters of a recipient or attachment text

// Line prefix -> class; the prefix is cut off, the rest kept as it is, blanks included.
ULONG recipientclass(QString &line)
{
    // The match ignores case: "cc:Ann" becomes "Ann" as MAPI_CC, and "Bcc: x" keeps " x".
    if (line.startsWith(QLatin1String("CC:"), Qt::CaseInsensitive)) {
        line.remove(0, 3);
        return MAPI_CC;
    }
    if (line.startsWith(QLatin1String("BCC:"), Qt::CaseInsensitive)) {
        line.remove(0, 4);
        return MAPI_BCC;
    }
    return MAPI_TO;
}

// The file name of a path: the text after its last "/".
QString filename(const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

} // namespace

EMapiError::EMapiError(int code, const QString &message)
    : std::runtime_error(message.toStdString()), FCode(code)
{
}

TMAPIMail::TMAPIMail(QObject *owner) : QObject(owner) {}

TMAPIMail::~TMAPIMail() = default;

bool TMAPIMail::Send()
{
    LastError = SendMapiMail(SenderName, SenderAddress, Subject, Body, Recipients, Attachments, AttachmentNames,
                             EditDialog, ResolveNames, RequestReceipt);
    // LastError holds the code; a logon failure throws out of Send as EMapiError and leaves
    // LastError unchanged.
    return LastError == SUCCESS_SUCCESS;
}

const char *TMapiCopies::text(const QString &s)
{
    QByteArray bytes = s.toUtf8();
    // An over-long text yields nullptr instead of a truncated copy, and callers check for it.
    if (bytes.size() > textroom)
        return nullptr;
    FItems.push_back(std::move(bytes));
    return FItems.back().constData();
}

const void *TMapiCopies::bytes(const void *data, std::size_t size)
{
    // Copies binary data such as entry IDs verbatim.
    FItems.emplace_back(static_cast<const char *>(data), qsizetype(size));
    return FItems.back().constData();
}

std::function<std::optional<QString>()> &DefaultProfileHook()
{
    static std::function<std::optional<QString>()> hook;
    return hook;
}

bool DefaultProfile(QString &Name)
{
    // Name is cleared first, so a false result always leaves it empty, and no hook means no logon.
    Name.clear();
    if (!DefaultProfileHook())
        return false;
    const std::optional<QString> found = DefaultProfileHook()();
    if (!found)
        return false;
    Name = *found;
    return true;
}

int ResolveRecipient(const QString &Text, MapiRecipDesc &Recipient, TMapiCopies &copies)
{
    const QByteArray name = Text.toUtf8();
    MapiRecipDesc *desc = nullptr;
    // The first try is silent; an unknown or ambiguous name is retried with MAPI_DIALOG so the
    // user can choose. Other failures return unchanged.
    ULONG result = MAPIResolveName(0, 0, name.constData(), 0, 0, &desc);
    if (result == MAPI_E_UNKNOWN_RECIPIENT || result == MAPI_E_AMBIGUOUS_RECIPIENT)
        result = MAPIResolveName(0, 0, name.constData(), MAPI_DIALOG, 0, &desc);
    if (result == SUCCESS_SUCCESS && desc) {
        // Everything is copied before MAPIFreeBuffer releases desc. A missing address falls back
        // to the resolved name, and a text over textroom leaves its field null.
        const QString resolvedname = QString::fromUtf8(desc->lpszName ? desc->lpszName : "");
        Recipient.lpszName = copies.text(resolvedname);
        Recipient.lpszAddress = desc->lpszAddress ? copies.text(QString::fromUtf8(desc->lpszAddress))
                                                  : copies.text(resolvedname);
        Recipient.ulEIDSize = desc->lpEntryID ? desc->ulEIDSize : 0;
        Recipient.lpEntryID = Recipient.ulEIDSize ? copies.bytes(desc->lpEntryID, desc->ulEIDSize) : nullptr;
        MAPIFreeBuffer(desc);
    } else {
        Recipient.lpszName = nullptr;
        Recipient.lpszAddress = nullptr;
        Recipient.ulEIDSize = 0;
        Recipient.lpEntryID = nullptr;
    }
    return int(result);
}

int SendMapiMail(const QString &SenderName, const QString &SenderAddress, const QString &Subject,
                 const QString &Body, const QStringList &Recipients, const QStringList &Attachments,
                 const QStringList &AttachmentNames, bool EditDialog, bool ResolveNames, bool RequestReceipt)
{
    LHANDLE session = 0;
    QString profile;
    if (DefaultProfile(profile)) {
        const QByteArray name = profile.toUtf8();
        // MAPI_NEW_SESSION opens a session of this call's own; a failure throws with the formatted
        // message.
        const ULONG code = MAPILogon(0, name.constData(), nullptr, MAPI_NEW_SESSION, 0, &session);
        if (code != SUCCESS_SUCCESS)
            throw EMapiError(int(code), MapiErrorMessage(int(code)));
    }
    // Run before each return below, so the session ends on every path that returns.
    const auto logoff = [&session] {
        if (session)
            MAPILogoff(session, 0, 0, 0); // its errors do not matter any more
    };

    TMapiCopies copies;
    const QByteArray subject = Subject.toUtf8();
    const QByteArray body = Body.toUtf8();
    // With no sender name the address stands in as the name.
    const QByteArray sendername = (SenderName.isEmpty() ? SenderAddress : SenderName).toUtf8();
    const QByteArray senderaddress = SenderAddress.toUtf8();

    MapiMessage message;
    message.lpszSubject = subject.constData();
    message.lpszNoteText = body.constData();
    message.flFlags = RequestReceipt ? FLAGS(MAPI_RECEIPT_REQUESTED) : FLAGS(0);

    MapiRecipDesc originator;
    if (!SenderAddress.isEmpty()) {
        originator.ulRecipClass = MAPI_ORIG;
        originator.lpszName = sendername.constData();
        originator.lpszAddress = senderaddress.constData();
        message.lpOriginator = &originator;
    }

    // A text cut to its room would name another file or another person: refuse it.
    std::vector<MapiFileDesc> files(std::size_t(Attachments.size()));
    for (qsizetype i = 0; i < Attachments.size(); ++i) {
        MapiFileDesc &f = files[std::size_t(i)];
        f.nPosition = 0xFFFFFFFFu;
        f.lpszPathName = copies.text(Attachments[i]);
        // Display names pair with attachments by index, and missing ones come from the path; e.g.
        // "/tmp/a.txt" gives "a.txt".
        f.lpszFileName = copies.text(i < AttachmentNames.size() ? AttachmentNames[i] : filename(Attachments[i]));
        if (!f.lpszPathName || !f.lpszFileName) {
            logoff();
            return MAPI_E_ATTACHMENT_NOT_FOUND;
        }
    }
    message.nFileCount = ULONG(files.size());
    // An empty list passes a null pointer with count 0, and the same holds for recipients below.
    message.lpFiles = files.empty() ? nullptr : files.data();

    std::vector<MapiRecipDesc> recips(std::size_t(Recipients.size()));
    for (qsizetype i = 0; i < Recipients.size(); ++i) {
        MapiRecipDesc &r = recips[std::size_t(i)];
        QString line = Recipients[i];
        // The CC:/BCC: prefix is cut before resolving, so only the name reaches MAPI.
        r.ulRecipClass = recipientclass(line);
        if (ResolveNames) {
            ResolveRecipient(line, r, copies);
        } else {
            r.lpszName = copies.text(line);
            r.lpszAddress = copies.text(line);
            // Name and address are copies of the same text, so checking the name covers both.
            if (!r.lpszName) {
                logoff();
                return MAPI_E_INVALID_RECIPS;
            }
        }
    }
    message.nRecipCount = ULONG(recips.size());
    message.lpRecips = recips.empty() ? nullptr : recips.data();

    // The logon UI flag is always set; EditDialog adds the edit dialog.
    FLAGS flags = MAPI_LOGON_UI;
    if (EditDialog)
        flags |= MAPI_DIALOG;
    if (!session)
        flags |= MAPI_LOGON_UI | MAPI_NEW_SESSION;
    // The client logs on by itself for the call; the session of the logon is not handed on.
    const ULONG result = MAPISendMail(0, 0, &message, flags, 0);
    logoff();
    return int(result);
}

QString MapiErrorText(int Code)
{
    static const char *const texts[] = {
        nullptr,
        "User cancelled request",
        "General MAPI failure",
        "Logon failure",
        "Disk full",
        "Insufficient memory",
        "Access denied",
        nullptr,
        "Too many sessions",
        "Too many files open",
        "Too many recipients",
        "Attachment not found",
        "Failed to open attachment",
        "Failed to write attachment",
        "Unknown recipient",
        "Invalid recipient type",
        "No messages",
        "Invalid message",
        "Text too large.",
        "Invalid session",
        "Type not supported",
        "Ambiguous recipient",
        "Message in use",
        "Network failure",
        "Invalid edit fields",
        "Invalid recipients",
        "Not supported",
    };
    // Codes index the table; 0 and 7 are null, so codes up to 0, above 26, or 7 give "Unknown
    // Error Code: n", while 2 gives "General MAPI failure".
    if (Code > 0 && Code < int(std::size(texts)) && texts[Code])
        return QString::fromLatin1(texts[Code]);
    return QStringLiteral("Unknown Error Code: ") + QString::number(Code);
}

QString MapiErrorMessage(int Code)
{
    // E.g. 11 becomes "MAPI Error 11: Attachment not found".
    return QStringLiteral("MAPI Error %1: %2").arg(Code).arg(MapiErrorText(Code));
}
