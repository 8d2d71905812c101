#pragma once
// Back-off of password guessing at the login endpoint: after freeFailures failed logins in a
// row for one account, or from one client address, further logins for it wait base, then twice
// as long after each further failure (up to maxWait). A login that comes while its account or
// address waits is refused without its password being checked. A successful login clears its
// account and its address.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

struct LoginBackoffSettings {
    int freeFailures = 5;
    std::chrono::milliseconds base{1000};
    std::chrono::milliseconds maxWait{15 * 60 * 1000};
    // The clock; steady_clock::now when empty (the tests drive one of their own).
    std::function<std::chrono::steady_clock::time_point()> clock;
};

class LoginBackoff {
public:
    explicit LoginBackoff(LoginBackoffSettings settings);

    // True while the account or the address has to wait.
    bool Waiting(const std::string& account, const std::string& address);
    void Failed(const std::string& account, const std::string& address);
    void Succeeded(const std::string& account, const std::string& address);

private:
    struct Record {
        int failures = 0;
        std::chrono::steady_clock::time_point until;
        std::chrono::steady_clock::time_point last;
    };
    using Records = std::unordered_map<std::string, Record>;

    std::chrono::steady_clock::time_point Now() const;
    void Fail(Records& records, const std::string& key, std::chrono::steady_clock::time_point now);
    void Forget(Records& records, std::chrono::steady_clock::time_point now);

    LoginBackoffSettings settings_;
    std::mutex lock_;
    Records accounts_;
    Records addresses_;
};
