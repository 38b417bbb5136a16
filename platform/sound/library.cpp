// Libraries opened at run time.
#include "platform/sound/library.h"

#include <dlfcn.h>

namespace platform {

void* OpenLibrary(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

void* FindCall(void* lib, const char* name) { return dlsym(lib, name); }

}  // namespace platform
