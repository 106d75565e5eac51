/*
 * Sets one driver variable unless the environment already holds it.
 */
#include "engine/platform/driver_environment.h"

#include <cstdlib>

namespace engine {

void prepare_driver_environment() { ::setenv("LP_PERF", "no_rast_linear", 0); }

}  // namespace engine
