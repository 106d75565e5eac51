#pragma once
// A WebSocket server on 127.0.0.1 for the peer's tests, on its own thread (Beast stays in
// the .cpp). Per text message it understands a few commands, and echoes anything else with
// the same frame type:
//   "close:CODE:REASON"  closes with that code and reason
//   "big:N"              sends one text message of N bytes
//   "flood:N"            sends N small text messages
//   "pause"              answers "paused" and stops reading (the client's sends then back up)
// With Tls::on it speaks wss with a fresh self-signed certificate for "localhost".
#include "tests/engine/net/test_cert.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace net_test {

class LocalWsServer {
 public:
  enum class Tls { off, on };

  struct Handshake {
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    bool has(const std::string& lower_name) const;
    std::string get(const std::string& lower_name) const;
  };

  explicit LocalWsServer(Tls tls = Tls::off);
  ~LocalWsServer();
  LocalWsServer(const LocalWsServer&) = delete;
  LocalWsServer& operator=(const LocalWsServer&) = delete;

  int port() const;
  std::string url(const std::string& host = "127.0.0.1", const std::string& path = "/") const;
  const TestCert& cert() const;

  std::vector<Handshake> handshakes() const;
  // Close frames received from clients: code and reason, in order of arrival.
  std::vector<std::pair<int, std::string>> closes() const;
  int accepted() const;  // WebSocket handshakes completed
  int ended() const;     // connections that ended, however

  struct Impl;

 private:
  std::unique_ptr<Impl> _impl;
};

}  // namespace net_test
