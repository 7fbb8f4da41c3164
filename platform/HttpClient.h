// A plain HTTP GET with an overall time limit (WinHTTP).
#pragma once
#include <windows.h>

#include <string>

namespace platform {

struct HttpResponse {
  bool completed = false;  // an HTTP exchange took place and the whole body was read
  DWORD status = 0;
  std::string body;
  std::wstring error;  // why the exchange did not complete
};

// Never takes much longer than timeoutMs, whatever the server does.
HttpResponse HttpGet(const std::wstring& url, DWORD timeoutMs);

}  // namespace platform
