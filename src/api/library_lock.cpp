#include "api/library_lock.h"

#include <type_traits>

namespace quorvane {

namespace {

// The standard libraries the library is built with (libstdc++ over POSIX
// threads, including mingw-w64's) give the recursive mutex a static
// initialiser and no destructor; the two checks keep it so.
static_assert(std::is_trivially_destructible_v<std::recursive_mutex>,
              "the library lock must not be destroyed at exit or unload");
constinit std::recursive_mutex libraryMutex;

}  // namespace

std::recursive_mutex& LibraryMutex() { return libraryMutex; }

}  // namespace quorvane
