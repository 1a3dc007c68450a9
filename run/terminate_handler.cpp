// The program's terminate handler, in place of the C++ runtime's verbose one. That one names
// the type of an exception nobody caught and, to do so, brings the runtime's whole name
// demangler into the program: about 37 KiB of code, a tenth of velmo's pages, in memory as
// soon as a neighbouring page is. velmo lets no exception out (running out of memory ends
// the process through the new-handler, with code 8), so std::terminate is only ever reached
// by a fault of the program's own: it aborts, and the crash handler gives the terminal back
// on the way. Linked into the program only, not into the libraries the tests use.
#include <cstdlib>
#include <exception>

namespace {

[[noreturn]] void abortProgram() { std::abort(); }

}  // namespace

// The C++ runtime keeps its handler in this variable and takes its own definition (the
// verbose handler) from its archive only where the program has none; with the runtime
// linked in statically, this one is the program's from the start, before any constructor runs.
namespace __cxxabiv1 {
std::terminate_handler __terminate_handler = abortProgram;
}  // namespace __cxxabiv1
