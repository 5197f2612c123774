// Built only with MinGW. libstdc++'s default terminate handler prints the demangled type of an
// uncaught exception, which links a 45 KB demangler into the static program. The tool throws
// nothing of its own, so a plain abort serves, and the program stays small.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
}  // namespace __gnu_cxx
