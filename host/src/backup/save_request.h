// The body of a "save" request, read without building a JSON document: it can be hundreds
// of megabytes, and only two string members of its top-level object are used.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace qv::backup {

struct SaveMembers {
  // The last "data" and "label" members when they are strings, decoded in place inside the
  // body (a decoded JSON string is never longer than its text); nullopt when a member is
  // absent or not a string.
  std::optional<std::string_view> data;
  std::optional<std::string_view> label;
};

// Reads BODY as one JSON text whose top level is an object, taking and refusing exactly the
// texts nlohmann::json::parse does (a leading byte order mark included); nullopt when it is
// refused or not an object. BODY is overwritten: the members point into it.
std::optional<SaveMembers> scanSaveMembers(std::string& body);

}  // namespace qv::backup
