// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/O_mqtt.h"
#include "gui/GuiTestSupport.h"
#include "publish/Publisher.h"
#include "support/FileText.h"
#include "support/MosquittoBroker.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <arpa/inet.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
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

// A command from the broker is written as the operator's own would be, and shown, answered and logged;
// a refused one writes nothing.
TEST(PublishingDialog, TakesCommandsFromTheBrokerWhenAskedTo) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.ok());
    ProgramOnFakeBus program;
    program.ListZones();
    std::ofstream(program.folder() / kPublishingFileName)
        << "Enabled=1\nBroker=mqtt://127.0.0.1:" << broker.port() << "\nSystem=hala\nCommands=1\n";
    TOmain& main = program.Start();
    // Ticks in real time, so that the publisher's thread keeps up, until `done` or 10 s have passed.
    const auto tickUntil = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            program.Ticks(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done();
    };
    ASSERT_NE(main.publisher(), nullptr);
    const TRegulator& zone = main.state().devices.front()->record;
    // Temperatures are taken once a poll told the zone's unit.
    ASSERT_TRUE(tickUntil([&] {
        return main.publisher()->status().state == publish::BrokerState::Connected && zone.commError == 0;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the subscription follows the connection

    struct Case {
        const char* payload;
        const char* shown;
        std::uint16_t setpoint;                             // register 4000 afterwards
        std::optional<std::uint8_t> refusal = std::nullopt; // the controller's exception to writes
    };
    for (const Case& c :
         {Case{"180", "MQTT: strefa 1, SP = 180 °C — zapisano", 180},
          Case{"600", "MQTT: strefa 1, SP = 600 °C — poza zakresem 0..537", 180},
          Case{"190", "MQTT: strefa 1, SP = 190 °C — wyjątek Modbus 3 (illegal data value)", 180, 3}}) {
        SCOPED_TRACE(c.payload);
        program.bus.slaves[1].writeException = c.refusal;
        ASSERT_TRUE(broker.Run({"mosquitto_pub", "-p", std::to_string(broker.port()), "-h", "127.0.0.1", "-q",
                                "1", "-t", "hz70/hala/zone/1/set/SP", "-m", c.payload}));
        EXPECT_TRUE(tickUntil([&] {
            return main.statusBar()->currentMessage() == QString::fromUtf8(c.shown);
        })) << main.statusBar()->currentMessage().toStdString();
        EXPECT_EQ(program.bus.slaves[1].registers[4000], c.setpoint);
    }
    EXPECT_EQ(zone.settings[0].raw, 180);
    const std::string audit = FileBytes(program.folder() / kCommandAuditFileName);
    EXPECT_NE(audit.find("hz70/hala/zone/1/set/SP"), std::string::npos) << audit;
}

} // namespace
} // namespace hz70::test
