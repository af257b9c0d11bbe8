// The system's TCP table as the host reads it (GetExtendedTcpTable on Windows), checked
// against a socket this program listens on, so that the Windows build's byte orders are
// tried under wine; and the replacement of an installed copy, over a file that exists. Prints one line per failed check; exits with 0 when every check passes.
#include <utility>

#include <boost/asio.hpp>
#include <cstdio>

#include "platform/platform.h"
#include "startup/install.h"

using namespace qv;

int main() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor listener(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const auto port = listener.local_endpoint().port();
  auto rows = platform::tcpListeners();
  if (!rows) {
    std::printf("ÉCHEC table TCP : %s\n", rows.error().c_str());
    return 1;
  }
  int seen = 0;
  for (const auto& r : rows.value())
    if (r.port == port && r.listening && r.local == std::array<std::uint8_t, 4>{127, 0, 0, 1}) ++seen;
  if (seen != 1) {
    std::printf("ÉCHEC table TCP : le port %u sur 127.0.0.1 vu %d fois\n", unsigned(port), seen);
    return 1;
  }
  const std::string dir = platform::joinPath(platform::tempDir(), "qv-platform-check");
  const std::string copy = platform::joinPath(dir, "Orvane_Nouveau.exe");
  if (!platform::makeDirs(dir) || !platform::writeAtomic(copy, "ancien") ||
      !qv::systemInstallDeps().replaceProgram(copy, "nouveau") || !platform::readFile(copy) ||
      platform::readFile(copy).value() != "nouveau" ||
      platform::fileExists(copy + ".tmp")) {
    std::printf("ÉCHEC remplacement de la copie installée\n");
    return 1;
  }
  (void)platform::removeFile(copy);
  std::printf("plateforme : tout passe\n");
  return 0;
}
