/*
 * Produces the support contact values: the built-in defaults, each replaced by its environment
 * variable when that variable is set, then kept once per process.
 */
#include "supportcontacts.h"

TSupportContacts TSupportContacts::builtin()
{
    return {{QStringLiteral("support@example.com"), QStringLiteral("sales@example.net")},
            QStringLiteral("+44 (0)20 7946 0000")};
}

TSupportContacts TSupportContacts::from(const QProcessEnvironment &env)
{
    TSupportContacts c = builtin();
    // Whether the variable is set decides this, not what it contains. A variable set to empty
    // leaves no recipients. The value "a; ;b" gives two recipients, because the blank part trims
    // to empty and is skipped.
    if (env.contains(QStringLiteral("JY_MAIL_RECIPIENTS"))) {
        c.mailrecipients.clear();
        for (const QString &part : env.value(QStringLiteral("JY_MAIL_RECIPIENTS")).split(QLatin1Char(';'))) {
            const QString address = part.trimmed();
            if (!address.isEmpty())
                c.mailrecipients << address;
        }
    }
    if (env.contains(QStringLiteral("JY_SUPPORT_PHONE")))
        c.supportphone = env.value(QStringLiteral("JY_SUPPORT_PHONE"));
    return c;
}

TSupportContacts &supportcontacts()
{
    // Built on the first call only. Callers share the returned reference, so the program's own
    // changes persist for every later caller.
    static TSupportContacts contacts = TSupportContacts::from(QProcessEnvironment::systemEnvironment());
    return contacts;
}
