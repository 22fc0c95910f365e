#pragma once
// Where the layout picture is mailed and the number shown before online support.
// Built in, each overridden by the environment: JY_MAIL_RECIPIENTS (addresses
// separated by ";", in order) and JY_SUPPORT_PHONE; the program may also write them.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct TSupportContacts {
    QStringList mailrecipients; // the maker's support address, then the distributor's
    QString supportphone;

    static TSupportContacts builtin();
    // The built-in values with what the environment sets in their place.
    static TSupportContacts from(const QProcessEnvironment &env);
};

// The program's values, read from its environment on first use.
TSupportContacts &supportcontacts();
