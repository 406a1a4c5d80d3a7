#include "common/secret.h"

#include <string.h>
#include <sys/prctl.h>

namespace tarvo::secret {

void keepProcessPrivate() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

void wipe(std::string& text) {
  // explicit_bzero, unlike memset, is not left out as a dead store.
  ::explicit_bzero(text.data(), text.capacity());
  text.clear();
}

}  // namespace tarvo::secret
