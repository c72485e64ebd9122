#include "Gio.h"

#include <dlfcn.h>

#include <string>

namespace platform::gio {

namespace {

struct Loaded {
    Functions functions;
    bool complete = false;
    std::string why;

    Loaded()
    {
        // Its dependencies (GObject among them) come with it, and a symbol
        // is looked up in them too.
        void *library = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char *error = dlerror();
            why = error ? error : "libgio-2.0.so.0 cannot be loaded";
            return;
        }
        bool all = true;
        auto resolve = [&](auto &pointer, const char *name) {
            pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(dlsym(library, name));
            if (!pointer && all) {
                all = false;
                why = std::string("libgio-2.0.so.0 has no ") + name;
            }
        };
#define KV_GIO_FUNCTION(name) resolve(functions.name, #name);
#include "GioFunctions.inc"
#undef KV_GIO_FUNCTION
        // The library stays for the rest of the run: GIO keeps threads and
        // types of its own once used.
        complete = all;
    }
};

const Loaded &Library()
{
    static const Loaded loaded;
    return loaded;
}

} // namespace

const Functions *Get()
{
    const Loaded &loaded = Library();
    return loaded.complete ? &loaded.functions : nullptr;
}

const char *Unavailable()
{
    const Loaded &loaded = Library();
    return loaded.complete ? "" : loaded.why.c_str();
}

} // namespace platform::gio
