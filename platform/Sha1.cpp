// SHA-1 through BCrypt.
#include "platform/Sha1.h"

#include <windows.h>
// after windows.h, which it needs
#include <bcrypt.h>

#include <stdexcept>

namespace platform {

namespace {

struct Provider {
  BCRYPT_ALG_HANDLE handle = nullptr;
  Provider() {
    // A provider that cannot be opened leaves handle null, which Sha1Hex turns into an exception.
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA1_ALGORITHM, nullptr, 0))) handle = nullptr;
  }
  ~Provider() {
    if (handle) ::BCryptCloseAlgorithmProvider(handle, 0);
  }
};

struct Hash {
  BCRYPT_HASH_HANDLE handle = nullptr;
  ~Hash() {
    if (handle) ::BCryptDestroyHash(handle);
  }
};

}  // namespace

std::wstring Sha1Hex(std::string_view bytes) {
  Provider provider;
  Hash hash;
  unsigned char digest[20] = {};
  // A new provider and hash are opened and closed on every call; any failing step throws.
  if (!provider.handle ||
      !BCRYPT_SUCCESS(::BCryptCreateHash(provider.handle, &hash.handle, nullptr, 0, nullptr, 0, 0)) ||
      !BCRYPT_SUCCESS(::BCryptHashData(hash.handle, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                                       static_cast<ULONG>(bytes.size()), 0)) ||
      !BCRYPT_SUCCESS(::BCryptFinishHash(hash.handle, digest, sizeof(digest), 0)))
    throw std::runtime_error("SHA-1 is not available");
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  text.reserve(40);
  // Each byte becomes two lowercase hex digits, high half first, so 0xA7 gives "a7" and the 20
  // bytes give 40 characters.
  for (unsigned char byte : digest) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 15]);
  }
  return text;
}

}  // namespace platform
