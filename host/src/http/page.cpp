// The embedded page, its version identifier and the heartbeat injection.
#include "http/page.h"

#include "common/encoding.h"
#include "crypto/crypto.h"

// Laid into a section of their own by resources.S.
extern "C" const char qv_page_start[], qv_page_end[], qv_manifest_start[], qv_manifest_end[], qv_icon_start[],
    qv_icon_end[];

namespace qv::http {

// Holds the scripts and embedded files that the front serves, and prepares the page for its
// heartbeat. The embedded files are returned as views into the executable, without a copy.
const std::string_view kHeartbeatScript =
    "setInterval(function(){fetch('/__ping',{cache:'no-store'}).catch(function(){})},8000);"
    "fetch('/__ping',{cache:'no-store'}).catch(function(){});";

const std::string_view kServiceWorkerScript =
    "self.addEventListener('install',function(){self.skipWaiting()});"
    "self.addEventListener('activate',function(e){e.waitUntil(self.clients.claim())});";

std::string_view embeddedPage() { return {qv_page_start, size_t(qv_page_end - qv_page_start)}; }
std::string_view embeddedManifest() { return {qv_manifest_start, size_t(qv_manifest_end - qv_manifest_start)}; }
std::string_view embeddedIcon() { return {qv_icon_start, size_t(qv_icon_end - qv_icon_start)}; }

std::string versionId(std::string_view page) {
  Bytes digest = crypto::sha256(page);
  // Six bytes give twelve hexadecimal digits.
  digest.resize(6);
  return toHex(digest);
}

std::string pageWithHeartbeat(std::string_view page) {
  std::string out(page);
  // The browser hashes the exact text between the script tags, so the same constant must be hashed
  // here and inserted below; one added space would block the script.
  const std::string hash = base64Encode(crypto::sha256(kHeartbeatScript));
  // Only the first match is changed, and a page without the marker is left as it is.
  if (auto at = out.find("script-src "); at != std::string::npos)
    out.replace(at, 11, "script-src 'sha256-" + hash + "' ");
  if (auto at = out.find("</body>"); at != std::string::npos)
    out.replace(at, 7, "<script>" + std::string(kHeartbeatScript) + "</script></body>");
  return out;
}

}  // namespace qv::http
