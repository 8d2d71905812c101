// The two ways results arrive:
// - a search API answer of 10,000 elements turned into records, as the first pass does it (UTF-8
//   decoding, reading, handing the records to SearchResultList and a batch), next to the same job
//   done by the client's earlier readers (the flat-answer scanner with nlohmann-json's SAX reader
//   behind it, and that SAX reader alone; AnswerPeers.h) and with a whole-document parse by
//   nlohmann-json and by Qt's QJsonDocument;
// - a result page of the resource site with 100 results read into a batch, as a next-pages pass
//   does it for every page.
#include "search/ResultPage.h"
#include "search/SearchApiAnswer.h"
#include "search/SearchBatch.h"
#include "settings/UnitGlobalVars.h"
#include "util/FileSize.h"

#include "AnswerPeers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

const QString kKeyWords = QStringLiteral("中文 abc");

QByteArray MakeAnswer(int count)
{
    QByteArray json = "[";
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            json += ",";
        const QByteArray size = QByteArray::number(734003200ll + 7919ll * i);
        json += "{\"DIT_ID\":" + QByteArray::number(i) + ",\"DIT_NAME\":\"[字幕组] 电影 第" + QByteArray::number(i)
                + "集 1080p.mkv\",\"DIT_SIZE\":" + size + ",\"DIT_ED2K\":\"ed2k://|file|%5B%E5%AD%97%5D"
                + QByteArray::number(i) + ".mkv|" + size
                + "|0123456789ABCDEF0123456789ABCDEF|h=ABCDEFGHIJKLMNOPQRSTUVWXYZ234567|/\"}";
    }
    return json + "]";
}

const QByteArray& Answer()
{
    static const QByteArray answer = MakeAnswer(10000);
    return answer;
}

// Before a timed loop: the answer is made, and what each reader sets up once in a program (CPU
// detection, the locale) is done, so that the first benchmark to run counts none of it.
void Setup(const benchmark::State&)
{
    Answer();
    const QString one = QString::fromUtf8(MakeAnswer(1));
    for (auto reader : {ReadSearchApiAnswer, ScanOrParseSearchApiAnswer, ParseSearchApiAnswer})
        benchmark::DoNotOptimize(reader(one, kKeyWords).Records.size());
}

void Counters(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Answer().size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
}

void ClearList(benchmark::State& state)
{
    state.PauseTiming();
    ClearSearchResultList();
    state.ResumeTiming();
}

// The first pass's job with the given reader of the answer.
void AnswerToRecords(benchmark::State& state, TSearchApiAnswer (*reader)(const QString&, const QString&))
{
    for (auto _ : state) {
        const QString text = QString::fromUtf8(Answer());
        TSearchApiAnswer answer = reader(text, kKeyWords);
        std::unique_ptr<TSearchObjList> batch = PublishRecords(answer.Records);
        benchmark::DoNotOptimize(batch.get());
        if (batch->Count() != 10000)
            state.SkipWithError("the answer did not give 10,000 records");
        ClearList(state);
    }
    Counters(state);
}

// The client's reader: simdjson's On Demand parser.
void BM_FirstPassAnswerToRecords(benchmark::State& state)
{
    AnswerToRecords(state, ReadSearchApiAnswer);
}

// Peer: the earlier client's reader, the flat-answer scanner (which reads this answer whole).
void BM_Peer_FlatScannerBefore(benchmark::State& state)
{
    AnswerToRecords(state, ScanOrParseSearchApiAnswer);
}

// Peer: the earlier client's JSON reader on its own, nlohmann-json's SAX parser.
void BM_Peer_NlohmannSaxBefore(benchmark::State& state)
{
    AnswerToRecords(state, ParseSearchApiAnswer);
}

// Peer: nlohmann's whole-document parse, then a walk over the tree.
void BM_Peer_NlohmannDom(benchmark::State& state)
{
    const QString prefix = QStringLiteral("文件大小：");
    for (auto _ : state) {
        const QString text = QString::fromUtf8(Answer());
        const QByteArray utf8 = text.toUtf8();
        const nlohmann::json doc =
            nlohmann::json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, true, false);
        std::vector<std::unique_ptr<TSearchObj>> records;
        for (const auto& element : doc) {
            auto record = std::make_unique<TSearchObj>();
            record->KeyWords = kKeyWords;
            auto field = [&element](const char* key) {
                auto it = element.find(key);
                if (it == element.end() || it->is_null())
                    return QString();
                return QString::fromStdString(it->is_string() ? it->get<std::string>() : it->dump());
            };
            record->Caption = field("DIT_NAME");
            record->Size = prefix + FormatFileSize(field("DIT_SIZE"));
            record->eMuleAddr = field("DIT_ED2K");
            records.push_back(std::move(record));
        }
        std::unique_ptr<TSearchObjList> batch = PublishRecords(records);
        benchmark::DoNotOptimize(batch.get());
        ClearList(state);
    }
    Counters(state);
}

// Peer: Qt's own JSON reader (it has no text form of a number, so sizes go through a double).
void BM_Peer_QJsonDocument(benchmark::State& state)
{
    const QString prefix = QStringLiteral("文件大小：");
    for (auto _ : state) {
        const QString text = QString::fromUtf8(Answer());
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        std::vector<std::unique_ptr<TSearchObj>> records;
        for (const QJsonValue& value : doc.array()) {
            const QJsonObject element = value.toObject();
            auto record = std::make_unique<TSearchObj>();
            record->KeyWords = kKeyWords;
            record->Caption = element.value(QLatin1String("DIT_NAME")).toString();
            const QJsonValue size = element.value(QLatin1String("DIT_SIZE"));
            record->Size =
                prefix + FormatFileSize(size.isString() ? size.toString() : QString::number(size.toInteger()));
            record->eMuleAddr = element.value(QLatin1String("DIT_ED2K")).toString();
            records.push_back(std::move(record));
        }
        std::unique_ptr<TSearchObjList> batch = PublishRecords(records);
        benchmark::DoNotOptimize(batch.get());
        ClearList(state);
    }
    Counters(state);
}

// A result page as the site sends it: head, navigation, one result table of 100 cells with a
// link and the size phrase each, and a footer.
QString MakeResultPage(int results)
{
    QString html = QStringLiteral(
        "<!DOCTYPE html><html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
        "<title>中文 abc - 搜索结果</title><link rel=\"stylesheet\" href=\"/s.css\"></head><body>"
        "<div class=\"top\"><a href=\"/\">首页</a> | <a href=\"/help.php\">帮助</a></div>"
        "<form action=\"/s.php\" method=\"get\"><input type=\"text\" name=\"w\" value=\"中文 abc\">"
        "<input type=\"submit\" value=\"搜索\"></form>"
        "<table style=\"width:700px;word-break:break-all;word-wrap:break-word\" border=\"0\" cellpadding=\"0\" "
        "cellspacing=\"0\">");
    for (int i = 1; i <= results; ++i) {
        html += QStringLiteral("<tr><td class=\"r\"><a href=\"/file/%1.html\" target=\"_blank\">[字幕组] 电影 第%1集 "
                               "1080p.mkv</a><br><span class=\"d\">文件大小：%2.%3 MB 更新时间：2012-04-06</span>"
                               "</td></tr>")
                    .arg(i)
                    .arg(100 + i * 7)
                    .arg(i % 100, 2, 10, QLatin1Char('0'));
    }
    return html
           + QStringLiteral("</table><div class=\"pages\"><a href=\"/s.php?w=abc&order=0&page=2\">下一页</a>"
                            "</div><div class=\"foot\">&copy; 2012</div></body></html>");
}

void BM_ResultPageToBatch(benchmark::State& state)
{
    const QString page = MakeResultPage(100);
    const QString url = QStringLiteral("http://127.0.0.1:18480/s.php?w=%E4%B8%AD%E6%96%87+abc&order=0&page=2");
    for (auto _ : state) {
        std::unique_ptr<TSearchObjList> batch(ReadResultPage(page, url, kKeyWords));
        benchmark::DoNotOptimize(batch.get());
        if (batch->Count() != 100)
            state.SkipWithError("the page did not give 100 records");
        ClearList(state);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * page.size() * 2);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 100);
}

BENCHMARK(BM_FirstPassAnswerToRecords)->Setup(Setup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_FlatScannerBefore)->Setup(Setup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_NlohmannSaxBefore)->Setup(Setup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_NlohmannDom)->Setup(Setup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_QJsonDocument)->Setup(Setup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResultPageToBatch)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
