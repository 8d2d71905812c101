#pragma once
// The result tile: one found resource, shown as a 284 x 65 skinned tile with its name on the
// caption strip, a tick box at the top right, the size and a status text on the bottom strip and
// a download button at the bottom right. It classifies the resource by the extension of its name
// (video, music or other) and shows the matching background.
//
// TRPartControl is the tile itself: every result has one for as long as the list shows it, with
// all its data and state (tick, status text, handlers, its cell in the list). It holds widgets
// only while it is in or near the view: the list binds a TTileWidget to it then (made anew or
// taken from the ones that tiles far away gave up), so a long list costs widgets for one screen.
// Everything a user sees or does on a tile lives in the tile, so it shows the same on whichever
// widget it gets.
//
// The tile keeps a non-owning pointer to the record it shows (RData); destroying the tile never
// touches the record.
#include "results/TileOrder.h"
#include "settings/UnitTypeDefs.h"

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>

class QCheckBox;
class QMenu;
class TPanel;
class TTileLabel;
class TTileWidget;
class TRPartControl;

using TOnDownloadClick = std::function<void(TRPartControl* sender, const QString& eMuleAddr)>;
using TTileAction = std::function<void(TRPartControl* sender)>;

// A tooltip that shows text exactly as written, also when it looks like markup.
QString PlainToolTip(const QString& text);

extern const char* const VideoExtensions[17];
extern const char* const MusicExtensions[18];

class TRPartControl : public QObject {
    Q_OBJECT
public:
    static constexpr int kTileWidth = 284;
    static constexpr int kTileHeight = 65;

    TRPartControl();
    ~TRPartControl() override;

    QString RCaption() const { return FRCaption; }
    void SetRCaption(const QString& value);
    QString RSize() const { return FRSize; }
    void SetRSize(const QString& value);
    // The byte count RSize names, read once when it is set; empty when it names none.
    std::optional<double> RSizeBytes() const { return FRSizeBytes; }
    TTileSortKey SortKey() const { return {FRCaption, FRSizeBytes, FRFileType}; }
    QString RStatus() const { return FRStatus; }
    void SetRStatus(const QString& value);
    // The marks of what became of the tile's link: handed over to the download manager, and a
    // duplicate of an earlier result. Each shows as a small picture in the bottom strip; a
    // duplicate also says so before its status text (ShownStatus).
    bool HandedOver() const { return FHandedOver; }
    void SetHandedOver(bool value);
    bool Duplicate() const { return FDuplicate; }
    void SetDuplicate(bool value);
    // What the status line shows: RStatus, after "重复" on a duplicate.
    QString ShownStatus() const;
    QString EMuleAddr() const { return FEMuleAddr; }
    void SetEMuleAddr(const QString& value) { FEMuleAddr = value; }
    bool RChecked() const { return FRChecked; }
    void SetRChecked(bool value);
    QString RExt() const { return FRExt; }
    void SetRExt(const QString& value);
    TRFileType RFileType() const { return FRFileType; }
    TSearchObj* RData() const { return FRData; }
    void SetRData(TSearchObj* value) { FRData = value; }
    QString RSearchUrl() const { return FRSearchUrl; }
    void SetRSearchUrl(const QString& value) { FRSearchUrl = value; }
    bool FilterStatus() const { return FFilterStatus; }
    void SetFilterStatus(bool value) { FFilterStatus = value; }
    const TOnDownloadClick& OnDownLoadClick() const { return FOnDownLoadClick; }
    void SetOnDownLoadClick(const TOnDownloadClick& value) { FOnDownLoadClick = value; }
    // The context menu's first two entries call these; the window sets them.
    const TTileAction& OnCopyLinkClick() const { return FOnCopyLinkClick; }
    void SetOnCopyLinkClick(const TTileAction& value) { FOnCopyLinkClick = value; }
    const TTileAction& OnOpenPageClick() const { return FOnOpenPageClick; }
    void SetOnOpenPageClick(const TTileAction& value) { FOnOpenPageClick = value; }
    // "复制勾选的下载链接" calls this; the window sets it.
    const TTileAction& OnCopyTickedClick() const { return FOnCopyTickedClick; }
    void SetOnCopyTickedClick(const TTileAction& value) { FOnCopyTickedClick = value; }
    // Called whenever the tick changes, by the user or by RChecked.
    const TTileAction& OnTickChange() const { return FOnTickChange; }
    void SetOnTickChange(const TTileAction& value) { FOnTickChange = value; }

    // The context menu as it stands now: "复制下载链接", "复制名称" (the caption, to the
    // clipboard), "复制勾选的下载链接", "打开资源页面" (only for a resource with a detail page) and
    // "勾选" or "取消勾选". The caller owns the menu.
    QMenu* CreateContextMenu(QWidget* parent);

    // The kind of a name by its extension; sets RFileType when the kind is video or music.
    TRFileType GetFileTypeByName(const QString& name);

    // What a click on the download button does (Enter on a focused tile does it too).
    void DownLoadPanelClick();
    const QPixmap& Background() const { return FBGBitmap; }

    // Whether the list shows the tile, and its cell in the list's coordinates (set by the list's
    // layout; a tile is hidden until the list places it).
    bool Visible() const { return FVisible; }
    QRect Cell() const { return QRect(FCellTopLeft, QSize(kTileWidth, kTileHeight)); }
    std::size_t ShownIndex() const { return FShownIndex; }
    void SetPlace(bool visible, QPoint cellTopLeft = QPoint(), std::size_t shownIndex = 0);

    // The widget that shows the tile now, or nullptr while it is far from the view; and its
    // sub-controls through it (nullptr without one).
    TTileWidget* Widget() const { return FWidget; }
    TTileLabel* CaptionLabel() const;
    TTileLabel* SizeLabel() const;
    TTileLabel* StatusLabel() const;
    QCheckBox* CheckBox() const;
    TPanel* DownloadPanel() const;
    // Whether the tile shows the frame that marks the keyboard focus (on its tick box).
    bool FocusMarked() const;

private:
    friend class TTileWidget;

    QString FEMuleAddr;
    QString FRCaption;
    QString FRStatus;
    QString FRSize;
    std::optional<double> FRSizeBytes;
    QPixmap FBGBitmap;
    QString FRExt;
    TOnDownloadClick FOnDownLoadClick;
    TTileAction FOnCopyLinkClick;
    TTileAction FOnOpenPageClick;
    TTileAction FOnCopyTickedClick;
    TTileAction FOnTickChange;
    TSearchObj* FRData = nullptr;
    QString FRSearchUrl;
    TTileWidget* FWidget = nullptr;
    QPoint FCellTopLeft;
    std::size_t FShownIndex = 0;
    TRFileType FRFileType = TRFileType::RFTDefault;
    bool FRChecked = false;
    bool FHandedOver = false;
    bool FDuplicate = false;
    bool FFilterStatus = false;
    bool FVisible = true;
};

// The tile the main window creates for every result: hidden, and passing the filter, so that the
// window's layout pass decides when it shows.
class TRPartLayoutGroup : public TRPartControl {
    Q_OBJECT
public:
    TRPartLayoutGroup();
};

// The widgets of a tile in or near the view: the caption and bottom strips, the labels, the tick
// box and the download button, painted with the tile's background. Bound to one tile at a time.
class TTileWidget : public QWidget {
    Q_OBJECT
public:
    explicit TTileWidget(QWidget* parent = nullptr);
    ~TTileWidget() override;

    TRPartControl* Tile() const { return FTile; }
    // Shows tile (which gives up any widget it had); nullptr leaves the widget without a tile.
    void Bind(TRPartControl* tile);
    // While the user works with the widget (the keyboard focus, a menu open on it, a pressed
    // mouse) it keeps its tile, wherever the list scrolls.
    bool InUse() const;

    TTileLabel* CaptionLabel() const { return RCaptionLabel; }
    TTileLabel* SizeLabel() const { return RSizeLabel; }
    TTileLabel* StatusLabel() const { return RStatusLabel; }
    QCheckBox* CheckBox() const { return FCheckBox; }
    TPanel* DownloadPanel() const { return FBottomRightPanel; }
    bool FocusMarked() const;

    // Opens the tile's context menu at globalPos (KeyboardMenuPos for one asked for by a key).
    void ShowContextMenu(QPoint globalPos);
    QPoint KeyboardMenuPos() const;

    void ShowCaption();
    void ShowSize();
    void ShowStatus();
    void ShowChecked();
    void ShowMarks();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateParts();
    void PlaceStatusLabel();

    TRPartControl* FTile = nullptr;
    TTileLabel* RCaptionLabel = nullptr;
    TTileLabel* RSizeLabel = nullptr;
    TTileLabel* RStatusLabel = nullptr;
    QCheckBox* FCheckBox = nullptr;
    QWidget* FFocusFrame = nullptr; // made when the tile first has the focus
    TPanel* FTopPanel = nullptr;
    TPanel* FTopRightPanel = nullptr;
    TPanel* FTopPanelBottom = nullptr;
    TPanel* FBottomPanel = nullptr;
    TPanel* FBottomRightPanel = nullptr;
    QPixmap FDownLoadBtnBitmap;
    QPixmap FHandedOverBitmap;
    QPixmap FDuplicateBitmap;
    QPointer<QMenu> FMenu; // the context menu while it is open
};
