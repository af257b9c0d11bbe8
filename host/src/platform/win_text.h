// UTF-8 and UTF-16 conversions shared by the Windows-only sources.
#pragma once
#include <cstddef>
#include <string>

namespace qv::platform {

std::wstring wide(const std::string& s);
std::string narrow(const wchar_t* w, std::size_t len);
std::string narrow(const wchar_t* w);
std::string narrow(const std::wstring& w);

}  // namespace qv::platform
