/*
 * Opens a library once and keeps dlopen and dlsym failures as state, so a caller can look up all
 * its symbols first and then ask Complete once.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace platform {

DynamicLibrary::DynamicLibrary(const char* name, int flags) : name_(name) {
  handle_ = ::dlopen(name, RTLD_NOW | flags);
  if (handle_ == nullptr) {
    const char* e = ::dlerror();
    // Copied at once, since a later dl call may overwrite dlerror's text.
    error_ = e != nullptr ? e : name_ + " could not be loaded";
  }
}

DynamicLibrary::~DynamicLibrary() {
  // Pointers that Find filled in must not be used after this.
  if (handle_ != nullptr) ::dlclose(handle_);
}

void* DynamicLibrary::Symbol(const char* symbol) {
  void* p = handle_ != nullptr ? ::dlsym(handle_, symbol) : nullptr;
  if (p == nullptr && handle_ != nullptr && missing_.empty()) missing_ = symbol;
  return p;
}

bool DynamicLibrary::Complete(std::string* why) const {
  // On success why is left untouched.
  if (handle_ != nullptr && missing_.empty()) return true;
  if (why != nullptr) *why = handle_ == nullptr ? error_ : name_ + " has no " + missing_;
  return false;
}

}  // namespace platform
