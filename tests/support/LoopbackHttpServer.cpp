// Loopback HTTP server for tests.
#include "support/LoopbackHttpServer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>

namespace testsupport {
namespace {

struct WinsockStartup {
  WinsockStartup() {
    WSADATA data;
    // The function-local static runs WSAStartup once per process; WSACleanup is never called.
    WSAStartup(MAKEWORD(2, 2), &data);
  }
};

void EnsureWinsock() { static WinsockStartup startup; }

SOCKET BindLoopback(int port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port));
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    closesocket(s);
    throw std::runtime_error("bind failed");
  }
  return s;
}

int LocalPort(SOCKET s) {
  sockaddr_in address{};
  int size = sizeof(address);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  // getsockname gives the port the system actually assigned.
  return ntohs(address.sin_port);
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    // Statuses without a phrase here go out with "Status".
    default: return "Status";
  }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
  EnsureWinsock();
  SOCKET s = BindLoopback(0);
  // The socket listens before the thread starts, so Url() works at once and early connections wait
  // in the backlog of 16.
  listen(s, 16);
  listener_ = s;
  port_ = LocalPort(s);
  thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  stopping_ = true;
  // Closing the listener makes the blocked accept fail, so Serve returns and the join can finish.
  closesocket(static_cast<SOCKET>(listener_));
  thread_.join();
  // Held connections are closed only now, so their clients stay waiting until the server is
  // destroyed.
  for (uintptr_t s : hung_) closesocket(static_cast<SOCKET>(s));
}

std::wstring LoopbackHttpServer::Url(const std::string& path) const {
  return L"http://127.0.0.1:" + std::to_wstring(port_) + std::wstring(path.begin(), path.end());
}

int LoopbackHttpServer::UnusedPort() {
  EnsureWinsock();
  SOCKET s = BindLoopback(0);
  int port = LocalPort(s);
  // The port is released right away, so it was free only at that moment.
  closesocket(s);
  return port;
}

void LoopbackHttpServer::Serve() {
  while (!stopping_) {
    // Clients are served one at a time, in the order they connect.
    SOCKET client = accept(static_cast<SOCKET>(listener_), nullptr, nullptr);
    if (client == INVALID_SOCKET) return;
    std::string request;
    char buffer[4096];
    // Reading stops at the blank line after the headers; a request body is never read.
    while (request.find("\r\n\r\n") == std::string::npos) {
      int got = recv(client, buffer, sizeof(buffer), 0);
      if (got <= 0) break;
      request.append(buffer, got);
    }
    ++requests_;
    std::string method = request.substr(0, request.find(' '));
    size_t pathStart = request.find(' ') + 1;
    // For "GET /a HTTP/1.1" the method is "GET" and the path "/a", the text between the first two
    // spaces.
    std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
    HttpReply reply = handler_(method, path);
    if (reply.hang) {
      // A hung request gets no reply; its socket stays open until the destructor closes it.
      hung_.push_back(client);
      continue;
    }
    std::string response = "HTTP/1.0 " + std::to_string(reply.status) + " " + Reason(reply.status) +
                           "\r\nContent-Type: " + reply.contentType +
                           "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                           "\r\nConnection: close\r\n\r\n" + reply.body;
    size_t sent = 0;
    // send may accept only part of the buffer, so it is repeated until all is sent or it fails.
    while (sent < response.size()) {
      int n = send(client, response.data() + sent, static_cast<int>(response.size() - sent), 0);
      if (n <= 0) break;
      sent += n;
    }
    // Shutting down the sending side before closing lets the client see the end of the stream
    // after the body.
    shutdown(client, SD_SEND);
    closesocket(client);
  }
}

}  // namespace testsupport
