#pragma once
// Simple MAPI: the five calls, records, flags and result codes through which the mail
// sender hands a message to the user's mail client. Here they are backed by xdg-email,
// run without a shell and with every recipient, text and file as the value of its own
// option. Without xdg-email every call answers MAPI_USER_ABORT, as when no mail library
// is installed.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace jy {

using ULONG = std::uint32_t;
using FLAGS = std::uint32_t;
using LHANDLE = std::uintptr_t;
using ULONG_PTR = std::uintptr_t;

// Result codes (the texts are the mail sender's MapiErrorText).
enum : ULONG {
    SUCCESS_SUCCESS = 0,
    MAPI_USER_ABORT = 1,
    MAPI_E_FAILURE = 2,
    MAPI_E_LOGON_FAILURE = 3,
    MAPI_E_INSUFFICIENT_MEMORY = 5,
    MAPI_E_ATTACHMENT_NOT_FOUND = 11,
    MAPI_E_ATTACHMENT_OPEN_FAILURE = 12,
    MAPI_E_UNKNOWN_RECIPIENT = 14,
    MAPI_E_BAD_RECIPTYPE = 15,
    MAPI_E_INVALID_MESSAGE = 17,
    MAPI_E_INVALID_SESSION = 19,
    MAPI_E_AMBIGUOUS_RECIPIENT = 21,
    MAPI_E_INVALID_RECIPS = 25,
};

// Recipient classes.
enum : ULONG { MAPI_ORIG = 0, MAPI_TO = 1, MAPI_CC = 2, MAPI_BCC = 3 };

// Call flags, and the message flag of a read receipt.
enum : FLAGS { MAPI_LOGON_UI = 1, MAPI_NEW_SESSION = 2, MAPI_DIALOG = 8 };
enum : FLAGS { MAPI_RECEIPT_REQUESTED = 2 };

// Texts are zero-terminated 8-bit text; the mail sender writes UTF-8.
struct MapiRecipDesc {
    ULONG ulReserved = 0;
    ULONG ulRecipClass = 0;
    const char *lpszName = nullptr;
    const char *lpszAddress = nullptr;
    ULONG ulEIDSize = 0;
    const void *lpEntryID = nullptr;
};

struct MapiFileDesc {
    ULONG ulReserved = 0;
    FLAGS flFlags = 0;
    ULONG nPosition = 0;
    const char *lpszPathName = nullptr;
    const char *lpszFileName = nullptr;
    const void *lpFileType = nullptr;
};

struct MapiMessage {
    ULONG ulReserved = 0;
    const char *lpszSubject = nullptr;
    const char *lpszNoteText = nullptr;
    const char *lpszMessageType = nullptr;
    const char *lpszDateReceived = nullptr;
    const char *lpszConversationID = nullptr;
    FLAGS flFlags = 0;
    const MapiRecipDesc *lpOriginator = nullptr;
    ULONG nRecipCount = 0;
    const MapiRecipDesc *lpRecips = nullptr;
    ULONG nFileCount = 0;
    const MapiFileDesc *lpFiles = nullptr;
};

ULONG MAPILogon(ULONG_PTR ulUIParam, const char *lpszProfileName, const char *lpszPassword, FLAGS flFlags,
                ULONG ulReserved, LHANDLE *lplhSession);
// The descriptor is one buffer of the call's own; give it back with MAPIFreeBuffer.
ULONG MAPIResolveName(LHANDLE lhSession, ULONG_PTR ulUIParam, const char *lpszName, FLAGS flFlags,
                      ULONG ulReserved, MapiRecipDesc **lppRecip);
ULONG MAPISendMail(LHANDLE lhSession, ULONG_PTR ulUIParam, const MapiMessage *lpMessage, FLAGS flFlags,
                   ULONG ulReserved);
ULONG MAPIFreeBuffer(void *pv);
ULONG MAPILogoff(LHANDLE lhSession, ULONG_PTR ulUIParam, FLAGS flFlags, ULONG ulReserved);

// Seams: a member that is set answers in place of the xdg-email call of that name.
struct TMapiHooks {
    std::function<ULONG(ULONG_PTR, const char *, const char *, FLAGS, ULONG, LHANDLE *)> logon;
    std::function<ULONG(LHANDLE, ULONG_PTR, const char *, FLAGS, ULONG, MapiRecipDesc **)> resolveName;
    std::function<ULONG(LHANDLE, ULONG_PTR, const MapiMessage *, FLAGS, ULONG)> sendMail;
    std::function<ULONG(void *)> freeBuffer;
    std::function<ULONG(LHANDLE, ULONG_PTR, FLAGS, ULONG)> logoff;
};
TMapiHooks &MapiHooks();

// How the mail client is reached. The program is looked up on PATH at each call.
// A mail client started in the foreground keeps xdg-email running while its compose
// window is open; after handoverms the message counts as handed over and the call
// returns, so the window that sent it is back at once. The client is left running, also
// when this program ends. A refusal (a missing file, no client) comes well within that time.
struct TMapiBackend {
    QString program = QStringLiteral("xdg-email");
    int handoverms = 900;
};
TMapiBackend &MapiBackend();

// Why the last MAPISendMail handed nothing to the mail program, in words for the user;
// empty when it did, or when it refused the message before trying.
QString MapiSendFailure();

// The argument list that hands a message to xdg-email (no program name), or the
// result code that refuses it. Recipients without a name or an address are left out:
// there is nothing to hand over.
ULONG xdgemailarguments(const MapiMessage &message, QStringList &arguments);
// xdg-email's exit code as a Simple MAPI result, and what it means.
ULONG xdgemailresult(int exitcode);
QString xdgemailfailure(int exitcode);

} // namespace jy
