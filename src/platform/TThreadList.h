#pragma once
// A list with its own lock. LockList returns the inner list and holds the lock until UnlockList;
// Add locks around a single insertion.
#include <mutex>
#include <vector>

template <class T>
class TThreadList {
public:
    std::vector<T>& LockList()
    {
        mutex_.lock();
        return items_;
    }
    void UnlockList() { mutex_.unlock(); }
    void Add(const T& item)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(item);
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.size();
    }

    // Holds the lock for a scope.
    class Locked {
    public:
        explicit Locked(TThreadList& list) : list_(list), items_(list.LockList()) { }
        ~Locked() { list_.UnlockList(); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;
        std::vector<T>& operator*() { return items_; }
        std::vector<T>* operator->() { return &items_; }

    private:
        TThreadList& list_;
        std::vector<T>& items_;
    };

private:
    std::mutex mutex_;
    std::vector<T> items_;
};
