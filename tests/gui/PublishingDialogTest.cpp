// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/O_mqtt.h"
#include "gui/GuiTestSupport.h"
#include "publish/Publisher.h"
#include "support/FileText.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hz70::test {
namespace {

// A loopback port nothing listens on: taken from the system, then given back.
int ClosedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Opens the dialog from the menu and lets `operate` work it.
void WorkDialog(TOmain& main, std::function<void(TOMqtt&)> operate) {
    WhenDialogOpens<TOMqtt>(std::move(operate));
    main.OpcjePublikacja->trigger();
}

TEST(PublishingDialog, RefusesABadAddressAndStartsPublishingFromAPrivateFile) {
    ProgramOnFakeBus program;
    TOmain& main = program.Start();
    const std::string settingsBefore = FileBytes(program.folder() / "HZ70wiz.INI");
    const std::filesystem::path file = program.folder() / kPublishingFileName;
    const std::string broker = "127.0.0.1:" + std::to_string(ClosedLoopbackPort());

    WorkDialog(main, [](TOMqtt& dialog) {
        EXPECT_FALSE(dialog.CheckBoxPub->isChecked());
        EXPECT_TRUE(dialog.EditSystem->text().endsWith(QStringLiteral("-COM1")));
        EXPECT_EQ(dialog.EditPassword->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(dialog.CheckBoxCommands->isChecked());
        dialog.CheckBoxPub->setChecked(true);
        dialog.Button2->click();
    });
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(main.publisher(), nullptr);
    EXPECT_TRUE(main.PublishingLabel->isHidden());

    MessageBoxAnswerer answerer;
    WorkDialog(main, [&broker](TOMqtt& dialog) {
        dialog.CheckBoxPub->setChecked(true);
        dialog.EditUrl->setText(QStringLiteral("mqtt://tester:sekret@127.0.0.1"));
        dialog.Button1->click();
        EXPECT_TRUE(dialog.isVisible());
        dialog.EditUrl->setText(QString::fromStdString("mqtt://tester@" + broker));
        dialog.EditPassword->setText(QStringLiteral("sekret"));
        dialog.CheckBoxCommands->setChecked(true);
        dialog.Button1->click();
    });
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].title, QStringLiteral("HZ70"));
    EXPECT_TRUE(answerer.seen()[0].text.startsWith(QStringLiteral("Błędny adres brokera MQTT.\n")));
    EXPECT_FALSE(answerer.seen()[0].text.contains(QStringLiteral("sekret")));

    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_NE(FileBytes(file).find("Password=sekret\n"), std::string::npos);
    EXPECT_NE(FileBytes(file).find("Commands=1\n"), std::string::npos);
    EXPECT_EQ(FileBytes(program.folder() / "HZ70wiz.INI"), settingsBefore);
    ASSERT_NE(main.publisher(), nullptr);
    EXPECT_EQ(main.publisher()->status().broker, broker);
    program.Ticks(1);
    EXPECT_FALSE(main.PublishingLabel->isHidden());
    EXPECT_TRUE(main.PublishingLabel->text().startsWith(QStringLiteral("MQTT: ")));

    // The next start publishes by the file.
    program.window.reset();
    TOmain& again = program.Start();
    ASSERT_NE(again.publisher(), nullptr);
    EXPECT_EQ(again.publishing().broker.user, "tester");
}

} // namespace
} // namespace hz70::test
