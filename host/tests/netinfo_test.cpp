/*
 * Checks how local network addresses are chosen and ordered, and how the processes listening on a
 * loopback port are picked out. Both work on tables written by hand, so the results do not depend
 * on the machine's interfaces or sockets.
 */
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

TEST(PortOwner, listenersOnLoopbackOnlyFromTheTcpTable) {
  using platform::TcpRow;
  const std::vector<TcpRow> rows = {
      {{0, 0, 0, 0}, 47831, true, 111},     // every address: another program's, left alone
      {{127, 0, 0, 1}, 47831, true, 222},
      {{127, 0, 0, 1}, 47832, true, 333},   // another port
      {{127, 0, 0, 1}, 47831, false, 444},  // a connection, not a listener
      {{127, 0, 0, 1}, 47831, true, 555},
      {{127, 0, 0, 1}, 47831, true, 222},   // the same process twice
      {{127, 0, 0, 2}, 47831, true, 666},
      {{127, 0, 0, 1}, 47831, true, 4},     // the system's
      {{127, 0, 0, 1}, 47831, true, 0},
      {{127, 0, 0, 1}, 47831, true, 777},   // this process
  };
  EXPECT_EQ(platform::loopbackListeners(rows, 47831, 777), (std::vector<std::uint32_t>{222, 555}));
  EXPECT_TRUE(platform::loopbackListeners({}, 47831, 1).empty());
}
