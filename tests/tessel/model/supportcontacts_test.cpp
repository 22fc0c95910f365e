/*
 * Checks how TSupportContacts::from fills the mail recipients and the support phone from an
 * environment. Each value not set in the environment falls back to its built-in value.
 */
#include "supportcontacts.h"

#include <gtest/gtest.h>

namespace {

TEST(SupportContactsTest, BuiltInValuesAndTheirOverrides)
{
    const TSupportContacts builtin = TSupportContacts::builtin();
    ASSERT_EQ(builtin.mailrecipients.size(), 2);
    EXPECT_FALSE(builtin.supportphone.isEmpty());

    struct Case {
        const char *what;
        std::vector<std::pair<QString, QString>> env;
        QStringList recipients;
        QString phone;
    };
    const std::vector<Case> cases = {
        {"nothing set", {}, builtin.mailrecipients, builtin.supportphone},
        {"both set",
         {{"JY_MAIL_RECIPIENTS", " a@x ; b@y;;c@z "}, {"JY_SUPPORT_PHONE", "+1 555 0100"}},
         {"a@x", "b@y", "c@z"},
         "+1 555 0100"},
        {"set empty: nobody and no number", {{"JY_MAIL_RECIPIENTS", ""}, {"JY_SUPPORT_PHONE", ""}}, {}, ""},
        {"one alone", {{"JY_SUPPORT_PHONE", "0800"}}, builtin.mailrecipients, "0800"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A default-constructed QProcessEnvironment is empty, so only the case's variables are
        // seen and the test process's own environment is not.
        QProcessEnvironment env;
        for (const auto &[k, v] : c.env)
            env.insert(k, v);
        const TSupportContacts got = TSupportContacts::from(env);
        EXPECT_EQ(got.mailrecipients, c.recipients);
        EXPECT_EQ(got.supportphone, c.phone);
    }
}

} // namespace
