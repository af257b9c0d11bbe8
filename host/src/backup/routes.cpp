// The backup interface: the page key guard, then one action of the manager per path.
#include "backup/routes.h"

#include "backup/save_request.h"
#include "backup/upload.h"

namespace qv::backup {

using json = nlohmann::json;

namespace {

// Longest bodies read: a "save" carries the whole document, a "config" a few settings; the
// other actions take no body of use (the page posts "{}").
constexpr std::uint64_t kSaveBodyLimit = 536870912;  // 512 MiB
constexpr std::uint64_t kConfigBodyLimit = 65536;
constexpr std::uint64_t kOtherBodyLimit = 4096;

http::Response jerr(int status, const std::string& message) {
  return jsonAnswer(status, {{"error", message}, {"ok", false}});
}

http::Response jok(const json& body) { return jsonAnswer(200, body); }

// An error of the manager with the status it carries; one without is the host's own fault.
template <class T>
http::Response refused(const Result<T>& r) {
  return jerr(r.status() ? r.status() : 500, r.error());
}

std::string saveLabel(std::optional<std::string_view> label) {
  return label == "manuel" || label == "fermeture" ? std::string(*label) : "auto";
}

// Another local program, or another user of this computer, cannot know the key.
bool keyAccepted(const std::function<bool(const std::string&)>& pageKeyValid, const http::Request& request) {
  return pageKeyValid(request.header("X-QV-Key").value_or(""));
}

}  // namespace

std::uint64_t bodyLimit(const std::string& action) {
  if (action == "save") return kSaveBodyLimit;
  if (action == "config") return kConfigBodyLimit;
  return kOtherBodyLimit;
}

http::Admission admitHead(const std::function<bool(const std::string&)>& pageKeyValid, const std::string& action,
                          const http::Request& head) {
  http::Admission verdict;
  verdict.bodyLimit = bodyLimit(action);
  if (!keyAccepted(pageKeyValid, head))
    verdict.refusal = jerr(403, "interdit");
  else if (head.bodyLength.value_or(0) > verdict.bodyLimit)
    verdict.refusal = jerr(400, "requête invalide");
  return verdict;
}

http::Response jsonAnswer(int status, const json& body) {
  std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size() + 16);
  // These three only occur inside strings of the dump, so escaping them keeps the JSON valid.
  for (char c : text) {
    if (c == '<')
      out += "\\u003c";
    else if (c == '>')
      out += "\\u003e";
    else if (c == '&')
      out += "\\u0026";
    else
      out.push_back(c);
  }
  out.push_back('\n');
  http::Response r = http::textResponse(status, "application/json; charset=utf-8", std::move(out));
  if (status == 200) r.set("Cache-Control", "no-store");
  return r;
}

http::Response answer(bkMgr& manager, const std::function<bool(const std::string&)>& pageKeyValid,
                      const std::string& action, http::Request& request) {
  if (!keyAccepted(pageKeyValid, request)) return jerr(403, "interdit");

  const bool post = request.method == "POST";
  if (action == "status") return jok(manager.status());
  if (action == "save") {
    if (!post) return jerr(405, "POST attendu");
    if (request.body.size() > kSaveBodyLimit) return jerr(400, "requête invalide");
    // The text can be hundreds of megabytes: decoded where it lies in the body, not copied.
    auto members = scanSaveMembers(request.body);
    if (!members || !members->data || members->data->empty()) return jerr(400, "requête invalide");
    // The data lies inside the body, which is the request's own: it is sealed there.
    const std::span<char> data(request.body.data() + (members->data->data() - request.body.data()),
                               members->data->size());
    auto name = manager.storeInPlace(saveLabel(members->label), data);
    if (!name) return refused(name);
    return jok({{"ok", true}, {"name", name.value()}});
  }
  if (action == "file") {
    const std::string name = request.query("name");
    auto text = manager.readBackup(name);
    if (!text.ok()) return refused(text);
    return jok({{"ok", true}, {"name", name}, {"text", text.value()}});
  }
  if (action == "config") {
    if (!post) return jerr(405, "POST attendu");
    if (request.body.size() > kConfigBodyLimit) return jerr(400, "requête invalide");
    json body = json::parse(request.body, nullptr, false);
    if (!body.is_object()) return jerr(400, "requête invalide");
    auto done = manager.config(body);
    if (!done.ok()) return refused(done);
    return jok(done.value());
  }
  if (action == "test") {
    auto done = manager.testConnection();
    if (!done.ok()) return refused(done);
    return jok({{"ok", true}});
  }
  if (action == "detect") {
    json folders = json::array();
    for (const auto& f : detectFolders()) folders.push_back(json{{"kind", f.kind}, {"path", f.path}});
    return jok({{"ok", true}, {"folders", folders}});
  }
  if (action == "gdrive/start") {
    if (!post) return jerr(405, "POST attendu");
    auto done = manager.gdStart();
    if (!done.ok()) return refused(done);
    return jok(done.value());
  }
  if (action == "gdrive/poll") return jok(manager.gdPoll());
  if (action == "gdrive/disconnect") {
    if (!post) return jerr(405, "POST attendu");
    auto done = manager.gdDisconnect();
    if (!done.ok()) return refused(done);
    return jok({{"ok", true}});
  }
  if (action == "run") return jerr(404, "non disponible");
  return jerr(404, "inconnu");
}

}  // namespace qv::backup
