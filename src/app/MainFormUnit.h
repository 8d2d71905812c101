#pragma once
// The client's main window: a borderless, skinned 950 x 650 window with the search field at the
// top, the result list in the middle, the category buttons on the right and a bottom bar with the
// result count and the untick and batch download buttons.
//
// Its handlers carry the names under which the rest of the program knows them. Worker threads
// reach it only through its window handle (Handle()), by UM_THREADOVER, UM_UPDATEPROCESS and
// UM_GETSINGLEDETAIL; the handlers run on the window thread.
#include "app/DetailFetches.h"
#include "platform/WindowMessages.h"
#include "results/DuplicateLinks.h"
#include "results/ThunderAgent.h"
#include "settings/UnitTypeDefs.h"
#include "update/UpdateProcessHandler.h"

#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCompleter;
class THttpStop;
class QScrollArea;
class QStringListModel;
class QTimer;
class TImage;
class TPanel;
class TRPartControl;
class TRPartLayoutGroup;
class TRecentSearches;
class TWindowChoices;
class TTileGrid;

namespace Ui {
class TMainForm;
}

// How the window starts the search threads (KeyWords in the code page, the window's handle, and
// the stop that the window's stop control sets). The defaults start TLMBExtractPageThread and
// TLMBSearchThread; tests record the calls instead.
using TSearchPassStart =
    std::function<void(const QByteArray& keyWords, HWND mainHandle, const std::shared_ptr<const THttpStop>& stop)>;
struct TSearchThreadStarter {
    TSearchPassStart FirstPass;
    TSearchPassStart NextPages;
};
TSearchThreadStarter DefaultSearchThreadStarter();

class TMainForm : public QWidget, private IUpdateProcessView {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    HWND Handle() const { return FHandle; }
    const std::vector<TRPartLayoutGroup*>& RPartList() const;

    void SetSearchThreadStarter(TSearchThreadStarter starter) { FStarter = std::move(starter); }
    void SetDetailFetchStarter(TDetailFetchStarter starter) { FDetailStarter = std::move(starter); }
    // How the hand-off creates the download manager's agent (by default aMule's, Ed2kAgent.h).
    void SetThunderAgentFactory(TThunderAgentFactory factory) { FCreateThunderAgent = std::move(factory); }

    // Frame and skin.
    void InitFonts();
    void IniBG();
    static QPixmap CreateBGBitmap(const QString& RName);
    void MinButtonPanelClick();
    void CloseButtonPanelClick();
    void ShutdownApplication();
    void Timer_SetFocusTimer();

    // The search and the result list.
    void SearchButtonPanelClick();
    void UMThreadOver(WPARAM wParam, LPARAM lParam);
    void LayoutRParts();
    void ScrollBox1Resize();
    void Image1Click();
    void Image2Click();
    void Image3Click();
    void Image4Click();
    void Image6Click();
    // Returns true: the wheel is handled.
    bool DoMouseWheel(Qt::KeyboardModifiers shift, int wheelDelta, const QPoint& mousePos);
    void ClearRPartList();
    void ClearSearchResults();
    // True while a search thread runs or a result batch is being turned into tiles. Meanwhile
    // the search button is disabled (a click or Enter starts nothing), further pages are not
    // offered, and the records stay where they are.
    bool SearchBusy() const { return FPass != TSearchPass::None || FBatchesInProgress > 0; }
    // While a pass runs the search button is its stop control, and Esc in the search field stops
    // too: the pass's transfers are aborted, the list shows what had arrived, and what the pass
    // still reports is dropped. A search asked for before the stopped pass has ended starts when
    // it ends (at once, as its transfers fail at once).
    void StopSearch();
    bool SearchButtonStops() const { return FPass != TSearchPass::None && !FPassStopped; }

    // Sorting and narrowing the list, the count of tiles shown, and the keyboard: Ctrl+F goes to
    // the narrowing field and Esc there empties it, Ctrl+A ticks every shown tile, the arrow
    // keys, Tab and Shift+Tab move between tiles in reading order, Enter hands a tile over.
    void SortBoxChange();
    void NarrowChange();
    void TickAllShown();
    void FocusNarrowEdit();
    // The searches the field offers (Down, or a click into the empty field, opens the list).
    const TRecentSearches& RecentSearches() const { return *FRecent; }
    void ClearRecentSearches();
    // The sort order and the size range are kept at every change, the window's position when the
    // window ends; the next window starts with them (the position only on a screen that is still
    // there, else centred).
    void RememberPosition();

    // The hand-off to the download manager.
    void RPartDownLoadClick(TRPartControl* sender, const QString& eMuleAddr);
    void Image7Click();
    bool IsCheckedOverLimit() const;
    void UMGetSingleDetail(WPARAM wParam, LPARAM lParam);
    TRPartControl* FindRPartBySearchUrl(const QString& url) const;

    // Fetching links that tiles lack (the senders of UM_GETSINGLEDETAIL), and the tile's menu.
    void StartSingleDetailFetch(TRPartControl* tile, bool copyOnly);
    void StartDetailBatch();
    void ForgetDetailFetches();
    void CopyTileLink(TRPartControl* tile);
    void CopyTickedLinks();
    void CopyShortcut();
    void OpenTileDetailPage(TRPartControl* tile);

    // The start-up sequence. The entry point gives the window the way to show the login window
    // modally (returning the dialog's result); without one, as in the development entry and in
    // tests of the window alone, showing the window starts nothing.
    void SetLoginDialog(std::function<int()> showModal) { FShowLogin = std::move(showModal); }
    void FormShow();
    void Timer_LoginShowTimer();

    QTimer* Timer_LoginShow() const { return FTimerLoginShow; }
    QTimer* Timer_SetFocus() const { return FTimerSetFocus; }

protected:
    void paintEvent(QPaintEvent* event) override; // FormPaint
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    void ConnectControls();
    void ConnectListTools();
    void ShowShownCount();
    void ShowRecentSearches();
    void RememberSearch(const QString& search);
    void RestoreChoices();
    void RememberListChoices();
    bool TileKeyPress(TRPartControl* tile, QKeyEvent* event);
    bool ListToolsEvent(QObject* watched, QEvent* event);
    void FocusTile(TRPartControl* tile);
    bool TabIntoTiles(bool next);
    void CaptionPanelMouseDown(QMouseEvent* event);
    void CaptionPanelMouseMove(QMouseEvent* event);
    void SearchEditKeyPress(QKeyEvent* event, bool& handled);
    // Enter in the search field: a search, never the stop.
    void SearchEnter();
    // The search button follows SearchBusy(): usable with its handler, or disabled, without one
    // and drawn greyed.
    void ShowSearchButtonState();
    void EndSearchPass();
    void AddBatch(TThreadMessageData* data);
    void AppendTile(TSearchObj* record);
    // The tile that arrived as number arrival has its link now (it came with it, or it was
    // fetched): the tile it makes a duplicate is marked (true when there is one). A fetched link
    // that marks one lays the list out again while duplicates are hidden.
    bool NoteDuplicate(std::size_t arrival);
    void NoteFetchedLink(const TRPartControl* tile);
    void FilterClick(TImage* button, const std::function<bool(const TRPartControl*)>& passes);
    void MarkFilterButton(TImage* button);
    void ShowNormalFilterPictures();
    void ScrollResultsTo(int action);
    void ProcessMessagesNow();
    void ShowHandOffError(const std::exception& error);
    void SetHandOffStatus(const QString& text);
    void ShowHandedOver(int links);
    // The tiles whose links the download manager took: their mark, and status.
    static void MarkHandedOver(const std::vector<TRPartControl*>& tiles, const QString& status);
    void TileTickChanged(TRPartControl* tile);
    int CheckedCount() const;
    void ShowMaxLimitHint();
    QCompleter* RecentCompleter();
    void Info(const QString& text);
    bool AskQuestion(const QString& text);
    enum class SingleDetailUse { Ignore, HandOver, Copy };
    SingleDetailUse TakeSingleDetail(const QString& searchUrl);
    void FinishLinkCopy(TRPartControl* tile, const QString& link, bool failed);
    std::vector<TDetailLinkRequest> MarkedTileRequests(QStringList& urls);
    void RunDetailBatch(std::vector<TDetailLinkRequest> requests, const QStringList& urls);
    bool EndDetailBatch();
    void AfterDetailBatch();
    void ConnectTileMenu(TRPartControl* tile);
    // Makes the tile's download button hand its link over again (RPartDownLoadClick).
    void ArmDownloadButton(TRPartControl* tile);

    // What the update handler sees of the window.
    void SetUpdateStatusText(const QString& text) override;
    void SetUpdateStatusVisible(bool visible) override;
    void EnableFocusTimer() override;
    bool AskYesNo(const QString& text) override { return AskQuestion(text); }
    void ShowInformation(const QString& text) override { Info(text); }
    HWND UpdateWindowHandle() const override { return FHandle; }
    void Relaunch() override;
    void Centre();

    std::unique_ptr<Ui::TMainForm> ui;
    HWND FHandle = 0;
    TSearchThreadStarter FStarter;
    std::function<int()> FShowLogin;
    QTimer* FTimerLoginShow = nullptr;
    QTimer* FTimerSetFocus = nullptr;
    std::unique_ptr<TUpdateProcessHandler> FUpdateProcess;
    TDetailFetches FDetail;
    TDetailFetchStarter FDetailStarter = DefaultDetailFetchStarter();
    TThunderAgentFactory FCreateThunderAgent;

    QPoint OrgP;
    QPoint OrgXY;
    bool FSystemMove = false; // the desktop moves the window in the current caption drag
    QPixmap TopPanelBGBitmap;
    QPixmap LeftPanelBGBitmap;
    QPixmap RightPanelBGBitmap;
    QPixmap MinButtonPanelBGBitmap;
    QPixmap MaxButtonPanelBGBitmap;
    QPixmap SearchButtonPanelBGBitmap;
    QPixmap SearchButtonPanelBGDisabledBitmap;
    QPixmap SearchButtonPanelBGStopBitmap;
    QPixmap LogoPanelBGBitmap;
    QPixmap CloseButtonPanelBGBitmap;
    QPixmap RightPanelButtonAllBitmap;
    QPixmap RightPanelButtonVideoBitmap;
    QPixmap RightPanelButtonMusicBitmap;
    QPixmap RightPanelButtonOthersBitmap;
    QPixmap RightPanelButtonAllBitmap2;
    QPixmap RightPanelButtonVideoBitmap2;
    QPixmap RightPanelButtonMusicBitmap2;
    QPixmap RightPanelButtonOthersBitmap2;
    QPixmap BottomUnSelectAllBitmap;
    QPixmap BottomXLDownLoadBitmap;
    // The result list's tiles, their groups and their layout.
    std::unique_ptr<TTileGrid> FGrid;
    // Which tiles of this search repeat an earlier one's file.
    TDuplicateLinks FDuplicates;
    std::unique_ptr<TRecentSearches> FRecent;
    std::unique_ptr<TWindowChoices> FChoices;
    QStringListModel* FRecentModel = nullptr;
    QCompleter* FRecentCompleter = nullptr;

    // The search thread the window started and whose last message has not been handled yet.
    // One runs at a time: the window starts a pass only while SearchBusy() is false.
    enum class TSearchPass { None, First, NextPages };
    TSearchPass FPass = TSearchPass::None;
    int FBatchesInProgress = 0;
    // The stop of the pass running now; FPassStopped once the user has stopped it, and
    // FSearchAfterStop when a search was asked for before it ended.
    std::shared_ptr<THttpStop> FPassStop;
    bool FPassStopped = false;
    bool FSearchAfterStop = false;
    // The user answered No at the bottom of the list; not asked again before the list has left
    // the bottom or changed.
    bool FOfferDeclined = false;

    qint64 FLastMessageProcessing = 0;
    bool FResizeDetached = false; // ClearRPartList detaches ScrollBox1Resize
    int FTickedCount = 0;         // tiles ticked now, as the bottom bar shows it
};
