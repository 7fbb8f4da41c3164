// SHA-1 digests through the system's cryptography provider, for names derived from texts.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// The 40 lower-case hexadecimal digits of the SHA-1 digest of the bytes; raises std::runtime_error when the
// system's provider cannot compute it.
std::wstring Sha1Hex(std::string_view bytes);

}  // namespace platform
