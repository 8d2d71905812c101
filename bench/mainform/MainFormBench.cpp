// Result batches turned into tiles on screen, a category filter pass and clearing it, with the
// peak memory of each run; on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
//
// Peer, measured in the same run: the list as a QListView in icon mode over a list model, with a
// delegate that paints the same skinned tile (the same pictures, texts and tick box, in the same
// two columns of 284 x 65 cells). Each size is run for both: the list finished, a filter to a
// third and back, a sort and back, the CPU time of one wheel step, and the peak memory.
//
//   build-release/bench/mainform/mainform_bench --benchmark_counters_tabular=true
#include "app/MainFormUnit.h"
#include "platform/MessageBox.h"
#include "platform/UserMessages.h"
#include "results/ResourcePartControl.h"
#include "search/RSearchThread.h"
#include "settings/UnitGlobalVars.h"

#include "results/SkinPixmap.h"
#include "results/TileLabel.h"
#include "util/FileSize.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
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

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double ResidentMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Taken before the first run makes its records: the peak memory counts from what is resident
// then. Memory freed by a run is kept by the process for the next, so the figures hold for a
// process that runs one benchmark at one size (run_list.sh runs each so).
struct TMemoryCount {
    TMemoryCount()
    {
        ResetPeakMemory();
        resident = ResidentMb();
    }
    double resident;
};

// The list laid out and painted: posted events, the timers due at once, and the paint they ask for.
void Settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A third of the names are videos, a third music, a third other kinds.
QString NameOf(int i)
{
    static const char* const kinds[] = {"avi", "mp3", "rar"};
    return QStringLiteral("资源 %1 Some Longer Resource Name Part %2.%3")
        .arg(i)
        .arg(i * 7919 % 1000)
        .arg(QLatin1String(kinds[i % 3]));
}

QString SizeOf(int i)
{
    return QStringLiteral("文件大小：%1.25 MB ").arg(i * 7919 % 900 + 1);
}

TThreadMessageData* MakeBatch(int n)
{
    auto* data = new TThreadMessageData;
    data->ResultObjects = new TSearchObjList;
    for (int i = 0; i < n; ++i) {
        auto* r = new TSearchObj;
        r->Caption = NameOf(i);
        r->Size = SizeOf(i);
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
        if (at < 0 && event->type() == QEvent::Paint && qobject_cast<TTileWidget*>(watched))
            at = clock->elapsed();
        return false;
    }
};

struct Window {
    Window()
    {
        LoggedIn = true;
        // The update check's panel, which hides once the check has ended; none runs here.
        if (QWidget* panel = form.findChild<QWidget*>(QStringLiteral("pnl_updateProcess")))
            panel->hide();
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

// How far the process's peak memory rose over the runs, in all and per result (its record
// included), in KB.
void CountMemory(benchmark::State& state, const TMemoryCount& before, int n)
{
    const double rise = PeakMemoryMb() - before.resident;
    state.counters["peak_MB"] = rise;
    state.counters["KB_per_result"] = rise * 1024.0 / n;
}

void BM_BatchToScreen(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Window w;
    FirstTilePaint first;
    qApp->installEventFilter(&first);
    double firstMs = 0;
    std::optional<TMemoryCount> before;
    for (auto _ : state) {
        w.form.ClearRPartList();
        ClearSearchResultList();
        Settle();
        if (!before)
            before.emplace();
        TThreadMessageData* batch = MakeBatch(n);
        SearchTotalCount = n;
        Settle();
        QElapsedTimer clock;
        first.clock = &clock;
        first.at = -1;
        clock.start();
        SendMessage(w.form.Handle(), UM_THREADOVER, static_cast<WPARAM>(TSearchPassCode::ProgressStart), n);
        SendMessage(w.form.Handle(), UM_THREADOVER, static_cast<WPARAM>(TSearchPassCode::Batch),
                    reinterpret_cast<LPARAM>(batch));
        Settle();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        firstMs = first.at;
    }
    qApp->removeEventFilter(&first);
    state.counters["first_tile_ms"] = firstMs;
    CountMemory(state, *before, n);
    state.SetItemsProcessed(int64_t(state.iterations()) * n); // tiles
}

// A change of the list and its undoing on a list of n results, each timed from the change to the
// painted list, as two counters: the slowest of the runs (the first change meets a list that was
// only ever added to).
void TimeChangeAndBack(benchmark::State& state, const char* changeName, const std::function<void()>& change,
                       const char* backName, const std::function<void()>& back)
{
    const int n = static_cast<int>(state.range(0));
    double changeMs = 0, backMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        change();
        Settle();
        const double changeTook = clock.nsecsElapsed() / 1e6;
        clock.restart();
        back();
        Settle();
        const double backTook = clock.nsecsElapsed() / 1e6;
        changeMs = std::max(changeMs, changeTook);
        backMs = std::max(backMs, backTook);
        state.SetIterationTime((changeTook + backTook) / 1e3);
    }
    state.counters[changeName] = changeMs;
    state.counters[backName] = backMs;
    state.SetItemsProcessed(int64_t(state.iterations()) * n); // tiles
}

// The CPU time of one wheel notch over the list (the scroll and its paint), the mean of steps
// notches down the list and as many back up.
template <class Wheel>
void TimeWheelSteps(benchmark::State& state, QWidget* over, Wheel wheel)
{
    constexpr int steps = 40;
    double perStep = 0;
    for (auto _ : state) {
        const double cpu = ThreadCpuMs();
        QElapsedTimer clock;
        clock.start();
        for (int delta : {-120, 120}) {
            for (int i = 0; i < steps; ++i) {
                wheel(over, delta);
                QCoreApplication::processEvents();
            }
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        perStep = (ThreadCpuMs() - cpu) / (2 * steps);
    }
    state.counters["wheel_step_cpu_ms"] = perStep;
}

void SendWheel(QWidget* target, int delta)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &event);
}

struct FilledWindow : Window {
    explicit FilledWindow(int n)
    {
        SearchTotalCount = n;
        SendMessage(form.Handle(), UM_THREADOVER, static_cast<WPARAM>(TSearchPassCode::Batch),
                    reinterpret_cast<LPARAM>(MakeBatch(n)));
        QCoreApplication::processEvents();
    }
};

// The video filter (a third of the results), then all results again.
void BM_FilterToThirdAndBack(benchmark::State& state)
{
    FilledWindow w(static_cast<int>(state.range(0)));
    TimeChangeAndBack(
        state, "filter_ms", [&] { w.form.Image2Click(); }, "back_ms", [&] { w.form.Image1Click(); });
}

// Largest first, then back to arrival order.
void BM_SortBySizeAndBack(benchmark::State& state)
{
    FilledWindow w(static_cast<int>(state.range(0)));
    auto* box = w.form.findChild<QComboBox*>(QStringLiteral("SortBox"));
    TimeChangeAndBack(
        state, "sort_ms", [&] { box->setCurrentIndex(2); }, "back_ms", [&] { box->setCurrentIndex(0); });
}

// A word that keeps about a tenth of the tiles, then the empty field again.
void BM_NarrowByWordThenClear(benchmark::State& state)
{
    FilledWindow w(static_cast<int>(state.range(0)));
    auto* edit = w.form.findChild<QLineEdit*>(QStringLiteral("NarrowEdit"));
    TimeChangeAndBack(
        state, "narrow_ms", [&] { edit->setText(QStringLiteral("part 1")); }, "clear_ms", [&] { edit->clear(); });
}

void BM_WheelStep(benchmark::State& state)
{
    FilledWindow w(static_cast<int>(state.range(0)));
    QWidget* viewport = w.form.findChild<QScrollArea*>(QStringLiteral("ScrollBox1"))->viewport();
    TimeWheelSteps(state, viewport, SendWheel);
}

// The peer: a list model over the records, filtered and sorted by a proxy model.
struct PeerItem {
    QString caption, size, status;
    TRFileType kind = TRFileType::RFTDefault;
    double bytes = 0;
    bool checked = false;
};

class PeerModel : public QAbstractListModel {
public:
    static constexpr int KindRole = Qt::UserRole, BytesRole = Qt::UserRole + 1;
    std::vector<PeerItem> items;

    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(items.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const PeerItem& item = items[static_cast<size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return item.caption;
        case Qt::ToolTipRole:
            return item.caption;
        case Qt::CheckStateRole:
            return item.checked ? Qt::Checked : Qt::Unchecked;
        case KindRole:
            return static_cast<int>(item.kind);
        case BytesRole:
            return item.bytes;
        default:
            return {};
        }
    }
    void Fill(const TSearchObjList& records)
    {
        beginResetModel();
        std::vector<PeerItem>().swap(items);
        TSearchObjList::Locked locked(const_cast<TSearchObjList&>(records));
        items.reserve(static_cast<size_t>(locked->size()));
        for (const TSearchObj* r : *locked) {
            PeerItem item;
            item.caption = r->Caption;
            item.size = r->Size;
            // The bench's names end in one of three extensions (NameOf).
            item.kind = r->Caption.endsWith(QLatin1String(".avi"))   ? TRFileType::RFTVideo
                        : r->Caption.endsWith(QLatin1String(".mp3")) ? TRFileType::RFTMusic
                                                                     : TRFileType::RFTDefault;
            item.bytes = SizeTextBytes(r->Size).value_or(-1);
            items.push_back(std::move(item));
        }
        endResetModel();
    }
};

class PeerDelegate : public QStyledItemDelegate {
public:
    PeerDelegate()
        : backgrounds_{LoadResBitmap(QStringLiteral("1psd_01")), LoadResBitmap(QStringLiteral("1psd_02")),
                       LoadResBitmap(QStringLiteral("1psd_03"))},
          button_(LoadResBitmap(QStringLiteral("1psd_41")))
    {
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {284, 65}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QModelIndex source = static_cast<const QSortFilterProxyModel*>(index.model())->mapToSource(index);
        const PeerItem& item = model->items[static_cast<size_t>(source.row())];
        const QRect r = option.rect;
        p->fillRect(r, Qt::white);
        const int kind = static_cast<int>(item.kind);
        p->drawPixmap(r.topLeft(), backgrounds_[kind == 1 ? 1 : kind == 2 ? 2 : 0]);
        p->drawPixmap(r.topLeft() + QPoint(262, 24), button_);
        const QFontMetrics metrics(option.font);
        p->setPen(Qt::white);
        p->drawText(r.topLeft() + QPoint(10, 4 + metrics.ascent()), ElideAtWordBoundary(item.caption, metrics, 254));
        p->setPen(Qt::black);
        p->drawText(r.topLeft() + QPoint(10, 29 + metrics.ascent()), item.size);
        if (!item.status.isEmpty())
            p->drawText(r.topLeft() + QPoint(15 + metrics.horizontalAdvance(item.size), 29 + metrics.ascent()),
                        item.status);
        QStyleOptionButton box;
        box.rect = QRect(r.topLeft() + QPoint(264, 2), QSize(13, 13));
        box.state = QStyle::State_Enabled | (item.checked ? QStyle::State_On : QStyle::State_Off);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p);
    }
    PeerModel* model = nullptr;

private:
    QPixmap backgrounds_[3];
    QPixmap button_;
};

class PeerFilter : public QSortFilterProxyModel {
public:
    int kind = -1; // every kind
    void SetKind(int k)
    {
        kind = k;
        invalidateRowsFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex&) const override
    {
        return kind < 0 || sourceModel()->index(row, 0).data(PeerModel::KindRole).toInt() == kind;
    }
};

struct PeerList {
    PeerList()
    {
        delegate.model = &model;
        filter.setSourceModel(&model);
        view.setViewMode(QListView::IconMode);
        view.setMovement(QListView::Static);
        view.setResizeMode(QListView::Adjust);
        view.setWrapping(true);
        view.setUniformItemSizes(true);
        view.setGridSize(QSize(284 + 25, 65));
        view.setSpacing(0);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.verticalScrollBar()->setSingleStep(40); // a notch scrolls 120 pixels, as the window's
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setItemDelegate(&delegate);
        view.setModel(&filter);
        view.setFixedSize(658, 445);
        view.show();
        QCoreApplication::processEvents();
    }
    void Fill(int n)
    {
        TThreadMessageData* batch = MakeBatch(n);
        model.Fill(*batch->ResultObjects);
        delete batch->ResultObjects;
        delete batch;
        QCoreApplication::processEvents();
    }
    PeerModel model;
    PeerDelegate delegate;
    PeerFilter filter;
    QListView view;
};

void BM_PeerListToScreen(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    PeerList peer;
    std::optional<TMemoryCount> before;
    for (auto _ : state) {
        peer.model.Fill(TSearchObjList());
        ClearSearchResultList();
        Settle();
        if (!before)
            before.emplace();
        TThreadMessageData* batch = MakeBatch(n);
        Settle();
        QElapsedTimer clock;
        clock.start();
        peer.model.Fill(*batch->ResultObjects);
        delete batch->ResultObjects; // as the window frees the batch list
        delete batch;
        Settle();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    CountMemory(state, *before, n);
    peer.model.Fill(TSearchObjList());
    ClearSearchResultList();
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_PeerFilterToThirdAndBack(benchmark::State& state)
{
    PeerList peer;
    peer.Fill(static_cast<int>(state.range(0)));
    TimeChangeAndBack(
        state, "filter_ms", [&] { peer.filter.SetKind(static_cast<int>(TRFileType::RFTVideo)); }, "back_ms",
        [&] { peer.filter.SetKind(-1); });
    ClearSearchResultList();
}

void BM_PeerSortBySizeAndBack(benchmark::State& state)
{
    PeerList peer;
    peer.Fill(static_cast<int>(state.range(0)));
    peer.filter.setSortRole(PeerModel::BytesRole);
    TimeChangeAndBack(
        state, "sort_ms", [&] { peer.filter.sort(0, Qt::DescendingOrder); }, "back_ms", [&] { peer.filter.sort(-1); });
    ClearSearchResultList();
}

void BM_PeerWheelStep(benchmark::State& state)
{
    PeerList peer;
    peer.Fill(static_cast<int>(state.range(0)));
    TimeWheelSteps(state, peer.view.viewport(), SendWheel);
    ClearSearchResultList();
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int n : {150, 2000, 10000, 20000, 100000}) // 20,000: the most a search answer gives
        b->Arg(n);
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

// Each of ours beside its peer.
BENCHMARK(BM_BatchToScreen)->Apply(Sizes);
BENCHMARK(BM_PeerListToScreen)->Apply(Sizes);
BENCHMARK(BM_FilterToThirdAndBack)->Apply(Sizes);
BENCHMARK(BM_PeerFilterToThirdAndBack)->Apply(Sizes);
BENCHMARK(BM_SortBySizeAndBack)->Apply(Sizes);
BENCHMARK(BM_PeerSortBySizeAndBack)->Apply(Sizes);
BENCHMARK(BM_WheelStep)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeerWheelStep)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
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
