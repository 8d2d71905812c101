#pragma once
// Tells a service manager (systemd, Type=notify) how the server stands: "READY=1" once it
// listens, "STOPPING=1" when it stops. Does nothing when NOTIFY_SOCKET is not set.
#include <string>

void NotifyServiceManager(const std::string& state);
