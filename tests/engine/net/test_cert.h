#pragma once
// A self-signed certificate for "localhost", made at run time so that no key is committed.
#include <string>

namespace net_test {

struct TestCert {
  std::string cert_pem;
  std::string key_pem;
};

// The certificate names only the DNS name given (no IP address).
TestCert make_self_signed_cert(const std::string& dns_name = "localhost");

}  // namespace net_test
