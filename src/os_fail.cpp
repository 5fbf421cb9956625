// The failures the tests ask of the layer (os.h): the steps handed over are
// copied once for each change, and os_fails(), called once a system call,
// reads the copy, never the environment.
#include "os.h"

#include <cstdlib>
#include <cstring>

namespace {

char *failing = nullptr;  // the steps as handed over; nullptr for none

}  // namespace

void os_fail_steps(const char *steps) {
  if (steps && !*steps) steps = nullptr;
  if (!steps || !failing || std::strcmp(steps, failing) != 0) {
    std::free(failing);
    failing = nullptr;
    size_t n = steps ? std::strlen(steps) + 1 : 0;
    // A copy that cannot be made fails nothing.
    if (n && (failing = static_cast<char *>(std::malloc(n)))) std::memcpy(failing, steps, n);
  }
}

bool os_fails(const char *step, size_t k) {
  size_t n = std::strlen(step);
  for (const char *v = failing; v;) {
    if (std::strncmp(v, step, n) == 0) {
      char c = v[n];
      if (c == '\0' || c == ',') return true;
      if (c == ':' && std::strtoull(v + n + 1, nullptr, 10) == k) return true;
    }
    v = std::strchr(v, ',');
    if (v) v++;
  }
  return false;
}
