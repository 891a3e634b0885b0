#include "update/TlsThreadState.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>

void releaseTlsThreadState()
{
    // libcurl is loaded when the first address is opened, privately
    // (RTLD_LOCAL), so OpenSSL is found by its own name; RTLD_NOLOAD never
    // loads it where it was not loaded already.
    for (const auto* name : { "libcrypto.so.3", "libcrypto.so.1.1" })
    {
        if (auto* library = dlopen (name, RTLD_NOW | RTLD_NOLOAD))
        {
            using ThreadStop = void (*)();

            if (auto stop = reinterpret_cast<ThreadStop> (dlsym (library, "OPENSSL_thread_stop")))
                stop();

            dlclose (library);  // the reference the dlopen above took
            return;
        }
    }
}
#else
void releaseTlsThreadState() {}
#endif
