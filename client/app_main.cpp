#include "client/app_main.h"

#include <cstdio>

namespace nadrel {

int client_main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::printf("[boot] nadrel client: no window yet\n");
  return 0;
}

}  // namespace nadrel
