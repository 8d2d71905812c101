#pragma once
// The program's own window message numbers: the worker threads report to the windows with them.
#include "platform/WindowMessages.h"

constexpr UINT UM_THREADOVER = WM_USER + 1;
constexpr UINT UM_LOGINOVER = WM_USER + 2;
constexpr UINT UM_UPDATEPROCESS = WM_USER + 3;
constexpr UINT UM_GETSINGLEDETAIL = WM_USER + 4;
