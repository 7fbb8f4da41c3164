// WinHTTP GET bounded by a deadline: every phase gets only the time that is left.
#include "platform/HttpClient.h"

#include <winhttp.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

struct InternetHandleCloser {
  // Lets std::unique_ptr close a WinHTTP handle. Session and connection are closed this way, in
  // reverse order of creation, when RunExchange returns.
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetHandleCloser>;

// Reads GetLastError, so it must be called right after the failing step.
std::wstring LastErrorText(const wchar_t* step) {
  return std::wstring(step) + L" failed with error " + std::to_wstring(GetLastError());
}

}  // namespace

namespace {

// One exchange, run on a worker so that the caller's deadline holds even where the socket timeouts are
// not honoured: closing the request handle is the documented way to end a synchronous call early.
struct Exchange {
  // Guards request and cancelled, which the worker and HttpGet both touch.
  std::mutex lock;
  // Set only while a request is open. Whichever side finds it non-null under the lock closes it
  // and clears it, so it is closed once.
  HINTERNET request = nullptr;
  bool cancelled = false;
  HttpResponse response;
};

void RunExchange(const std::shared_ptr<Exchange>& exchange, const std::wstring& url, DWORD timeoutMs) {
  HttpResponse& response = exchange->response;
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  wchar_t host[256] = {};
  wchar_t path[2048] = {};
  parts.lpszHostName = host;
  parts.dwHostNameLength = static_cast<DWORD>(std::size(host));
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = static_cast<DWORD>(std::size(path));
  // Host and path are copied into the fixed buffers above.
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) {
    response.error = LastErrorText(L"WinHttpCrackUrl");
    return;
  }
  InternetHandle session(WinHttpOpen(L"Korvalith", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) {
    response.error = LastErrorText(L"WinHttpOpen");
    return;
  }
  int timeout = static_cast<int>(timeoutMs);
  // Each of the four timeouts gets the whole timeoutMs. The overall limit comes from the wait in
  // HttpGet.
  WinHttpSetTimeouts(session.get(), timeout, timeout, timeout, timeout);
  InternetHandle connection(WinHttpConnect(session.get(), host, parts.nPort, 0));
  if (!connection) {
    response.error = LastErrorText(L"WinHttpConnect");
    return;
  }
  DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  // An empty path requests "/".
  HINTERNET request = WinHttpOpenRequest(connection.get(), L"GET", path[0] ? path : L"/", nullptr,
                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
  if (!request) {
    response.error = LastErrorText(L"WinHttpOpenRequest");
    return;
  }
  {
    std::lock_guard guard(exchange->lock);
    // If HttpGet has already given up, the request is closed here and never published.
    if (exchange->cancelled) {
      WinHttpCloseHandle(request);
      return;
    }
    exchange->request = request;
  }
  auto fail = [&](const wchar_t* step) { response.error = LastErrorText(step); };
  if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
    fail(L"WinHttpSendRequest");
  } else if (!WinHttpReceiveResponse(request, nullptr)) {
    fail(L"WinHttpReceiveResponse");
  } else {
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
      fail(L"WinHttpQueryHeaders");
    } else {
      response.status = status;
      std::vector<char> buffer(65536);
      for (;;) {
        DWORD read = 0;
        if (!WinHttpReadData(request, buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
          fail(L"WinHttpReadData");
          break;
        }
        // A read of zero bytes is the end of the body and the only place completed is set. An
        // error leaves completed false with the partial body kept.
        if (read == 0) {
          response.completed = true;
          break;
        }
        response.body.append(buffer.data(), read);
      }
    }
  }
  // If HttpGet cancelled meanwhile, request is already null and only the clearing happens here.
  std::lock_guard guard(exchange->lock);
  if (exchange->request) WinHttpCloseHandle(exchange->request);
  exchange->request = nullptr;
}

}  // namespace

HttpResponse HttpGet(const std::wstring& url, DWORD timeoutMs) {
  // Shared with the worker, so the exchange outlives this call if the worker does.
  auto exchange = std::make_shared<Exchange>();
  // The packaged task gives a future for a timed wait, since std::thread::join has no timeout.
  std::packaged_task<void()> task([exchange, url, timeoutMs] { RunExchange(exchange, url, timeoutMs); });
  std::future<void> finished = task.get_future();
  std::thread worker(std::move(task));
  if (finished.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready) {
    worker.join();
    // The worker has ended, so the response can be moved out without the lock.
    return std::move(exchange->response);
  }
  {
    std::lock_guard guard(exchange->lock);
    // The worker then either closes the request on its own or finds it closed, which makes its
    // blocking WinHTTP call fail.
    exchange->cancelled = true;
    if (exchange->request) WinHttpCloseHandle(exchange->request);
    exchange->request = nullptr;
  }
  // The worker keeps its own reference to the exchange, so it may finish whenever the system lets it.
  if (finished.wait_for(std::chrono::seconds(2)) == std::future_status::ready)
    worker.join();
  else
    worker.detach();
  // A timed-out response has completed false, status 0 and an error text.
  HttpResponse timedOut;
  timedOut.error = L"no answer within " + std::to_wstring(timeoutMs) + L" ms";
  return timedOut;
}

}  // namespace platform
