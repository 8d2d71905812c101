/*
 * Defines the libcurl functions the HTTP client uses and forwards them to a library opened at run
 * time. The first call that needs it makes Curl() load the library, look up every function and
 * initialise it; the outcome is kept for the life of the process. If any step fails, the functions
 * that create handles return null and the client reports an error, so the program can run without
 * libcurl until it makes a request.
 */
#include "net/LazyCurl.h"

// The functions below are defined with libcurl's own names, so the header must declare them as
// plain functions, without its type-checking macros.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <type_traits>

namespace {

// The pointer types are taken from the header's declarations, so a forwarding call is checked
// against the real signature. The pointers may be used only when loaded is true.
struct CurlLibrary {
    bool loaded = false;
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_reset) easy_reset = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// Loaded and initialised on first use, never unloaded. RTLD_LOCAL keeps libcurl and its
// dependencies out of the global symbol scope.
const CurlLibrary& Curl()
{
    // Threads that arrive during the first call wait until loading is done. A failure is kept too:
    // there is no second attempt in the same run.
    static const CurlLibrary library = [] {
        CurlLibrary c;
        // RTLD_NOW resolves the library's undefined functions here, so a missing dependency shows
        // up as a null handle instead of ending the program at some later call.
        void* handle = dlopen(QF_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return c;
        auto find = [handle](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
            return function != nullptr;
        };
        // The chain stops at the first name that is not found, leaving the later pointers null. A
        // library too old to have curl_multi_poll, for example, therefore counts as not loaded at
        // all.
        c.loaded = find(c.global_init, "curl_global_init") && find(c.easy_init, "curl_easy_init")
                   && find(c.easy_cleanup, "curl_easy_cleanup") && find(c.easy_reset, "curl_easy_reset")
                   && find(c.easy_setopt, "curl_easy_setopt") && find(c.easy_getinfo, "curl_easy_getinfo")
                   && find(c.easy_strerror, "curl_easy_strerror") && find(c.multi_init, "curl_multi_init")
                   && find(c.multi_cleanup, "curl_multi_cleanup") && find(c.multi_add_handle, "curl_multi_add_handle")
                   && find(c.multi_remove_handle, "curl_multi_remove_handle")
                   && find(c.multi_perform, "curl_multi_perform") && find(c.multi_poll, "curl_multi_poll")
                   && find(c.multi_wakeup, "curl_multi_wakeup") && find(c.multi_info_read, "curl_multi_info_read")
                   && find(c.slist_append, "curl_slist_append") && find(c.slist_free_all, "curl_slist_free_all");
        // curl_global_init is not thread-safe; this runs once, under the static's guard.
        if (c.loaded)
            c.loaded = c.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        return c;
    }();
    return library;
}

} // namespace

bool LoadCurl()
{
    return Curl().loaded;
}

// The libcurl functions the HTTP client calls, forwarded to the loaded library. Handles only
// exist when it was loaded, so only the functions that make them check for it.
extern "C" {

// The flags are ignored, since Curl() has already initialised the library with its own. Calling
// this again does no further initialisation.
CURLcode curl_global_init(long)
{
    return LoadCurl() ? CURLE_OK : CURLE_FAILED_INIT;
}

// Null also stands for a library that could not be loaded; THttpCli::Perform turns it into an
// EHttpError.
CURL* curl_easy_init()
{
    return LoadCurl() ? Curl().easy_init() : nullptr;
}

// Must not be called with null when the library is missing, as the pointer behind it is null then.
// THttpCli's destructor tests its handle first.
void curl_easy_cleanup(CURL* curl)
{
    Curl().easy_cleanup(curl);
}

void curl_easy_reset(CURL* curl)
{
    Curl().easy_reset(curl);
}

// The option's number says the type of its one argument.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...)
{
    va_list args;
    va_start(args, option);
    CURLcode result;
    // libcurl numbers its options in blocks of 10000 by argument type, so the tests must run in
    // ascending order. CURLOPT_URL is 10002 and is read as a pointer; CURLOPT_POSTFIELDSIZE_LARGE
    // is 30120 and is read as curl_off_t. The caller must pass exactly that type, such as 0L and
    // not 0 for a long.
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = Curl().easy_setopt(curl, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = Curl().easy_setopt(curl, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = Curl().easy_setopt(curl, option, va_arg(args, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = Curl().easy_setopt(curl, option, va_arg(args, curl_off_t));
    else
        result = Curl().easy_setopt(curl, option, va_arg(args, void*));
    va_end(args);
    return result;
}

// Every piece of information is written through a pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...)
{
    va_list args;
    va_start(args, info);
    // The library casts the pointer back according to info, so the caller's variable must have the
    // matching type: a long for CURLINFO_RESPONSE_CODE.
    void* target = va_arg(args, void*);
    va_end(args);
    return Curl().easy_getinfo(curl, info, target);
}

// Needs its own check because an error code can be turned into text without any handle existing.
const char* curl_easy_strerror(CURLcode code)
{
    return LoadCurl() ? Curl().easy_strerror(code) : "libcurl could not be loaded";
}

CURLM* curl_multi_init()
{
    return LoadCurl() ? Curl().multi_init() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
    return Curl().multi_cleanup(multi);
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl)
{
    return Curl().multi_add_handle(multi, curl);
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl)
{
    return Curl().multi_remove_handle(multi, curl);
}

CURLMcode curl_multi_perform(CURLM* multi, int* running)
{
    return Curl().multi_perform(multi, running);
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int count, int timeoutMs, int* ready)
{
    return Curl().multi_poll(multi, extra, count, timeoutMs, ready);
}

// Called by AbortAll from a thread other than the one in curl_multi_poll; libcurl allows this for
// the wake-up function.
CURLMcode curl_multi_wakeup(CURLM* multi)
{
    return Curl().multi_wakeup(multi);
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left)
{
    return Curl().multi_info_read(multi, left);
}

// A null list starts a new one. The result replaces the caller's list pointer, as the first call
// creates the head.
curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    return LoadCurl() ? Curl().slist_append(list, text) : nullptr;
}

// The test keeps the null list that curl_slist_append returns without a library from reaching a
// null function pointer.
void curl_slist_free_all(curl_slist* list)
{
    if (list)
        Curl().slist_free_all(list);
}

} // extern "C"
