#pragma once
// The sample catalogue that init writes: varied names (Chinese and Latin; video, music and
// other kinds), sizes from a few bytes to gigabytes and valid ed2k hashes. The same count always
// gives the same catalogue.
#include <QString>

#include <cstdint>
#include <string>

struct SampleResource {
    QString name;
    std::int64_t size;
    std::string hashHex;
};

class SampleCatalogue {
public:
    SampleCatalogue();
    SampleResource Next();

private:
    std::uint64_t Random();
    std::uint64_t Below(std::uint64_t n) { return Random() % n; }
    template <typename T, size_t N>
    const T& Pick(const T (&items)[N])
    {
        return items[Below(N)];
    }
    QString VideoName();
    QString MusicName();
    QString OtherName();

    std::uint64_t state_;
    std::uint64_t serial_ = 0;
};
