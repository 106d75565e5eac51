#pragma once
// Browser is the one way the client opens an address in the system browser (the login screen's
// register and password pages, the chat dock's community link, the payment provider's approval
// page). Callers check the address before; tests set an opener that records instead.
//
// Static members; main thread only.
#include <functional>
#include <string>

namespace nadrel {

class Browser {
 public:
  Browser() = delete;
  static void open(const std::string& url);
  // Replaces the system browser (an empty function puts it back).
  static void set_opener(std::function<void(const std::string&)> open);
};

}  // namespace nadrel
