#include "main/program.h"

namespace orvane {

int run_program() { return 0; }

}  // namespace orvane
