#pragma once
// libcurl is not linked into the program: it is loaded by its run-time name when the first HTTP
// client needs it (LazyCurl.cpp defines the libcurl functions the client uses and forwards them).
// With the TLS, Kerberos, LDAP and compression libraries it brings, libcurl is some thirty
// libraries that every start would otherwise load, and each library in the program's global
// scope makes every symbol lookup of the windowing libraries slower.

// Loads and initialises libcurl now, once per process; true when it is usable. A window whose
// user is about to send a request calls this ahead, on a thread of its own. Without the library,
// every HTTP client fails to be created.
bool LoadCurl();
