// Result batches turned into tiles on screen, a category filter pass and clearing it, with the
// peak memory of each run; on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
//
// Peer, measured in the same run: the same tiles put straight into the scroll area (no tile
// groups), shown and painted the same way - what the window would cost without its groups.
// Sorting and narrowing a list are measured beside the category filter's pass over it.
//
//   build-release/bench/mainform/mainform_bench --benchmark_counters_tabular=true
#include "app/MainFormUnit.h"
#include "platform/MessageBox.h"
#include "platform/UserMessages.h"
#include "results/ResourcePartControl.h"
#include "search/RSearchThread.h"
#include "settings/UnitGlobalVars.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScrollArea>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Peak resident memory since the last reset, in MB (Linux: VmHWM, reset through clear_refs).
void ResetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double PeakMemoryMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Half the names are videos, a quarter music, a quarter other kinds, as a typical search gives.
QString NameOf(int i)
{
    static const char* const kinds[] = {"avi", "mkv", "mp3", "rar"};
    return QStringLiteral("资源 %1 Some Longer Resource Name Part %2.%3")
        .arg(i)
        .arg(i * 7919 % 1000)
        .arg(QLatin1String(kinds[i % 4]));
}

TThreadMessageData* MakeBatch(int n)
{
    auto* data = new TThreadMessageData;
    data->ResultObjects = new TSearchObjList;
    for (int i = 0; i < n; ++i) {
        auto* r = new TSearchObj;
        r->Caption = NameOf(i);
        r->Size = QStringLiteral("文件大小：%1.25 MB ").arg(i % 900 + 1);
        r->eMuleAddr = QStringLiteral("ed2k://|file|x%1|1|0123456789ABCDEF0123456789ABCDEF|/").arg(i);
        SearchResultList->Add(r);
        data->ResultObjects->Add(r);
    }
    return data;
}

// Records when the first tile is painted.
class FirstTilePaint : public QObject {
public:
    QElapsedTimer* clock = nullptr;
    qint64 at = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (at < 0 && event->type() == QEvent::Paint && qobject_cast<TRPartControl*>(watched))
            at = clock->elapsed();
        return false;
    }
};

struct Window {
    Window()
    {
        LoggedIn = true;
        form.show();
        QCoreApplication::processEvents();
    }
    ~Window()
    {
        form.ClearRPartList();
        ClearSearchResultList();
    }
    TMainForm form;
};

void BM_BatchToScreen(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Window w;
    FirstTilePaint first;
    qApp->installEventFilter(&first);
    double peak = 0, firstMs = 0;
    for (auto _ : state) {
        w.form.ClearRPartList();
        ClearSearchResultList();
        TThreadMessageData* batch = MakeBatch(n);
        SearchTotalCount = n;
        QCoreApplication::processEvents();
        ResetPeakMemory();
        QElapsedTimer clock;
        first.clock = &clock;
        first.at = -1;
        clock.start();
        SendMessage(w.form.Handle(), UM_THREADOVER, static_cast<WPARAM>(TSearchPassCode::ProgressStart), n);
        SendMessage(w.form.Handle(), UM_THREADOVER, static_cast<WPARAM>(TSearchPassCode::Batch),
                    reinterpret_cast<LPARAM>(batch));
        QCoreApplication::processEvents(); // the list's first paint
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        peak = PeakMemoryMb();
        firstMs = first.at;
    }
    qApp->removeEventFilter(&first);
    state.counters["first_tile_ms"] = firstMs;
    state.counters["peak_MB"] = peak;
    state.SetItemsProcessed(int64_t(state.iterations()) * n); // tiles
}

// A change of the list and its undoing on a window of n tiles, each timed from the change to the
// painted list, as two counters: the slowest of the runs (the first change meets a list that was
// only ever added to).
void TimeChangeAndBack(benchmark::State& state, const char* changeName, const std::function<void(TMainForm&)>& change,
                       const char* backName, const std::function<void(TMainForm&)>& back)
{
    const int n = static_cast<int>(state.range(0));
    Window w;
    SendMessage(w.form.Handle(), UM_THREADOVER, static_cast<WPARAM>(TSearchPassCode::Batch),
                reinterpret_cast<LPARAM>(MakeBatch(n)));
    QCoreApplication::processEvents();
    double changeMs = 0, backMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        change(w.form);
        QCoreApplication::processEvents();
        const double changeTook = clock.nsecsElapsed() / 1e6;
        clock.restart();
        back(w.form);
        QCoreApplication::processEvents();
        const double backTook = clock.nsecsElapsed() / 1e6;
        changeMs = std::max(changeMs, changeTook);
        backMs = std::max(backMs, backTook);
        state.SetIterationTime((changeTook + backTook) / 1e3);
    }
    state.counters[changeName] = changeMs;
    state.counters[backName] = backMs;
    state.SetItemsProcessed(int64_t(state.iterations()) * n); // tiles
}

// The video filter, then all tiles again.
void BM_FilterVideoThenAll(benchmark::State& state)
{
    TimeChangeAndBack(
        state, "filter_ms", [](TMainForm& form) { form.Image2Click(); }, "clear_ms",
        [](TMainForm& form) { form.Image1Click(); });
}

// Largest first, then back to arrival order.
void BM_SortBySizeThenArrival(benchmark::State& state)
{
    const auto sortBy = [](int entry) {
        return
            [entry](TMainForm& form) { form.findChild<QComboBox*>(QStringLiteral("SortBox"))->setCurrentIndex(entry); };
    };
    TimeChangeAndBack(state, "sort_ms", sortBy(2), "arrival_ms", sortBy(0));
}

// A word that keeps about a tenth of the tiles, then the empty field again.
void BM_NarrowByWordThenClear(benchmark::State& state)
{
    const auto narrow = [](const QString& text) {
        return [text](TMainForm& form) { form.findChild<QLineEdit*>(QStringLiteral("NarrowEdit"))->setText(text); };
    };
    TimeChangeAndBack(state, "narrow_ms", narrow(QStringLiteral("part 1")), "clear_ms", narrow(QString()));
}

// The peer: every tile a direct child of the list, placed and shown one by one.
void BM_PeerFlatTilesToScreen(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    QScrollArea area;
    area.setFixedSize(658, 445);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    area.setWidget(content);
    area.show();
    QCoreApplication::processEvents();
    double peak = 0;
    for (auto _ : state) {
        delete area.takeWidget();
        content = new QWidget;
        content->resize(658, 445);
        area.setWidget(content);
        QCoreApplication::processEvents();
        ResetPeakMemory();
        QElapsedTimer clock;
        clock.start();
        std::vector<TRPartLayoutGroup*> tiles;
        for (int i = 0; i < n; ++i) {
            auto* tile = new TRPartLayoutGroup(content);
            tile->SetRCaption(NameOf(i));
            tile->SetRExt(NameOf(i));
            tile->SetRSize(QStringLiteral("文件大小：1.25 MB "));
            tiles.push_back(tile);
        }
        for (int i = 0; i < n; ++i) {
            tiles[static_cast<size_t>(i)]->move(i % 2 ? 314 : 5, 10 + 65 * (i / 2));
            tiles[static_cast<size_t>(i)]->show();
        }
        content->resize(658, 10 + 65 * ((n + 1) / 2));
        QCoreApplication::processEvents();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        peak = PeakMemoryMb();
    }
    state.counters["peak_MB"] = peak;
    state.SetItemsProcessed(int64_t(state.iterations()) * n); // tiles
}

BENCHMARK(BM_BatchToScreen)
    ->Arg(150)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_PeerFlatTilesToScreen)
    ->Arg(150)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_FilterVideoThenAll)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortBySizeThenArrival)
    ->Arg(2000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_NarrowByWordThenClear)
    ->Arg(2000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A question or box would wait for a click.
    SetMessageBoxHandler([](QWidget*, const QString&, const QString&, TMsgIcon, QMessageBox::StandardButtons) {
        return QMessageBox::No;
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
