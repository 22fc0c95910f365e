#include "mapi.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstring>
#include <new>
#include <set>

namespace jy {

namespace {

QString mailprogram()
{
    const QString program = MapiBackend().program;
    if (program.isEmpty())
        return {};
    return QStandardPaths::findExecutable(program);
}

bool mailavailable() { return !mailprogram().isEmpty(); }

std::set<LHANDLE> &sessions()
{
    static std::set<LHANDLE> s;
    return s;
}

std::set<void *> &buffers()
{
    static std::set<void *> b;
    return b;
}

QString text(const char *s) { return s ? QString::fromUtf8(s) : QString(); }

QString &sendfailure()
{
    static QString why;
    return why;
}

} // namespace

TMapiHooks &MapiHooks()
{
    static TMapiHooks hooks;
    return hooks;
}

TMapiBackend &MapiBackend()
{
    static TMapiBackend backend;
    return backend;
}

ULONG xdgemailarguments(const MapiMessage &message, QStringList &arguments)
{
    arguments = {QStringLiteral("--utf8")};
    for (ULONG i = 0; i < message.nRecipCount && message.lpRecips; ++i) {
        const MapiRecipDesc &r = message.lpRecips[i];
        QString address = text(r.lpszAddress);
        if (address.isEmpty())
            address = text(r.lpszName);
        const char *option = nullptr;
        switch (r.ulRecipClass) {
        case MAPI_TO: option = "--to"; break;
        case MAPI_CC: option = "--cc"; break;
        case MAPI_BCC: option = "--bcc"; break;
        default: return MAPI_E_BAD_RECIPTYPE;
        }
        // xdg-email refuses an empty value; an unresolved recipient has nothing to give.
        if (address.isEmpty())
            continue;
        arguments << QLatin1String(option) << address;
    }
    const QString subject = text(message.lpszSubject);
    if (!subject.isEmpty())
        arguments << QStringLiteral("--subject") << subject;
    // xdg-email ends every line with CR LF itself; a CR of ours would be doubled.
    QString body = text(message.lpszNoteText);
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (!body.isEmpty())
        arguments << QStringLiteral("--body") << body;
    for (ULONG i = 0; i < message.nFileCount && message.lpFiles; ++i) {
        const QString path = text(message.lpFiles[i].lpszPathName);
        if (path.isEmpty())
            return MAPI_E_ATTACHMENT_NOT_FOUND;
        // Absolute, so that no path can read as an option of the tools xdg-email runs.
        arguments << QStringLiteral("--attach") << QFileInfo(path).absoluteFilePath();
    }
    return SUCCESS_SUCCESS;
}

ULONG xdgemailresult(int exitcode)
{
    switch (exitcode) {
    case 0: return SUCCESS_SUCCESS;
    case 2: return MAPI_E_ATTACHMENT_NOT_FOUND;   // a file does not exist
    case 3: return MAPI_USER_ABORT;               // no mail client to hand it to
    case 5: return MAPI_E_ATTACHMENT_OPEN_FAILURE; // a file may not be read
    default: return MAPI_E_FAILURE;               // syntax, the client failed, or a crash
    }
}

QString xdgemailfailure(int exitcode)
{
    switch (exitcode) {
    case 0: return {};
    case 1: return QStringLiteral("it did not accept the message");
    case 2: return QStringLiteral("a file to attach does not exist");
    case 3: return QStringLiteral("no mail program was found");
    case 5: return QStringLiteral("a file to attach may not be read");
    default: return QStringLiteral("the mail program failed");
    }
}

QString MapiSendFailure() { return sendfailure(); }

ULONG MAPILogon(ULONG_PTR ulUIParam, const char *lpszProfileName, const char *lpszPassword, FLAGS flFlags,
                ULONG ulReserved, LHANDLE *lplhSession)
{
    if (MapiHooks().logon)
        return MapiHooks().logon(ulUIParam, lpszProfileName, lpszPassword, flFlags, ulReserved, lplhSession);
    if (!mailavailable())
        return MAPI_USER_ABORT;
    if (!lplhSession)
        return MAPI_E_FAILURE;
    // The mail client keeps its own accounts: a session is only a handle to give back.
    static LHANDLE next = 0;
    *lplhSession = ++next;
    sessions().insert(*lplhSession);
    return SUCCESS_SUCCESS;
}

ULONG MAPIResolveName(LHANDLE lhSession, ULONG_PTR ulUIParam, const char *lpszName, FLAGS flFlags,
                      ULONG ulReserved, MapiRecipDesc **lppRecip)
{
    if (MapiHooks().resolveName)
        return MapiHooks().resolveName(lhSession, ulUIParam, lpszName, flFlags, ulReserved, lppRecip);
    if (!mailavailable())
        return MAPI_USER_ABORT;
    if (!lppRecip)
        return MAPI_E_FAILURE;
    // No address book to ask: a name is taken as its own address.
    if (!lpszName || !*lpszName)
        return MAPI_E_UNKNOWN_RECIPIENT;
    const std::size_t len = std::strlen(lpszName) + 1;
    void *block = ::operator new(sizeof(MapiRecipDesc) + 2 * len, std::nothrow);
    if (!block)
        return MAPI_E_INSUFFICIENT_MEMORY;
    char *name = static_cast<char *>(block) + sizeof(MapiRecipDesc);
    char *address = name + len;
    std::memcpy(name, lpszName, len);
    std::memcpy(address, lpszName, len);
    auto *desc = new (block) MapiRecipDesc;
    desc->ulRecipClass = MAPI_TO;
    desc->lpszName = name;
    desc->lpszAddress = address;
    buffers().insert(block);
    *lppRecip = desc;
    return SUCCESS_SUCCESS;
}

ULONG MAPISendMail(LHANDLE lhSession, ULONG_PTR ulUIParam, const MapiMessage *lpMessage, FLAGS flFlags,
                   ULONG ulReserved)
{
    sendfailure().clear();
    if (MapiHooks().sendMail)
        return MapiHooks().sendMail(lhSession, ulUIParam, lpMessage, flFlags, ulReserved);
    const QString program = mailprogram();
    if (program.isEmpty()) {
        sendfailure() = QStringLiteral("%1 is not installed").arg(MapiBackend().program);
        return MAPI_USER_ABORT;
    }
    if (!lpMessage)
        return MAPI_E_INVALID_MESSAGE;
    // xdg-email always opens the client's compose window, with or without MAPI_DIALOG:
    // the user sends the message from there, nothing leaves unseen.
    QStringList arguments;
    if (const ULONG refused = xdgemailarguments(*lpMessage, arguments))
        return refused;

    auto *process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(program, arguments);
    if (!process->waitForStarted()) {
        sendfailure() =
            QStringLiteral("%1 could not be started: %2").arg(MapiBackend().program, process->errorString());
        delete process;
        return MAPI_USER_ABORT;
    }
    process->closeWriteChannel();
    if (!process->waitForFinished(MapiBackend().handoverms)) {
        // Still running: the client shows the message in the foreground. Let it be and
        // drop the handle once it ends (at the latest with the application).
        process->setParent(QCoreApplication::instance());
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return SUCCESS_SUCCESS;
    }
    const bool exited = process->exitStatus() == QProcess::NormalExit;
    const ULONG result = exited ? xdgemailresult(process->exitCode()) : MAPI_E_FAILURE;
    if (result != SUCCESS_SUCCESS)
        sendfailure() = exited ? QStringLiteral("%1 ended with exit code %2: %3")
                                     .arg(MapiBackend().program)
                                     .arg(process->exitCode())
                                     .arg(xdgemailfailure(process->exitCode()))
                               : QStringLiteral("%1 ended abnormally").arg(MapiBackend().program);
    delete process;
    return result;
}

ULONG MAPIFreeBuffer(void *pv)
{
    if (MapiHooks().freeBuffer)
        return MapiHooks().freeBuffer(pv);
    // Only buffers of our own calls are released; anything else would corrupt the heap.
    if (pv && buffers().erase(pv)) {
        static_cast<MapiRecipDesc *>(pv)->~MapiRecipDesc();
        ::operator delete(pv);
        return SUCCESS_SUCCESS;
    }
    if (!mailavailable())
        return MAPI_USER_ABORT;
    return pv ? MAPI_E_FAILURE : SUCCESS_SUCCESS;
}

ULONG MAPILogoff(LHANDLE lhSession, ULONG_PTR ulUIParam, FLAGS flFlags, ULONG ulReserved)
{
    if (MapiHooks().logoff)
        return MapiHooks().logoff(lhSession, ulUIParam, flFlags, ulReserved);
    if (!mailavailable())
        return MAPI_USER_ABORT;
    return sessions().erase(lhSession) ? SUCCESS_SUCCESS : MAPI_E_INVALID_SESSION;
}

} // namespace jy
