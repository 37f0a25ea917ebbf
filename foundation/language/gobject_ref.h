// Owning pointer for GObject instances (libgsf handles): one reference, dropped on scope exit.
#pragma once

#include <glib-object.h>

#include <memory>

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};

template <typename T>
using GObjectRef = std::unique_ptr<T, GObjectUnref>;
