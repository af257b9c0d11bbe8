// The embedded page, its version identifier and the heartbeat injection.
#pragma once
#include <string>
#include <string_view>

namespace qv::http {

// The exact heartbeat script injected into the page.
extern const std::string_view kHeartbeatScript;
// The exact service-worker script served at "/sw.js".
extern const std::string_view kServiceWorkerScript;

// The loader, the manifest and the icon as stored in the executable.
std::string_view embeddedPage();
std::string_view embeddedManifest();
std::string_view embeddedIcon();

// First 6 bytes of the SHA-256 of the stored page, in lower-case hexadecimal.
std::string versionId(std::string_view page);
// The page with the heartbeat script admitted by its policy and inserted before "</body>".
std::string pageWithHeartbeat(std::string_view page);

}  // namespace qv::http
