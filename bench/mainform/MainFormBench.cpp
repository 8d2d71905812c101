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

// The filter is timed from the click to the painted list.
void BM_FilterVideoThenAll(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Window w;
    SendMessage(w.form.Handle(), UM_THREADOVER, static_cast<WPARAM>(TSearchPassCode::Batch),
                reinterpret_cast<LPARAM>(MakeBatch(n)));
    QCoreApplication::processEvents();
    double filterMs = 0, clearMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        w.form.Image2Click();
        QCoreApplication::processEvents();
        filterMs = clock.nsecsElapsed() / 1e6;
        clock.restart();
        w.form.Image1Click();
        QCoreApplication::processEvents();
        clearMs = clock.nsecsElapsed() / 1e6;
        state.SetIterationTime((filterMs + clearMs) / 1e3);
    }
    state.counters["filter_ms"] = filterMs;
    state.counters["clear_ms"] = clearMs;
    state.SetItemsProcessed(int64_t(state.iterations()) * n); // tiles
}

// A new order or narrowing is timed from the choice to the painted list: largest first, then back
// to arrival order; a word that keeps about a tenth of the tiles, then the empty field again.
void BM_SortBySizeThenArrival(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Window w;
    SendMessage(w.form.Handle(), UM_THREADOVER, static_cast<WPARAM>(TSearchPassCode::Batch),
                reinterpret_cast<LPARAM>(MakeBatch(n)));
    QCoreApplication::processEvents();
    auto* sort = w.form.findChild<QComboBox*>(QStringLiteral("SortBox"));
    double sortMs = 0, backMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        sort->setCurrentIndex(2);
        QCoreApplication::processEvents();
        sortMs = clock.nsecsElapsed() / 1e6;
        clock.restart();
        sort->setCurrentIndex(0);
        QCoreApplication::processEvents();
        backMs = clock.nsecsElapsed() / 1e6;
        state.SetIterationTime((sortMs + backMs) / 1e3);
    }
    state.counters["sort_ms"] = sortMs;
    state.counters["arrival_ms"] = backMs;
    state.SetItemsProcessed(int64_t(state.iterations()) * n); // tiles
}

void BM_NarrowByWordThenClear(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Window w;
    SendMessage(w.form.Handle(), UM_THREADOVER, static_cast<WPARAM>(TSearchPassCode::Batch),
                reinterpret_cast<LPARAM>(MakeBatch(n)));
    QCoreApplication::processEvents();
    auto* narrow = w.form.findChild<QLineEdit*>(QStringLiteral("NarrowEdit"));
    double narrowMs = 0, clearMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        narrow->setText(QStringLiteral("part 1"));
        QCoreApplication::processEvents();
        narrowMs = clock.nsecsElapsed() / 1e6;
        clock.restart();
        narrow->clear();
        QCoreApplication::processEvents();
        clearMs = clock.nsecsElapsed() / 1e6;
        state.SetIterationTime((narrowMs + clearMs) / 1e3);
    }
    state.counters["narrow_ms"] = narrowMs;
    state.counters["clear_ms"] = clearMs;
    state.SetItemsProcessed(int64_t(state.iterations()) * n); // tiles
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
