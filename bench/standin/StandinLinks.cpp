// standin_links: writes N ed2k links of sample resources to standard output, one per line, as a
// link list holds them (every third name percent-encoded), for measuring quillfen-standin
// import. --bad-every K makes every K-th line a bad one. The links differ from those of init's
// sample catalogue (their hashes are changed), so that importing them into it adds them all.
#include "Catalogue.h"
#include "SampleCatalogue.h"

#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    long count = argc > 1 ? std::atol(argv[1]) : 0;
    long badEvery = 0;
    if (argc == 4 && std::string(argv[2]) == "--bad-every")
        badEvery = std::atol(argv[3]);
    if (count < 1 || (argc != 2 && argc != 4) || badEvery < 0) {
        std::fprintf(stderr, "usage: standin_links N [--bad-every K]\n");
        return 2;
    }
    SampleCatalogue samples;
    std::string out;
    for (long i = 1; i <= count; ++i) {
        SampleResource r = samples.Next();
        r.hashHex[0] = r.hashHex[0] == 'F' ? '0' : 'F';
        r.hashHex[31] = "0123456789ABCDEF"[i % 16];
        if (badEvery > 0 && i % badEvery == 0) {
            out = "ed2k://|file|" + r.name.toStdString() + "|" + std::to_string(r.size) + "x|" + r.hashHex + "|/\n";
        } else {
            const std::string name =
                i % 3 == 0 ? QUrl::toPercentEncoding(r.name, " ()").toStdString() : r.name.toStdString();
            out = "ed2k://|file|" + name + "|" + std::to_string(r.size) + "|" + r.hashHex + "|/\n";
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    return 0;
}
