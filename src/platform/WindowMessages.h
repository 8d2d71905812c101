#pragma once
// Window handles and the synchronous send between threads.
//
// A window registers a handler and gets a handle. SendMessage from another thread blocks until
// the handler has run on the window's thread; from the window's thread it calls the handler
// directly; to a handle whose window is gone it returns 0 at once. A send that is waiting when
// the window goes away returns 0 as well.
#include <QtGlobal>
#include <functional>

class QObject;

using HWND = quint32;
using UINT = quint32;
using WPARAM = quintptr;
using LPARAM = qintptr;
using LRESULT = qintptr;

constexpr UINT WM_USER = 0x0400;

using MessageHandler = std::function<LRESULT(UINT msg, WPARAM wParam, LPARAM lParam)>;

// Registers window (any QObject living on its thread); the handle is released automatically
// when the object is destroyed. Handles are never reused.
HWND RegisterWindowHandle(QObject* window, MessageHandler handler);
// Releases a handle at once (a window calls this first thing in its destructor).
void UnregisterWindowHandle(HWND handle);
bool IsWindowHandle(HWND handle);

LRESULT SendMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam);
