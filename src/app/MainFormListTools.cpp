// What the user does with a result list beyond the category buttons: sorting it, narrowing it by
// words and size, the count of tiles shown, the recent searches of the search field, and the
// keyboard (Ctrl+F, Esc, Ctrl+A, arrows, Tab, Enter).
#include "app/MainFormUnit.h"

#include "ui_MainFormUnit.h"

#include "login/LoginConfig.h"
#include "platform/CodePage.h"
#include "platform/TestSteps.h"
#include "platform/WindowPlacement.h"
#include "results/Panel.h"
#include "results/ResourcePartControl.h"
#include "results/TileGrid.h"
#include "settings/RecentSearches.h"
#include "settings/WindowChoices.h"
#include "util/ErrorLog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStringListModel>

namespace {

// The file beside config.xml that keeps the recent searches.
QString RecentSearchesFileName()
{
    return QFileInfo(LoginConfigFileName()).absolutePath() + QStringLiteral("/recent-searches.txt");
}

// The file beside config.xml that keeps the sort order, the size range and the window's position.
QString WindowChoicesFileName()
{
    return QFileInfo(LoginConfigFileName()).absolutePath() + QStringLiteral("/window-choices.txt");
}

void LogWindowChoicesNotSaved()
{
    WriteLogLine(ErrorLogName, ToAnsi(QStringLiteral("Cannot save the window's choices: ") + WindowChoicesFileName()),
                 true);
}

// The list stays in memory; only the error log hears of a file that cannot be written.
void LogRecentSearchesNotSaved()
{
    WriteLogLine(ErrorLogName, ToAnsi(QStringLiteral("Cannot save the recent searches: ") + RecentSearchesFileName()),
                 true);
}

// The tile a widget shows a part of (its tick box, a label), or nullptr.
TRPartControl* TileOf(QObject* object)
{
    for (; object; object = object->parent()) {
        if (auto* widget = qobject_cast<TTileWidget*>(object))
            return widget->Tile();
    }
    return nullptr;
}

// The cross of the narrowing field's clear button, drawn here: the style's own is looked up in the
// desktop's icon themes, a slow search through many folders when the window is made.
QIcon ClearCross()
{
    QPixmap cross(16, 16);
    cross.fill(Qt::transparent);
    QPainter painter(&cross);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
    painter.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
    return QIcon(cross);
}

} // namespace

void TMainForm::ConnectListTools()
{
    RestoreChoices();
    connect(ui->SortBox, &QComboBox::currentIndexChanged, this, [this] {
        SortBoxChange();
        RememberListChoices();
    });
    connect(ui->NarrowEdit, &QLineEdit::textChanged, this, [this] { NarrowChange(); });
    connect(ui->SizeRangeBox, &QComboBox::currentIndexChanged, this, [this] {
        NarrowChange();
        RememberListChoices();
    });
    connect(ui->HideDuplicatesBox, &QCheckBox::toggled, this, [this] {
        NarrowChange();
        RememberListChoices();
    });
    ui->NarrowEdit->installEventFilter(this);
    QAction* clearNarrowing = ui->NarrowEdit->addAction(ClearCross(), QLineEdit::TrailingPosition);
    clearNarrowing->setObjectName(QStringLiteral("ClearNarrowing"));
    clearNarrowing->setVisible(false);
    connect(clearNarrowing, &QAction::triggered, ui->NarrowEdit, &QLineEdit::clear);
    connect(ui->NarrowEdit, &QLineEdit::textChanged, clearNarrowing,
            [clearNarrowing](const QString& text) { clearNarrowing->setVisible(!text.isEmpty()); });
    ui->lbl_ShownCount->hide();

    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(find, &QShortcut::activated, this, [this] { FocusNarrowEdit(); });
    // In a text field Ctrl+A keeps selecting its text: the field takes the key first.
    auto* tickAll = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_A), this);
    connect(tickAll, &QShortcut::activated, this, [this] { TickAllShown(); });
    // Likewise Ctrl+C copies a field's text there, and links elsewhere.
    auto* copy = new QShortcut(QKeySequence::Copy, this);
    connect(copy, &QShortcut::activated, this, [this] { CopyShortcut(); });

    FRecent = std::make_unique<TRecentSearches>(RecentSearchesFileName());
    FRecent->Load();
    FRecentModel = new QStringListModel(FRecent->Items(), this);
    // While the list of recent searches is open it takes the keys, and hands Enter to the field
    // itself (after filling in the search chosen, if any), past the window's key handling.
    connect(ui->SearchEdit, &QLineEdit::returnPressed, this, [this] { SearchEnter(); });
}

void TMainForm::RestoreChoices()
{
    FChoices = std::make_unique<TWindowChoices>(WindowChoicesFileName());
    FChoices->Load();
    // Before the boxes are connected, so that restoring saves nothing.
    if (FChoices->SortIndex && *FChoices->SortIndex < ui->SortBox->count()) {
        ui->SortBox->setCurrentIndex(*FChoices->SortIndex);
        SortBoxChange();
    }
    if (FChoices->SizeRangeIndex && *FChoices->SizeRangeIndex < ui->SizeRangeBox->count())
        ui->SizeRangeBox->setCurrentIndex(*FChoices->SizeRangeIndex);
    if (FChoices->HideDuplicates)
        ui->HideDuplicatesBox->setChecked(*FChoices->HideDuplicates);
    if (FChoices->SizeRangeIndex || FChoices->HideDuplicates)
        NarrowChange();
    if (!FChoices->Position) {
        Centre();
        return;
    }
    // Only where the caption strip lands on a screen, and kept inside the part of that screen
    // that windows may use, so that the window can be taken and moved.
    const QRect last(*FChoices->Position, size());
    const QRect caption(last.topLeft(), QSize(width(), 30));
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().intersected(caption).width() >= 100) {
            move(PlaceWindow(screen->availableGeometry(), last, size()));
            return;
        }
    }
    Centre();
}

void TMainForm::RememberListChoices()
{
    FChoices->SortIndex = ui->SortBox->currentIndex();
    FChoices->SizeRangeIndex = ui->SizeRangeBox->currentIndex();
    FChoices->HideDuplicates = ui->HideDuplicatesBox->isChecked();
    if (!FChoices->Save())
        LogWindowChoicesNotSaved();
}

void TMainForm::RememberPosition()
{
    if (!FChoices || FChoices->Position == pos())
        return;
    FChoices->Position = pos();
    if (!FChoices->Save())
        LogWindowChoicesNotSaved();
}

void TMainForm::SortBoxChange()
{
    static constexpr TTileSort kSorts[] = {TTileSort::Arrival, TTileSort::Name, TTileSort::LargestFirst,
                                           TTileSort::SmallestFirst, TTileSort::Kind};
    const int choice = ui->SortBox->currentIndex();
    if (choice < 0 || choice >= static_cast<int>(std::size(kSorts)))
        return;
    FGrid->SetSort(kSorts[choice]);
    ScrollResultsTo(QAbstractSlider::SliderToMinimum);
    LayoutRParts();
    ReachStep("list.sorted"); // for the end-to-end tests (see TestSteps.h)
}

void TMainForm::NarrowChange()
{
    static constexpr TSizeRange kRanges[] = {TSizeRange::Any, TSizeRange::Below100MB, TSizeRange::From100MBTo1GB,
                                             TSizeRange::From1GBTo4GB, TSizeRange::Above4GB};
    TTileNarrowing narrowing;
    narrowing.SetWords(ui->NarrowEdit->text());
    const int range = ui->SizeRangeBox->currentIndex();
    narrowing.SetSizeRange(range >= 0 && range < static_cast<int>(std::size(kRanges)) ? kRanges[range]
                                                                                      : TSizeRange::Any);
    narrowing.SetHideDuplicates(ui->HideDuplicatesBox->isChecked());
    FGrid->SetNarrowing(narrowing);
    ScrollResultsTo(QAbstractSlider::SliderToMinimum);
    LayoutRParts();
    ReachStep("list.narrowed"); // for the end-to-end tests (see TestSteps.h)
}

// "显示 N 个" beside the search total while a filter or the narrowing hides some tiles.
void TMainForm::ShowShownCount()
{
    const std::size_t all = FGrid->Tiles().size();
    const std::size_t shown = FGrid->ShownCount();
    // Screen readers hear how many results the list holds: far from the view, tiles have no
    // widgets to count.
    ui->ScrollBox1->setAccessibleDescription(QStringLiteral("%1 个资源").arg(shown));
    if (all == 0 || shown >= all) {
        ui->lbl_ShownCount->hide();
        return;
    }
    ui->lbl_ShownCount->setText(QStringLiteral("显示 %1 个").arg(shown));
    ui->lbl_ShownCount->show();
}

void TMainForm::TickAllShown()
{
    for (TRPartLayoutGroup* tile : FGrid->Tiles()) {
        if (FGrid->Shows(tile) && !tile->RChecked())
            tile->SetRChecked(true);
    }
}

void TMainForm::FocusNarrowEdit()
{
    ui->NarrowEdit->setFocus(Qt::ShortcutFocusReason);
    ui->NarrowEdit->selectAll();
}

// The search field's list of recent searches. It is made when the field is first used, not with
// the window, which then shows sooner.
QCompleter* TMainForm::RecentCompleter()
{
    if (!FRecentCompleter) {
        FRecentCompleter = new QCompleter(FRecentModel, this);
        FRecentCompleter->setCaseSensitivity(Qt::CaseInsensitive);
        FRecentCompleter->setFilterMode(Qt::MatchContains);
        FRecentCompleter->setMaxVisibleItems(TRecentSearches::kKept);
        FRecentCompleter->setWidget(ui->SearchEdit);
        ui->SearchEdit->setCompleter(FRecentCompleter);
    }
    return FRecentCompleter;
}

void TMainForm::ShowRecentSearches()
{
    if (FRecent->Items().isEmpty())
        return;
    RecentCompleter()->setCompletionPrefix(QString());
    RecentCompleter()->complete();
}

void TMainForm::RememberSearch(const QString& search)
{
    if (!FRecent->Add(search))
        LogRecentSearchesNotSaved();
    // A search chosen from the open list starts while the list still completes the field from
    // its rows: they change once it is done.
    QMetaObject::invokeMethod(
        this, [this] { FRecentModel->setStringList(FRecent->Items()); }, Qt::QueuedConnection);
}

void TMainForm::ClearRecentSearches()
{
    if (!FRecent->Clear())
        LogRecentSearchesNotSaved();
    FRecentModel->setStringList(FRecent->Items());
}

void TMainForm::FocusTile(TRPartControl* tile)
{
    // The tile has its widget once it is in view.
    FGrid->ScrollTo(tile);
    if (QCheckBox* box = tile->CheckBox())
        box->setFocus(Qt::TabFocusReason);
}

bool TMainForm::focusNextPrevChild(bool next)
{
    return TabIntoTiles(next) || QWidget::focusNextPrevChild(next);
}

// Tab from the control before the tiles in the Tab order (the list) focuses the first shown tile,
// Shift+Tab from the one after them the last; true when it did. Tab on a tile itself moves on
// in TileKeyPress and leaves the tiles from the first or the last one.
bool TMainForm::TabIntoTiles(bool next)
{
    // A control that is being hidden hands its focus on here too: that is no Tab.
    QWidget* from = QApplication::focusWidget();
    auto isTileBox = [](const QWidget* w) { return w->objectName() == QLatin1String("TileTickBox"); };
    if (!from || from->window() != this || !from->isVisible() || isTileBox(from))
        return false;
    for (QWidget* w = next ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (isTileBox(w))
            break;
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            return false; // another control comes first
        if (w == this)
            return false;
    }
    const std::vector<TRPartLayoutGroup*> tiles = FGrid->TilesInListOrder();
    TRPartLayoutGroup* target = nullptr;
    for (TRPartLayoutGroup* tile : tiles) {
        if (FGrid->Shows(tile)) {
            target = tile;
            if (next)
                break;
        }
    }
    if (!target)
        return false;
    FocusTile(target);
    return true;
}

// Keys on a tile's tick box (the tile's focus): moving in reading order, Enter, and the context
// menu (Shift+F10 or the menu key) at the tile.
bool TMainForm::TileKeyPress(TRPartControl* tile, QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)
        || (event->key() == Qt::Key_Menu && mods == Qt::NoModifier)) {
        if (TTileWidget* widget = tile->Widget())
            widget->ShowContextMenu(widget->KeyboardMenuPos());
        return true;
    }
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        tile->DownLoadPanelClick();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Backtab:
        step = -1;
        break;
    case Qt::Key_Right:
        step = 1;
        break;
    case Qt::Key_Tab:
        step = (event->modifiers() & Qt::ShiftModifier) ? -1 : 1;
        break;
    case Qt::Key_Up:
        step = -FGrid->Columns();
        break;
    case Qt::Key_Down:
        step = FGrid->Columns();
        break;
    default:
        return false;
    }
    if (TRPartControl* next = FGrid->ShownNeighbour(tile, step)) {
        FocusTile(next);
        ReachStep("list.focus-moved"); // for the end-to-end tests (see TestSteps.h)
    } else if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        return false; // out of the list, as Tab leaves any other control
    return true;
}

// The window's filter for the list tools; true when the event is taken.
bool TMainForm::ListToolsEvent(QObject* watched, QEvent* event)
{
    if (watched == ui->NarrowEdit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        ui->NarrowEdit->clear();
        return true;
    }
    if (watched == ui->SearchEdit) {
        // The field completes what is typed from its first key, focus or click on.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::KeyPress
            || event->type() == QEvent::MouseButtonPress)
            RecentCompleter();
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down
            && !FRecentCompleter->popup()->isVisible()) {
            ShowRecentSearches();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress && ui->SearchEdit->text().isEmpty()) {
            ShowRecentSearches();
            return false;
        }
        if (event->type() == QEvent::ContextMenu) {
            std::unique_ptr<QMenu> menu(ui->SearchEdit->createStandardContextMenu());
            menu->addSeparator();
            QAction* clear = menu->addAction(QStringLiteral("清除搜索记录"), this, [this] { ClearRecentSearches(); });
            clear->setEnabled(!FRecent->Items().isEmpty());
            menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress && qobject_cast<QCheckBox*>(watched)) {
        if (TRPartControl* tile = TileOf(watched))
            return TileKeyPress(tile, static_cast<QKeyEvent*>(event));
    }
    return false;
}
