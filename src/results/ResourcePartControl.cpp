#include "results/ResourcePartControl.h"

#include "platform/TestSteps.h"
#include "results/Panel.h"
#include "results/SkinPixmap.h"
#include "results/TileLabel.h"
#include "results/TileStatusTexts.h"
#include "util/AsciiText.h"
#include "util/FileSize.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QTextDocument>

const char* const VideoExtensions[17] = {"avi", "mpeg", "mpg", "dat", "ra",  "rm",  "rmvb", "mov", "qt",
                                         "asf", "wmv",  "3gp", "ts",  "vob", "mkv", "tp",   "mp4"};
const char* const MusicExtensions[18] = {"mp3",  "wma", "aac", "ac3", "ogg", "flac", "ape", "m4a", "amr",
                                         "midi", "mid", "mka", "cda", "voc", "aif",  "svx", "snd", "vqf"};

namespace {

constexpr int kBottomStripHeight = 41;
constexpr int kRightColumnWidth = 20;

// The marks' pictures sit in a row under the status line, ending left of the kind's picture
// (drawn from x 240 in the video and music backgrounds): the handed-over mark rightmost, the
// duplicate's left of it, or in its place.
constexpr int kMarkSize = 14;
constexpr int kMarkStep = kMarkSize + 4;
constexpr QPoint kRightMark(222, 45);

QRect MarksArea()
{
    return QRect(kRightMark.x() - kMarkStep, kRightMark.y(), kMarkStep + kMarkSize, kMarkSize);
}

} // namespace

namespace {

// From the last "." after the last "\" or ":" to the end; empty without such a ".".
QStringView ExtensionOf(QStringView name)
{
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name[i];
        if (c == QLatin1Char('.'))
            return name.sliced(i);
        if (c == QLatin1Char('\\') || c == QLatin1Char(':'))
            break;
    }
    return {};
}

// Whether ext is "." and an entry of the table (entries in lower case), A-Z taken as a-z.
template <std::size_t N>
bool InTable(QStringView ext, const char* const (&table)[N])
{
    if (ext.isEmpty())
        return false;
    const QStringView rest = ext.sliced(1);
    for (const char* entry : table) {
        qsizetype i = 0;
        while (i < rest.size() && entry[i] != '\0' && AsciiLower(rest[i].unicode()) == char16_t(entry[i]))
            ++i;
        if (i == rest.size() && entry[i] == '\0')
            return true;
    }
    return false;
}

} // namespace

QString PlainToolTip(const QString& text)
{
    // Tooltips read text that looks like markup as markup; a name from the resource site is
    // shown as it is. Kept on one line with its spaces, as plain text would be.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

TRPartControl::TRPartControl() : FBGBitmap(LoadResBitmap(QStringLiteral("1psd_01")))
{
}

TRPartControl::~TRPartControl()
{
    if (FWidget)
        FWidget->Bind(nullptr);
}

void TRPartControl::SetRCaption(const QString& value)
{
    FRCaption = value;
    if (FWidget)
        FWidget->ShowCaption();
}

void TRPartControl::SetRSize(const QString& value)
{
    FRSize = value;
    FRSizeBytes = SizeTextBytes(value);
    if (FWidget)
        FWidget->ShowSize();
}

void TRPartControl::SetRStatus(const QString& value)
{
    FRStatus = value;
    if (FWidget)
        FWidget->ShowStatus();
}

void TRPartControl::SetHandedOver(bool value)
{
    if (FHandedOver == value)
        return;
    FHandedOver = value;
    if (FWidget)
        FWidget->ShowMarks();
}

void TRPartControl::SetDuplicate(bool value)
{
    if (FDuplicate == value)
        return;
    FDuplicate = value;
    if (FWidget) {
        FWidget->ShowStatus();
        FWidget->ShowMarks();
    }
}

QString TRPartControl::ShownStatus() const
{
    if (!FDuplicate)
        return FRStatus;
    return FRStatus.isEmpty() ? kTileDuplicate : kTileDuplicate + QStringLiteral("，") + FRStatus;
}

void TRPartControl::SetRChecked(bool value)
{
    if (FRChecked == value)
        return;
    FRChecked = value;
    if (FWidget)
        FWidget->ShowChecked();
    if (FOnTickChange)
        FOnTickChange(this);
}

void TRPartControl::SetRExt(const QString& value)
{
    FRExt = value;
    switch (GetFileTypeByName(value)) {
    case TRFileType::RFTVideo:
        FBGBitmap = LoadResBitmap(QStringLiteral("1psd_02"));
        break;
    case TRFileType::RFTMusic:
        FBGBitmap = LoadResBitmap(QStringLiteral("1psd_03"));
        break;
    default:
        return;
    }
    if (FWidget)
        FWidget->update();
}

TRFileType TRPartControl::GetFileTypeByName(const QString& name)
{
    const QStringView ext = ExtensionOf(name);
    if (InTable(ext, VideoExtensions))
        return FRFileType = TRFileType::RFTVideo;
    if (InTable(ext, MusicExtensions))
        return FRFileType = TRFileType::RFTMusic;
    return TRFileType::RFTDefault;
}

void TRPartControl::SetPlace(bool visible, QPoint cellTopLeft, std::size_t shownIndex)
{
    FVisible = visible;
    FCellTopLeft = cellTopLeft;
    FShownIndex = shownIndex;
}

TTileLabel* TRPartControl::CaptionLabel() const
{
    return FWidget ? FWidget->CaptionLabel() : nullptr;
}

TTileLabel* TRPartControl::SizeLabel() const
{
    return FWidget ? FWidget->SizeLabel() : nullptr;
}

TTileLabel* TRPartControl::StatusLabel() const
{
    return FWidget ? FWidget->StatusLabel() : nullptr;
}

QCheckBox* TRPartControl::CheckBox() const
{
    return FWidget ? FWidget->CheckBox() : nullptr;
}

TPanel* TRPartControl::DownloadPanel() const
{
    return FWidget ? FWidget->DownloadPanel() : nullptr;
}

bool TRPartControl::FocusMarked() const
{
    return FWidget && FWidget->FocusMarked();
}

void TRPartControl::DownLoadPanelClick()
{
    if (FOnDownLoadClick) {
        auto handler = FOnDownLoadClick; // the handler clears and restores itself
        handler(this, FEMuleAddr);
    }
}

QMenu* TRPartControl::CreateContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // The entries act on the tile only while it exists: a new search may free it while the menu
    // is open.
    QPointer<TRPartControl> self(this);
    QAction* copy = menu->addAction(QStringLiteral("复制下载链接"));
    copy->setObjectName(QStringLiteral("CopyLinkAction"));
    QObject::connect(copy, &QAction::triggered, menu, [self] {
        if (self && self->FOnCopyLinkClick) {
            auto handler = self->FOnCopyLinkClick;
            handler(self);
        }
    });
    QAction* copyName = menu->addAction(QStringLiteral("复制名称"));
    copyName->setObjectName(QStringLiteral("CopyNameAction"));
    QObject::connect(copyName, &QAction::triggered, menu, [self] {
        if (self)
            QGuiApplication::clipboard()->setText(self->FRCaption);
    });
    QAction* copyTicked = menu->addAction(QStringLiteral("复制勾选的下载链接"));
    copyTicked->setObjectName(QStringLiteral("CopyTickedAction"));
    QObject::connect(copyTicked, &QAction::triggered, menu, [self] {
        if (self && self->FOnCopyTickedClick) {
            auto handler = self->FOnCopyTickedClick;
            handler(self);
        }
    });
    if (!FRSearchUrl.isEmpty()) {
        QAction* open = menu->addAction(QStringLiteral("打开资源页面"));
        open->setObjectName(QStringLiteral("OpenPageAction"));
        QObject::connect(open, &QAction::triggered, menu, [self] {
            if (self && self->FOnOpenPageClick) {
                auto handler = self->FOnOpenPageClick;
                handler(self);
            }
        });
    }
    menu->addSeparator();
    QAction* tick = menu->addAction(RChecked() ? QStringLiteral("取消勾选") : QStringLiteral("勾选"));
    tick->setObjectName(QStringLiteral("TickAction"));
    QObject::connect(tick, &QAction::triggered, menu, [self] {
        if (self)
            self->SetRChecked(!self->RChecked());
    });
    return menu;
}

TRPartLayoutGroup::TRPartLayoutGroup()
{
    SetPlace(false);
    SetFilterStatus(true);
}

namespace {

constexpr int kFocusFrameWidth = 2;

// A frame around the whole tile while its tick box has the keyboard focus. It takes no clicks,
// and its shape is the frame alone, so that it never covers a part of the tile.
class TTileFocusFrame : public QWidget {
public:
    explicit TTileFocusFrame(QWidget* tile) : QWidget(tile)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(tile->rect());
        setMask(QRegion(rect())
                - QRegion(rect().adjusted(kFocusFrameWidth, kFocusFrameWidth, -kFocusFrameWidth, -kFocusFrameWidth)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Black with white dashes over it, as around the window's picture buttons: one of them
        // stands out on any tile picture.
        QPainter p(this);
        const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(Qt::black, kFocusFrameWidth));
        p.drawRect(frame);
        p.setPen(QPen(Qt::white, kFocusFrameWidth, Qt::DashLine));
        p.drawRect(frame);
    }
};

QString KindText(TRFileType kind)
{
    switch (kind) {
    case TRFileType::RFTVideo:
        return QStringLiteral("视频");
    case TRFileType::RFTMusic:
        return QStringLiteral("音乐");
    default:
        return QStringLiteral("其他");
    }
}

// What a screen reader finds of a tile: one item named by its caption, its size, kind and status
// as its description, and two children, the tick box and the download button.
class TTileAccessible : public QAccessibleWidget {
public:
    explicit TTileAccessible(TTileWidget* widget) : QAccessibleWidget(widget, QAccessible::ListItem) { }

    QString text(QAccessible::Text t) const override
    {
        const TRPartControl* tile = Widget()->Tile();
        if (!tile)
            return QAccessibleWidget::text(t);
        if (t == QAccessible::Name)
            return tile->RCaption();
        if (t == QAccessible::Description) {
            QStringList parts{tile->RSize(), KindText(tile->RFileType())};
            if (!tile->ShownStatus().isEmpty())
                parts.append(tile->ShownStatus());
            parts.removeAll(QString());
            return parts.join(QStringLiteral("，"));
        }
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return int(Children().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const std::vector<QWidget*> children = Children();
        return index >= 0 && index < int(children.size()) ? QAccessible::queryAccessibleInterface(children[index])
                                                          : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const std::vector<QWidget*> children = Children();
        for (std::size_t i = 0; i < children.size(); ++i)
            if (child && child->object() == children[i])
                return int(i);
        return -1;
    }

private:
    TTileWidget* Widget() const { return static_cast<TTileWidget*>(widget()); }
    std::vector<QWidget*> Children() const { return {Widget()->CheckBox(), Widget()->DownloadPanel()}; }
};

// The download button for screen readers: a button that a press action clicks; its parent is the
// tile.
class TDownloadButtonAccessible : public QAccessibleWidget {
public:
    explicit TDownloadButtonAccessible(QWidget* button) : QAccessibleWidget(button, QAccessible::Button) { }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? QStringLiteral("下载") : QAccessibleWidget::text(t);
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(Tile()); }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction() && Tile()->Tile())
            Tile()->Tile()->DownLoadPanelClick();
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.disabled = !Tile()->Tile() || !Tile()->Tile()->OnDownLoadClick();
        return s;
    }

private:
    TTileWidget* Tile() const { return static_cast<TTileWidget*>(widget()->parentWidget()); }
};

QAccessibleInterface* TileAccessibleFactory(const QString&, QObject* object)
{
    if (auto* tile = qobject_cast<TTileWidget*>(object))
        return new TTileAccessible(tile);
    if (object && object->objectName() == QLatin1String("TileDownloadButton") && object->isWidgetType())
        return new TDownloadButtonAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

TTileWidget::TTileWidget(QWidget* parent) : QWidget(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(TileAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setFixedSize(TRPartControl::kTileWidth, TRPartControl::kTileHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    CreateParts();
}

TTileWidget::~TTileWidget()
{
    Bind(nullptr);
}

void TTileWidget::Bind(TRPartControl* tile)
{
    if (tile == FTile)
        return;
    delete FMenu.data(); // a menu belongs to the tile it was opened on
    if (FTile)
        FTile->FWidget = nullptr;
    FTile = tile;
    if (!FTile)
        return;
    if (FTile->FWidget)
        FTile->FWidget->Bind(nullptr);
    FTile->FWidget = this;
    if (FFocusFrame)
        FFocusFrame->hide();
    ShowCaption();
    ShowSize();
    ShowStatus();
    ShowChecked();
    update();
}

bool TTileWidget::InUse() const
{
    if (FMenu)
        return true;
    const QWidget* focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus))
        return true;
    const QWidget* grabber = QWidget::mouseGrabber();
    return grabber && (grabber == this || isAncestorOf(grabber));
}

bool TTileWidget::FocusMarked() const
{
    return FFocusFrame && FFocusFrame->isVisibleTo(this);
}

bool TTileWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FCheckBox && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // A menu opened on the tile takes the focus for a while: the tile stays marked.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason)
            return QWidget::eventFilter(watched, event);
        const bool focused = event->type() == QEvent::FocusIn;
        if (focused && !FFocusFrame)
            FFocusFrame = new TTileFocusFrame(this);
        if (FFocusFrame) {
            FFocusFrame->setVisible(focused);
            FFocusFrame->raise();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TTileWidget::CreateParts()
{
    constexpr int kTileWidth = TRPartControl::kTileWidth;
    constexpr int kTileHeight = TRPartControl::kTileHeight;
    // The strips are placed directly: the tile never changes its size.
    FTopPanel = new TPanel(this);
    FTopPanel->setGeometry(0, 0, kTileWidth, kTileHeight - kBottomStripHeight);

    FBottomPanel = new TPanel(this);
    FBottomPanel->setGeometry(0, kTileHeight - kBottomStripHeight, kTileWidth, kBottomStripHeight);

    // The download button and the tick box sit on the tile itself over their strips, so that
    // screen readers find them as the tile's children.
    FBottomRightPanel = new TPanel(this);
    FBottomRightPanel->setObjectName(QStringLiteral("TileDownloadButton"));
    FBottomRightPanel->setGeometry(kTileWidth - kRightColumnWidth, FBottomPanel->y(), kRightColumnWidth,
                                   kBottomStripHeight);
    FBottomRightPanel->setCursor(Qt::PointingHandCursor);
    FBottomRightPanel->OnClick = [this](TPanel*) {
        if (FTile)
            FTile->DownLoadPanelClick();
    };

    const int topHeight = FTopPanel->height();
    FTopPanelBottom = new TPanel(FTopPanel);
    FTopPanelBottom->setGeometry(0, 0, kTileWidth - kRightColumnWidth, topHeight);

    FTopRightPanel = new TPanel(FTopPanel);
    FTopRightPanel->setGeometry(kTileWidth - kRightColumnWidth, 0, kRightColumnWidth, topHeight);

    FCheckBox = new QCheckBox(this);
    FCheckBox->setObjectName(QStringLiteral("TileTickBox"));
    FCheckBox->setAccessibleName(QStringLiteral("选择"));
    FCheckBox->move(FTopRightPanel->x(), 2);
    FCheckBox->resize(FCheckBox->sizeHint().boundedTo(QSize(kRightColumnWidth, topHeight - 2)));
    connect(FCheckBox, &QCheckBox::toggled, this, [this](bool checked) {
        if (FTile)
            FTile->SetRChecked(checked);
    });
    FCheckBox->installEventFilter(this); // its focus marks the whole tile

    FDownLoadBtnBitmap = LoadResBitmap(QStringLiteral("1psd_41"));
    FHandedOverBitmap = LoadResBitmap(QStringLiteral("TileHandedOverMark"));
    FDuplicateBitmap = LoadResBitmap(QStringLiteral("TileDuplicateMark"));

    RCaptionLabel = new TTileLabel(FTopPanel);
    RCaptionLabel->setGeometry(10, 4, kTileWidth - 30, QFontMetrics(font()).height());
    RCaptionLabel->SetTextColor(Qt::white);
    RCaptionLabel->SetWordEllipsis(true);

    RSizeLabel = new TTileLabel(FBottomPanel);
    RSizeLabel->move(10, 5);
    RSizeLabel->SetAutoSize(true);

    RStatusLabel = new TTileLabel(FBottomPanel);
    RStatusLabel->SetAutoSize(true);
    PlaceStatusLabel();
}

void TTileWidget::ShowCaption()
{
    RCaptionLabel->SetCaption(FTile->FRCaption);
    FTopPanel->setToolTip(PlainToolTip(FTile->FRCaption));
}

void TTileWidget::ShowSize()
{
    RSizeLabel->SetCaption(FTile->FRSize);
    PlaceStatusLabel();
}

void TTileWidget::ShowStatus()
{
    RStatusLabel->SetCaption(FTile->ShownStatus());
}

void TTileWidget::ShowMarks()
{
    update(MarksArea());
}

void TTileWidget::ShowChecked()
{
    // The tile has its tick already; the box only shows it.
    const QSignalBlocker quiet(FCheckBox);
    FCheckBox->setChecked(FTile->FRChecked);
}

void TTileWidget::PlaceStatusLabel()
{
    RStatusLabel->move(RSizeLabel->x() + RSizeLabel->width() + 5, 5);
}

void TTileWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (FTile)
        p.drawPixmap(0, 0, FTile->FBGBitmap);
    p.drawPixmap(FBottomRightPanel->x() - 2, FTopPanel->y() + FTopPanel->height(), FDownLoadBtnBitmap);
    if (!FTile)
        return;
    QPoint mark = kRightMark;
    if (FTile->FHandedOver) {
        p.drawPixmap(mark, FHandedOverBitmap);
        mark.rx() -= kMarkStep;
    }
    if (FTile->FDuplicate)
        p.drawPixmap(mark, FDuplicateBitmap);
}

void TTileWidget::changeEvent(QEvent* event)
{
    // The labels follow the tile's font; the size label has been resized by now.
    if (event->type() == QEvent::FontChange) {
        RCaptionLabel->resize(RCaptionLabel->width(), QFontMetrics(font()).height());
        PlaceStatusLabel();
    }
    QWidget::changeEvent(event);
}

void TTileWidget::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // A menu asked for from the keyboard opens at the tile, wherever the mouse is.
    ShowContextMenu(event->reason() == QContextMenuEvent::Keyboard ? KeyboardMenuPos() : event->globalPos());
}

QPoint TTileWidget::KeyboardMenuPos() const
{
    return mapToGlobal(QPoint(RCaptionLabel->x(), FTopPanel->height()));
}

void TTileWidget::ShowContextMenu(QPoint globalPos)
{
    if (!FTile || FMenu)
        return;
    // The menu goes when the widget shows another tile, or none (a new search freed the tile),
    // while it is open; meanwhile the widget keeps its tile, wherever the list scrolls.
    FMenu = FTile->CreateContextMenu(this);
    FMenu->exec(globalPos);
    delete FMenu.data();
    ReachStep("tile.menu-closed"); // for the end-to-end tests (see TestSteps.h)
}
