// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish/BrokerSettings.h"

#include <gtest/gtest.h>
#include <string>
#include <variant>

namespace hz70::publish {
namespace {

// A URL, and either the URL as the program writes it back (user, host, port, scheme) or words the
// refusal must contain.
struct UrlCase {
    const char* url;
    const char* written;
    const char* refusal;
};

TEST(BrokerUrl, ParsesWhatItMayAndSaysWhatIsWrongWithTheRest) {
    const UrlCase cases[] = {
        {"mqtt://broker", "mqtt://broker:1883", nullptr},
        {"mqtts://broker.plant.example", "mqtts://broker.plant.example:8883", nullptr},
        {"mqtt://press3@10.0.0.5:1884/", "mqtt://press3@10.0.0.5:1884", nullptr},
        {"mqtts://ops@[fd00::5]:8884", "mqtts://ops@[fd00::5]:8884", nullptr},
        {"mqtt://[::1]", "mqtt://[::1]:1883", nullptr},
        {"mqtt://user:secret@broker", nullptr, "password"},
        {"mqtt://broker:0", nullptr, "\"0\""},
        {"mqtt://broker:65536", nullptr, "1 to 65535"},
        {"mqtt://broker:18x3", nullptr, "\"18x3\""},
        {"mqtt://broker:", nullptr, "port"},
        {"mqtt://", nullptr, "no host"},
        {"mqtt://user@:1883", nullptr, "no host"},
        {"mqtt://@broker", nullptr, "user name"},
        {"http://broker", nullptr, "mqtt://"},
        {"broker:1883", nullptr, "mqtt://"},
        {"mqtt://broker/hz70", nullptr, "path"},
        {"mqtt://fd00::5", nullptr, "brackets"},
        {"mqtt://[fd00::5", nullptr, "']'"},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.url);
        const auto parsed = ParseBrokerUrl(c.url);
        if (c.written == nullptr) {
            ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
            EXPECT_NE(std::get<std::string>(parsed).find(c.refusal), std::string::npos)
                << std::get<std::string>(parsed);
            EXPECT_EQ(std::get<std::string>(parsed).find("secret"), std::string::npos);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<BrokerUrl>(parsed)) << std::get<std::string>(parsed);
        const BrokerUrl& url = std::get<BrokerUrl>(parsed);
        BrokerSettings settings;
        settings.host = url.host;
        settings.port = url.port;
        settings.tls = url.tls;
        settings.user = url.user;
        settings.password = "secret";
        EXPECT_EQ(BrokerUrlText(settings), c.written);
    }
}

TEST(BrokerUrl, SystemNamesMakeTopicsOneMayPublishTo) {
    BrokerSettings settings;
    settings.system = "hall 2/press#3+";
    EXPECT_EQ(TopicPrefix(settings), "hz70/hall 2/press-3-");
    EXPECT_EQ(DefaultSystemName("press3", "COM1"), "press3-COM1");
    EXPECT_EQ(DefaultSystemName("press3", "/dev/ttyUSB0"), "press3-ttyUSB0");
    EXPECT_EQ(DefaultSystemName("hall a", "tcp:10.0.0.7:4001#+"), "hall-a-tcp:10.0.0.7:4001--");
}

} // namespace
} // namespace hz70::publish
