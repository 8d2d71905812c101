// The two stores side by side: the same generated catalogue, the same keywords, the same
// answers, page by page.
#include "StandinTestSupport.h"

#include "KeywordQuery.h"
#include "NameTerms.h"
#include "SampleCatalogue.h"

#include <QStringList>

#include <random>
#include <set>

#include <gtest/gtest.h>

namespace {

constexpr int kResources = 10'000;

// The catalogue in a store of the kind: the sample catalogue, with a few names that share
// words in every way the order tells apart (equal, whole word, inside a longer word).
std::unique_ptr<StoreSession> FilledStore(StoreKind kind, const DataFolder& folder, std::vector<QString>& names)
{
    auto store = CreateStore(StoreAddress{folder, NewTestDatabase(kind)});
    auto import = store->BeginImport();
    SampleCatalogue samples;
    names.clear();
    for (int i = 0; i < kResources; ++i) {
        SampleResource r = samples.Next();
        if (i % 97 == 0)
            r.name = QStringLiteral("the matrix");
        else if (i % 89 == 0)
            r.name = QStringLiteral("matrixes 天空之城 %1.mkv").arg(i);
        import->Add(r.name, r.size, r.hashHex);
        names.push_back(r.name);
    }
    import->Commit();
    return store->Connect();
}

// Keywords of every kind, taken from the names: Latin words and parts of words, Chinese words
// of one, two and more characters, several words at once, and words that nothing holds.
std::vector<QString> Keywords(const std::vector<QString>& names)
{
    std::mt19937 random(20);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    std::vector<QString> keywords = {QStringLiteral("the matrix"), QStringLiteral("matrix"),
                                     QStringLiteral("MKV"),        QStringLiteral("天空"),
                                     QStringLiteral("天空之城"),   QStringLiteral("the"),
                                     QStringLiteral("%"),          QStringLiteral("_"),
                                     QStringLiteral("a"),          QStringLiteral("no-such-word"),
                                     QStringLiteral("鳄鱼"),       QStringLiteral("1080p mkv")};
    while (keywords.size() < 320) {
        const std::u32string name = FoldedText(names[pick(names.size())]);
        std::vector<std::u32string> latin = WordsOf(name);
        std::vector<std::u32string> chinese;
        std::u32string run;
        for (char32_t c : name + U' ') {
            if (StandsAlone(c)) {
                run += c;
            } else if (!run.empty()) {
                chinese.push_back(run);
                run.clear();
            }
        }
        std::u32string keyword;
        switch (keywords.size() % 7) {
        case 0: // a Latin word
            if (!latin.empty())
                keyword = latin[pick(latin.size())];
            break;
        case 1: // part of a Latin word
            if (!latin.empty()) {
                const std::u32string& w = latin[pick(latin.size())];
                if (w.size() > 3)
                    keyword = w.substr(1, w.size() - 2);
            }
            break;
        case 2: // one, two or more Chinese characters
        case 3:
        case 4:
            if (!chinese.empty()) {
                const std::u32string& r = chinese[pick(chinese.size())];
                const size_t length = std::min(r.size(), keywords.size() % 7 == 2   ? size_t(1)
                                                         : keywords.size() % 7 == 3 ? size_t(2)
                                                                                    : 3 + pick(3));
                keyword = r.substr(pick(r.size() - length + 1), length);
            }
            break;
        default: { // two or three words of the name
            QStringList parts = QString::fromStdU32String(name).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (parts.size() >= 2) {
                const qsizetype from = static_cast<qsizetype>(pick(static_cast<size_t>(parts.size() - 1)));
                keyword = (parts[from] + QLatin1Char(' ') + parts[from + 1]).toStdU32String();
                if (keywords.size() % 2 == 0 && !chinese.empty())
                    keyword += U' ' + chinese.front().substr(0, 1);
            }
            break;
        }
        }
        if (!keyword.empty())
            keywords.push_back(QString::fromStdU32String(keyword));
    }
    return keywords;
}

std::vector<std::int64_t> Ids(const std::vector<Resource>& resources)
{
    std::vector<std::int64_t> ids;
    for (const Resource& r : resources)
        ids.push_back(r.id);
    return ids;
}

} // namespace

TEST(StoreDifferential, BothStoresGiveTheSameAnswersPageByPage)
{
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    std::vector<QString> names;
    auto sqlite = FilledStore(StoreKind::Sqlite, DataFolder{root / "sqlite"}, names);
    auto postgres = FilledStore(StoreKind::Postgres, DataFolder{root / "postgres"}, names);

    const std::vector<QString> keywords = Keywords(names);
    size_t nonEmpty = 0;
    for (size_t i = 0; i < keywords.size(); ++i) {
        const KeywordQuery query = ParseKeywords(keywords[i]);
        const auto expected = Ids(sqlite->Search(query, 300, 0));
        ASSERT_EQ(Ids(postgres->Search(query, 300, 0)), expected) << keywords[i].toStdString();
        nonEmpty += !expected.empty();
        // Pages of ten through the first results, and now and then the whole answer.
        if (i % 8 == 0) {
            for (int offset = 10; offset < 60; offset += 10)
                ASSERT_EQ(Ids(postgres->Search(query, 10, offset)), Ids(sqlite->Search(query, 10, offset)))
                    << keywords[i].toStdString() << " from " << offset;
        }
        if (i % 40 == 0) {
            ASSERT_EQ(Ids(postgres->Search(query, 2000, 0)), Ids(sqlite->Search(query, 2000, 0)))
                << keywords[i].toStdString();
        }
    }
    // The keywords came from the names: nearly all of them match.
    EXPECT_GT(nonEmpty, keywords.size() * 9 / 10);
}
