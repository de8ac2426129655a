/*
 * Turns dlopen and dlsym outcomes into Results carrying the loader's own text. Both methods clear
 * dlerror before their call, so a message left by an earlier failure is not reported for this one.
 */
#include "os/shared_library.h"

#include <dlfcn.h>

namespace orvane::os {

namespace {

// The loader reports its failures as text of its own rather than in errno.
std::string loader_error(const std::string& fallback) {
  const char* text = ::dlerror();
  return text != nullptr ? text : fallback;
}

}  // namespace

Result<SharedLibrary> SharedLibrary::open(const std::string& soname) {
  (void)::dlerror();
  // RTLD_NOW resolves functions up front, so a missing one fails here, not at its first call.
  void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr)
    return failure(Error::from_call("dlopen", loader_error(soname + " could not be loaded"), soname));
  return SharedLibrary(handle, soname);
}

Result<void*> SharedLibrary::symbol(const std::string& name) const {
  (void)::dlerror();
  void* address = ::dlsym(handle_, name.c_str());
  if (address == nullptr) return failure(Error::from_call("dlsym", loader_error(soname_ + " has no " + name), name));
  return address;
}

}  // namespace orvane::os
