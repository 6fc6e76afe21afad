// Counts the exceptions a program throws: preloaded (LD_PRELOAD), it stands
// in for the C++ runtime's __cxa_throw, counts each call and hands it on to
// the runtime's own. At exit the count is appended, as "throws N", to the
// file that THROW_COUNT_FILE names, or else written to standard error. With
// THROW_COUNT_TRACE set, each throw's call stack goes to standard error.
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<long> throws{0};

using ThrowFunction = void (*)(void*, void*, void (*)(void*));

struct Teller {
  ~Teller() {
    const char* name = std::getenv("THROW_COUNT_FILE");
    std::FILE* out = name != nullptr ? std::fopen(name, "a") : nullptr;
    std::fprintf(out != nullptr ? out : stderr, "throws %ld\n", throws.load());
    if (out != nullptr) std::fclose(out);
  }
} teller;

}  // namespace

extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destroy)(void*)) {
  static auto real = reinterpret_cast<ThrowFunction>(dlsym(RTLD_NEXT, "__cxa_throw"));
  throws.fetch_add(1);
  if (std::getenv("THROW_COUNT_TRACE") != nullptr) {
    void* frames[16];
    backtrace_symbols_fd(frames, backtrace(frames, 16), STDERR_FILENO);
    if (write(STDERR_FILENO, "--\n", 3) < 0) {
      // Nothing to do: the trace is a help only.
    }
  }
  real(object, type, destroy);
  std::abort();
}
