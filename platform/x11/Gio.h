#pragma once

// GIO, loaded when it is first needed rather than with the program: its
// libraries (GIO, GObject, GModule, libffi, libmount, libblkid, libselinux)
// would add milliseconds to every start for what only a click or a drop
// uses. GLib itself comes with Qt and is linked as usual.
//
// Only the types and the declarations come from GIO's headers: every call
// goes through the table below, which the linker checks is all there is.

// GIO first: its headers use the word Qt defines as a keyword.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace platform::gio {

struct Functions {
#define KV_GIO_FUNCTION(name) decltype(&::name) name = nullptr;
#include "GioFunctions.inc"
#undef KV_GIO_FUNCTION
};

// GIO's functions, or nullptr when the library cannot be loaded; why is in
// Unavailable(). Loaded once, by the first caller, on any thread.
const Functions *Get();
const char *Unavailable();

// An application's view of a desktop entry's object (an interface of it).
inline GAppInfo *AsAppInfo(GDesktopAppInfo *info)
{
    return reinterpret_cast<GAppInfo *>(info);
}

} // namespace platform::gio
