#pragma once

// Owning holders for GLib objects and strings, so logic code never calls
// g_free or g_object_unref by hand.

#include <glib-object.h>

#include <memory>
#include <string>

namespace vantreo {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a "transfer full" return).
template <typename T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

// Adds a reference of our own to an object we were only lent.
template <typename T>
GObjectPtr<T> retain(T* object) {
  return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

// Boxed types with an unref function of their own (WebKitUserScript, WebKitApplicationInfo...).
template <typename T, void (*Unref)(T*)>
struct UnrefWith {
  void operator()(T* value) const {
    if (value) Unref(value);
  }
};
template <typename T, void (*Unref)(T*)>
using BoxedPtr = std::unique_ptr<T, UnrefWith<T, Unref>>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GErrorFree {
  void operator()(GError* error) const {
    if (error) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// For functions that report failure through a GError** out parameter.
class GErrorOut {
 public:
  ~GErrorOut() {
    if (error) g_error_free(error);
  }
  GError** operator&() { return &error; }
  explicit operator bool() const { return error != nullptr; }
  std::string message() const { return error ? error->message : std::string(); }

 private:
  GError* error = nullptr;
};

inline std::string takeString(gchar* text) {
  GCharPtr held(text);
  return held ? std::string(held.get()) : std::string();
}

}  // namespace vantreo
