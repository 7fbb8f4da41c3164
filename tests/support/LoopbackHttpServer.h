// A tiny HTTP/1.0 server on 127.0.0.1 for tests: answers each request from a handler, or never answers.
#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct HttpReply {
  int status = 200;
  std::string body;
  std::string contentType = "application/octet-stream";
  bool hang = false;  // accept the connection and answer nothing until the server stops
};

class LoopbackHttpServer {
 public:
  using Handler = std::function<HttpReply(const std::string& method, const std::string& path)>;

  explicit LoopbackHttpServer(Handler handler);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int Port() const { return port_; }
  std::wstring Url(const std::string& path) const;  // http://127.0.0.1:port + path
  int RequestCount() const { return requests_; }

  // A loopback port on which nothing listens, for refused-connection tests.
  static int UnusedPort();

 private:
  void Serve();

  Handler handler_;
  uintptr_t listener_ = ~uintptr_t(0);
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
  std::vector<uintptr_t> hung_;
};

}  // namespace testsupport
