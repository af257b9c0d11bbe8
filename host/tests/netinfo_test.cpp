#include <gtest/gtest.h>

#include "startup/netinfo.h"

using namespace qv;
using platform::NetInterface;

TEST(Lan, privatePhysicalAddressesIn192_10_OtherOrder) {
  std::vector<NetInterface> itfs = {
      {"Ethernet", true, false, {{10, 0, 0, 5}, {172, 16, 4, 1}, {8, 8, 8, 8}}},
      {"Wi-Fi", true, false, {{192, 168, 1, 20}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 192, 168, 1, 21}}},
      {"vEthernet (WSL)", true, false, {{172, 20, 0, 3}}},
      {"VirtualBox Host-Only", true, false, {{192, 168, 56, 1}}},
      {"eth-down", false, false, {{192, 168, 9, 9}}},
      {"lo", true, true, {{127, 0, 0, 1}}},
      {"Ethernet 2", true, false, {{172, 31, 255, 1}, {172, 32, 0, 1}, {10, 1, 1, 1}}},
      {"v6", true, false, {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}},
  };
  EXPECT_EQ(selectLanIPv4s(itfs), (std::vector<std::string>{"192.168.1.20", "192.168.1.21", "10.0.0.5", "10.1.1.1",
                                                            "172.16.4.1", "172.31.255.1"}));
  EXPECT_TRUE(selectLanIPv4s({}).empty());
}

TEST(PortOwner, netstatListenersOnLoopbackOnly) {
  const std::string out =
      "\r\nConnexions actives\r\n\r\n  Proto  Adresse locale         Adresse distante       État\r\n"
      "  TCP    0.0.0.0:47831          0.0.0.0:0              LISTENING       111\r\n"
      "  TCP    127.0.0.1:47831        0.0.0.0:0              LISTENING       222\r\n"
      "  TCP    127.0.0.1:478310       0.0.0.0:0              LISTENING       333\r\n"
      "  TCP    127.0.0.1:47831        127.0.0.1:50000        ESTABLISHED     444\r\n"
      "  TCP    127.0.0.1:47831        0.0.0.0:0              listening       555\r\n";
  EXPECT_EQ(platform::netstatListeners(out, "47831"), (std::vector<std::string>{"222", "555"}));
}
