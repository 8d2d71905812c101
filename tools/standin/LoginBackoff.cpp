/*
 * Counts failed logins in two maps, by account and by address, and turns each count into a time
 * before which Waiting returns true. Callers ask Waiting first, then report the outcome through
 * Failed or Succeeded. One mutex guards both maps; Fail and Forget take no lock themselves and
 * rely on Failed holding it.
 */
#include "LoginBackoff.h"

#include <algorithm>

namespace {

// Past this many records the ones whose wait has long ended are dropped, so that guesses at
// ever new names do not fill the memory.
constexpr size_t kRecordsKept = 100'000;

} // namespace

LoginBackoff::LoginBackoff(LoginBackoffSettings settings) : settings_(std::move(settings))
{
}

std::chrono::steady_clock::time_point LoginBackoff::Now() const
{
    return settings_.clock ? settings_.clock() : std::chrono::steady_clock::now();
}

bool LoginBackoff::Waiting(const std::string& account, const std::string& address)
{
    const auto now = Now();
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto* records : {&accounts_, &addresses_}) {
        // Looking up with find adds no record for a name that is merely asked about.
        const auto it = records->find(records == &accounts_ ? account : address);
        if (it != records->end() && now < it->second.until)
            return true;
    }
    return false;
}

void LoginBackoff::Fail(Records& records, const std::string& key, std::chrono::steady_clock::time_point now)
{
    if (records.size() >= kRecordsKept)
        Forget(records, now);
    Record& record = records[key];
    ++record.failures;
    record.last = now;
    const int over = record.failures - settings_.freeFailures;
    if (over < 0)
        return;
    // base, 2 base, 4 base, ... up to maxWait.
    auto wait = settings_.base;
    // With the default settings the fifth failure waits 1 s, the sixth 2 s, and the fifteenth 1024
    // s, cut to 900 s. Stopping at maxWait keeps the doubling from overflowing, however high the
    // count.
    for (int i = 0; i < over && wait < settings_.maxWait; ++i)
        wait *= 2;
    record.until = now + std::min(wait, settings_.maxWait);
}

void LoginBackoff::Forget(Records& records, std::chrono::steady_clock::time_point now)
{
    for (auto it = records.begin(); it != records.end();) {
        // A record still within its free failures has the default until, so the age of its last
        // failure decides. Erasing a record also forgets its count.
        if (now >= it->second.until && now - it->second.last > settings_.maxWait)
            it = records.erase(it);
        else
            ++it;
    }
}

void LoginBackoff::Failed(const std::string& account, const std::string& address)
{
    const auto now = Now();
    std::lock_guard<std::mutex> guard(lock_);
    Fail(accounts_, account, now);
    Fail(addresses_, address, now);
}

void LoginBackoff::Succeeded(const std::string& account, const std::string& address)
{
    std::lock_guard<std::mutex> guard(lock_);
    accounts_.erase(account);
    addresses_.erase(address);
}
