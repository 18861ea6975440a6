// Connection security and sign-in on the "My Details" page: the security following the port,
// the two settings, the password kept in the credential store and handed to the SMTP client.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/Settings.h"
#include "app/SmtpSignIn.h"
#include "app/props.h"
#include "mail/SmtpClient.h"
#include "platform/headless/HeadlessPlatform.h"
#include "support/AppFixture.h"

namespace tw::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Gives each test its own page. The tests change it mostly through userSetText and userSelect, the
// user's way of editing, because the page reacts to those edits.
class SignInTest : public AppFixture {
protected:
    TfrmProps form;
};

// The text in before sets the security to something other than the expected value. Without it, a
// case expecting kSecurityNone could pass although the page never reacted.
struct PortCase {
    const char* before;  // typed first, for another choice
    const char* server;
    int security;
};

class SecurityFollowsPortTest : public SignInTest,
                                public ::testing::WithParamInterface<PortCase> {};

TEST_P(SecurityFollowsPortTest, TypingTheServerChoosesTheSecurity) {
    form.txtSMTP.userSetText(GetParam().before);
    form.txtSMTP.userSetText(GetParam().server);
    EXPECT_EQ(form.optSecurity.itemIndex(), GetParam().security) << GetParam().server;
}

// Port 587 chooses STARTTLS, 465 chooses TLS, and 25, 2525 or no port choose none. In the first
// row "a:465" sets TLS and the second text must turn it into STARTTLS. Blanks around the name do
// not matter, and in "[::1]:587" only the colon after the bracket introduces the port.
INSTANTIATE_TEST_SUITE_P(
    Ports, SecurityFollowsPortTest,
    ::testing::Values(PortCase{"a:465", "smtp.example.com:587", kSecurityStartTls},
                      PortCase{"a:587", " smtp.example.com:465 ", kSecurityTls},
                      PortCase{"a:465", "smtp.example.com", kSecurityNone},
                      PortCase{"a:587", "smtp.example.com:25", kSecurityNone},
                      PortCase{"a:465", "smtp.example.com:2525", kSecurityNone},
                      PortCase{"a:465", "[::1]:587", kSecurityStartTls}));

// The security is chosen anew when the port changes, not at every edit of the text. The steps
// build on each other, so their order matters.
TEST_F(SignInTest, ChoiceSurvivesNameEditsAndYieldsToANewPort) {
    form.txtSMTP.userSetText("smtp.example.com:587");
    // Port 587 has just chosen STARTTLS; the user overrides that with TLS.
    form.optSecurity.userSelect(kSecurityTls);
    // Correcting the name, and a half-typed port, leave the user's choice alone.
    form.txtSMTP.userSetText("smtp.example.org:587");
    // A colon with nothing after it counts as unfinished, not as a server without a port, which
    // would reset the choice to none.
    form.txtSMTP.userSetText("smtp.example.org:");
    EXPECT_EQ(form.optSecurity.itemIndex(), kSecurityTls);
    form.txtSMTP.userSetText("smtp.example.org:465");
    EXPECT_EQ(form.optSecurity.itemIndex(), kSecurityTls);
    // Port 465 gave the same TLS the user had picked, so only this step shows that a new port
    // replaces the user's choice.
    form.txtSMTP.userSetText("smtp.example.org:25");
    EXPECT_EQ(form.optSecurity.itemIndex(), kSecurityNone);
}

struct LoadCase {
    const char* server;
    const char* stored;  // nullptr: no key
    int security;
};

class LoadSecurityTest : public SignInTest, public ::testing::WithParamInterface<LoadCase> {};

// The key is written only when the case has a value, as a missing key must be told apart from a
// stored 0.
TEST_P(LoadSecurityTest, StoredValueOrThePortsChoice) {
    PutSetting("Servers", "SMTP", GetParam().server);
    if (GetParam().stored) PutSetting("Servers", "SMTPSecurity", GetParam().stored);
    LoadSettings(form);
    EXPECT_EQ(form.optSecurity.itemIndex(), GetParam().security);
}

// A stored value from 0 to 2 wins over the port: "0" with port 587 stays without security, and "2"
// gives TLS without any port. When the key is missing, out of range as "9" and "-1", or no number
// as "abc", the port decides, so 587 with "9" ends at STARTTLS.
INSTANTIATE_TEST_SUITE_P(Keys, LoadSecurityTest,
                         ::testing::Values(LoadCase{"smtp.example.com:587", nullptr,
                                                    kSecurityStartTls},
                                           LoadCase{"smtp.example.com:465", nullptr, kSecurityTls},
                                           LoadCase{"", nullptr, kSecurityNone},
                                           LoadCase{"smtp.example.com:587", "0", kSecurityNone},
                                           LoadCase{"smtp.example.com", "2", kSecurityTls},
                                           LoadCase{"smtp.example.com:587", "9", kSecurityStartTls},
                                           LoadCase{"smtp.example.com:465", "-1", kSecurityTls},
                                           LoadCase{"smtp.example.com:465", "abc", kSecurityTls}));

// Follows a typed password through the save: it must reach the credential store and leave the box,
// and it must appear neither in the settings file nor in the log.
TEST_F(SignInTest, OkStoresATypedPasswordOnlyInTheCredentialStore) {
    LoadSettings(form);
    form.txtSMTP.userSetText("smtp.example.com:587");
    form.txtSMTPUser.userSetText("me@example.com");
    EXPECT_EQ(form.lblPasswordState.text(), "No password is stored");
    form.txtSMTPPassword.userSetText("Sekr3t-Pa55");
    SaveSettings(form);

    // The store is keyed by the host name alone; the port typed with it is left out.
    ASSERT_EQ(plat.smtpPasswords.count("smtp.example.com"), 1u);
    EXPECT_EQ(plat.smtpPasswords["smtp.example.com"].user, "me@example.com");
    EXPECT_EQ(plat.smtpPasswords["smtp.example.com"].password, "Sekr3t-Pa55");
    // This value was never picked by hand: typing port 587 chose it, and the save writes it like a
    // choice of the user.
    EXPECT_EQ(Setting("Servers", "SMTPSecurity"), "1");
    EXPECT_EQ(Setting("Servers", "SMTPUser"), "me@example.com");
    // Emptying the box after storing is what lets the second save below see that nothing new was
    // typed.
    EXPECT_EQ(form.txtSMTPPassword.text(), "");
    EXPECT_EQ(form.lblPasswordState.text(), "A password is stored");
    // Looking for the beginning of the password finds a shortened form of it too.
    EXPECT_THAT(ReadFile(SettingsPath()), Not(HasSubstr("Sekr3t")));
    EXPECT_THAT(LogText(), Not(HasSubstr("Sekr3t")));

    // A second Ok with the box untouched writes nothing to the store.
    SaveSettings(form);
    EXPECT_EQ(plat.smtpPasswordWrites, 1);
}

TEST_F(SignInTest, AfterARestartThePageShowsThePasswordIsStored) {
    PutSetting("Servers", "SMTP", "smtp.example.com:465");
    PutSetting("Servers", "SMTPUser", "Me@Example.com");
    // Placed in the store directly, as an earlier run would have left it. The user differs from
    // the setting in letter case only, and that must still count as the same user.
    plat.smtpPasswords["smtp.example.com"] = {"me@example.com", "stored"};
    LoadSettings(form);
    EXPECT_EQ(form.txtSMTPUser.text(), "Me@Example.com");
    // The page only tells that a password exists; the password itself is not put into the box.
    EXPECT_EQ(form.txtSMTPPassword.text(), "");
    EXPECT_EQ(form.lblPasswordState.text(), "A password is stored");
    // For another user that password is not this one's.
    form.txtSMTPUser.userSetText("other@example.com");
    EXPECT_EQ(form.lblPasswordState.text(), "No password is stored");
}

// Server and user are both present, so nothing but the cancel keeps the later save from storing
// the password.
TEST_F(SignInTest, CancelForgetsATypedPassword) {
    PutSetting("Servers", "SMTP", "smtp.example.com:587");
    PutSetting("Servers", "SMTPUser", "me");
    LoadSettings(form);
    form.txtSMTPPassword.userSetText("typed");
    form.btnCancelClick();
    EXPECT_EQ(form.txtSMTPPassword.text(), "");
    EXPECT_EQ(plat.smtpPasswordWrites, 0);
    SaveSettings(form);
    EXPECT_EQ(plat.smtpPasswordWrites, 0);
}

// Two saves, each lacking one half of what a stored password belongs to: first the user, then the
// server.
TEST_F(SignInTest, NoPasswordIsStoredWithoutAUserOrAServer) {
    LoadSettings(form);
    form.txtSMTP.userSetText("smtp.example.com:587");
    form.txtSMTPPassword.userSetText("lonely");
    SaveSettings(form);
    form.txtSMTP.userSetText("");
    form.txtSMTPUser.userSetText("me");
    // Typed again so that the second save has a password to turn down, whatever the first one did
    // with the box.
    form.txtSMTPPassword.userSetText("lonely");
    SaveSettings(form);
    EXPECT_EQ(plat.smtpPasswordWrites, 0);
}

// One client goes through three setups in a row, so each call must replace what the previous one
// left in it.
TEST_F(SignInTest, ConfigureSecurityHandsThePageToTheClient) {
    PutSetting("Servers", "SMTP", "smtp.example.com:587");
    // The blanks must be gone in client.user; with them the name would not match the stored one.
    PutSetting("Servers", "SMTPUser", " me@example.com ");
    plat.smtpPasswords["smtp.example.com"] = {"me@example.com", "stored"};
    LoadSettings(form);
    SmtpClient client;
    ConfigureSecurity(form, client);
    EXPECT_EQ(client.security, SmtpSecurity::StartTls);
    EXPECT_EQ(client.user, "me@example.com");
    EXPECT_TRUE(client.hasPassword());
    // Nothing was typed on the page, so the password comes from the store.
    EXPECT_EQ(client.readPassword(), "stored");

    // A password typed and not yet saved is the one the page holds now.
    form.txtSMTPPassword.userSetText("typed");
    form.optSecurity.userSelect(kSecurityTls);
    ConfigureSecurity(form, client);
    EXPECT_EQ(client.security, SmtpSecurity::Tls);
    EXPECT_EQ(client.readPassword(), "typed");

    // No user: no sign-in, and no password handed out.
    form.txtSMTPUser.userSetText("");
    form.optSecurity.userSelect(kSecurityNone);
    ConfigureSecurity(form, client);
    EXPECT_EQ(client.security, SmtpSecurity::None);
    EXPECT_EQ(client.user, "");
    // The result is an optional: without a user it holds no value at all, which differs from an
    // empty password.
    EXPECT_FALSE(client.readPassword().has_value());
}

// A sign-in that cannot work has to fail before anything is sent to the server, with a message
// that tells the user where to type the password.
TEST_F(SignInTest, AUserWithoutAStoredPasswordIsRefusedBeforeConnecting) {
    // A stored password that belongs to another user, or an empty one, is none either.
    const struct {
        const char* name;
        std::optional<HeadlessPlatform::StoredPassword> stored;
    } cases[] = {
        {"nothing stored", std::nullopt},
        {"another user's", HeadlessPlatform::StoredPassword{"other@example.com", "theirs"}},
        {"empty", HeadlessPlatform::StoredPassword{"me@example.com", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The store and the page are shared by the rows, so the store is emptied and the page
        // loaded again for each.
        plat.smtpPasswords.clear();
        if (c.stored) plat.smtpPasswords["smtp.example.com"] = *c.stored;
        PutSetting("Servers", "SMTP", "smtp.example.com:587");
        PutSetting("Servers", "SMTPUser", "me@example.com");
        LoadSettings(form);
        SmtpClient client;
        client.host = "smtp.example.com";
        client.port = 587;
        ConfigureSecurity(form, client);
        bool opened = false;
        // Takes the place of the network: it notes that a connection was tried and then throws, so
        // the test needs no server. The refusal has to come earlier, which leaves the flag false.
        plat.connector = [&opened](const std::string&, int, int) -> std::unique_ptr<Connection> {
            opened = true;
            throw NetError("no network here");
        };
        try {
            client.connect();
            // Unlike FAIL this does not leave the function, so the remaining rows still run.
            ADD_FAILURE() << "no error";
        } catch (const SmtpError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "No password is stored for smtp.example.com: type it on My Details");
        }
        EXPECT_FALSE(opened);
        EXPECT_FALSE(client.connected());
    }
}

}  // namespace
}  // namespace tw::test
