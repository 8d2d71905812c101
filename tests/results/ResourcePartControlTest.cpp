// The result tile: classification and backgrounds, the geometry of its parts, the caption, size
// and status texts, the tick box, the download button and its painting.
#include "results/ResourcePartControl.h"
#include "results/Panel.h"
#include "results/SkinPixmap.h"
#include "results/TileLabel.h"

#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Tests the tile as two objects: TRPartControl, or TRPartLayoutGroup, holds the state, and a
// TTileWidget shows it once Bind has joined them. Setters on the tile reach the labels and the
// tick box of the bound widget, while clicks on the widget go back to the tile and its handlers.
// Accessors such as CheckBox() lead to the widget's parts and give null while none is bound, so
// tests of geometry and clicks start from TShownTile. Parts lie in nested strips, so some
// positions are first mapped to tile coordinates.
QRect InTile(QWidget* tile, QWidget* part)
{
    return QRect(part->mapTo(tile, QPoint(0, 0)), part->size());
}

// A tile with a widget that shows it, as the list gives one to a tile in or near the view.
struct TShownTile {
    // The tile is declared first, so it is built before the widget and outlives it. Bind runs once
    // both exist.
    TShownTile() { widget.Bind(&tile); }
    TRPartControl tile;
    TTileWidget widget;
};

} // namespace

TEST(Tile, ClassifiesByExtensionAndPicksTheBackground)
{
    struct Case {
        const char* name;
        TRFileType type;
        const char* background;
    };
    // The extension is what follows the last dot: "series.S01.mkv" counts as mkv. A trailing blank
    // belongs to it, so "name.avi " matches nothing, and a backslash after the dot means that the
    // dot was in a folder name. "c:avi" has no dot at all.
    const Case cases[] = {
        {"Movie.AVI", TRFileType::RFTVideo, "1psd_02"},
        {"song.Mp3", TRFileType::RFTMusic, "1psd_03"},
        {"clip.ra", TRFileType::RFTVideo, "1psd_02"},
        {"tune.midi", TRFileType::RFTMusic, "1psd_03"},
        {"tune.mid", TRFileType::RFTMusic, "1psd_03"},
        {"series.S01.mkv", TRFileType::RFTVideo, "1psd_02"},
        {"setup.rar", TRFileType::RFTDefault, "1psd_01"},
        {"no extension", TRFileType::RFTDefault, "1psd_01"},
        {"ends with dot.", TRFileType::RFTDefault, "1psd_01"},
        {"name.avi ", TRFileType::RFTDefault, "1psd_01"},
        {"folder.avi\\readme", TRFileType::RFTDefault, "1psd_01"},
        {"c:avi", TRFileType::RFTDefault, "1psd_01"},
        {"", TRFileType::RFTDefault, "1psd_01"},
        {"movie.\xC3\x84VI", TRFileType::RFTDefault, "1psd_01"}, // only ASCII letters fold
    };
    for (const Case& c : cases) {
        // A new tile for each name, because a kind once found would carry over to the names after
        // it.
        TRPartControl tile;
        tile.SetRExt(QString::fromUtf8(c.name));
        EXPECT_EQ(tile.RFileType(), c.type) << c.name;
        EXPECT_EQ(tile.RExt(), QString::fromUtf8(c.name));
        // Copies of a QPixmap share their cache key, so equal keys mean that the tile holds the
        // very picture LoadResBitmap gives out, not just one that looks the same.
        EXPECT_EQ(tile.Background().cacheKey(), LoadResBitmap(QLatin1String(c.background)).cacheKey()) << c.name;
    }
}

TEST(Tile, AKindOnceFoundStaysWhenALaterNameHasNone)
{
    TRPartControl tile;
    tile.SetRExt(QStringLiteral("a.mp4"));
    // The extension zip has no kind of its own, so this call leaves both the kind and the
    // background of a.mp4 standing.
    tile.SetRExt(QStringLiteral("b.zip"));
    EXPECT_EQ(tile.RFileType(), TRFileType::RFTVideo);
    EXPECT_EQ(tile.Background().cacheKey(), LoadResBitmap(QStringLiteral("1psd_02")).cacheKey());
}

TEST(Tile, PartsSitWhereTheLayoutPutsThem)
{
    TShownTile shown;
    TRPartControl& tile = shown.tile;
    QWidget& widget = shown.widget;
    // The strips fill the height, 24 for the caption and 41 below it, and the download panel ends
    // at the right edge: 264 + 20 = 284.
    EXPECT_EQ(widget.size(), QSize(284, 65));
    EXPECT_EQ(InTile(&widget, tile.DownloadPanel()), QRect(264, 24, 20, 41));
    EXPECT_EQ(tile.SizeLabel()->parentWidget()->geometry(), QRect(0, 24, 284, 41)) << "bottom strip";
    // The tick box and the download button sit on the tile itself (screen readers find them as
    // its children), over the right ends of the strips.
    EXPECT_EQ(tile.CheckBox()->parentWidget(), &widget);
    EXPECT_EQ(tile.DownloadPanel()->parentWidget(), &widget);
    EXPECT_EQ(InTile(&widget, tile.CheckBox()).topLeft(), QPoint(264, 2));
    EXPECT_EQ(tile.CaptionLabel()->parentWidget()->geometry(), QRect(0, 0, 284, 24)) << "caption strip";
    EXPECT_EQ(tile.CaptionLabel()->pos(), QPoint(10, 4));
    // The caption starts at 10 and ends at 10 + 254 = 264, just where the tick box begins, so a
    // long caption does not run under it.
    EXPECT_EQ(tile.CaptionLabel()->width(), 254);
    // 29 is the strip's top at 24 plus 5 inside it. The status label's y of 5 in the next test is
    // measured from the strip.
    EXPECT_EQ(InTile(&widget, tile.SizeLabel()).topLeft(), QPoint(10, 29));
    EXPECT_EQ(tile.DownloadPanel()->cursor().shape(), Qt::PointingHandCursor);
}

TEST(Tile, SizeTextMovesTheStatusFivePixelsToItsRight)
{
    TShownTile shown;
    TRPartControl& tile = shown.tile;
    QWidget& widget = shown.widget;
    tile.SetRSize(QStringLiteral("文件大小：1.5 MB"));
    tile.SetRStatus(QStringLiteral("获取完成"));
    // The right end is x plus width; QRect::right() would be one pixel less and upset the distance
    // of 5.
    const int shortRight = tile.SizeLabel()->x() + tile.SizeLabel()->width();
    EXPECT_GT(tile.SizeLabel()->width(), 0);
    EXPECT_EQ(tile.StatusLabel()->x(), shortRight + 5);
    EXPECT_EQ(tile.StatusLabel()->y(), 5);

    // Only the size text is set here, so the status has to move without a SetRStatus call of its
    // own.
    tile.SetRSize(QStringLiteral("文件大小：1,234,567.89 GB and more"));
    EXPECT_GT(tile.SizeLabel()->x() + tile.SizeLabel()->width(), shortRight);
    EXPECT_EQ(tile.StatusLabel()->x(), tile.SizeLabel()->x() + tile.SizeLabel()->width() + 5);
    EXPECT_EQ(tile.RSize(), QStringLiteral("文件大小：1,234,567.89 GB and more"));
    EXPECT_EQ(tile.RStatus(), QStringLiteral("获取完成"));
    EXPECT_EQ(tile.StatusLabel()->Caption(), QStringLiteral("获取完成"));

    // A font change (the tile put into the window) keeps the rule.
    QFont big = widget.font();
    big.setPixelSize(30);
    // The larger font widens the size label without any text being set, so the tile must place the
    // status again when the font changes.
    widget.setFont(big);
    EXPECT_EQ(tile.StatusLabel()->x(), tile.SizeLabel()->x() + tile.SizeLabel()->width() + 5);
}

TEST(Tile, LongCaptionIsCutAtAWordWithTheWholeCaptionAsTooltip)
{
    TShownTile t;
    TRPartControl& tile = t.tile;
    const QString caption =
        QStringLiteral("The Quite Long Name Of A Resource That Certainly Does Not Fit Into The Strip Of A Tile.mkv");
    tile.SetRCaption(caption);
    EXPECT_EQ(tile.RCaption(), caption);
    EXPECT_EQ(tile.CaptionLabel()->parentWidget()->toolTip(), caption);

    const QString shown = tile.CaptionLabel()->ShownText();
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // The ellipsis is a single QChar, so chopping one character leaves the part of the caption
    // that is shown.
    const QString start = shown.chopped(1);
    // The blank after the shown part proves that the cut fell at the end of a word, and that the
    // blank itself was dropped.
    EXPECT_TRUE(caption.startsWith(start + QLatin1Char(' '))) << "cut at a word: " << shown.toStdString();
    EXPECT_LE(QFontMetrics(tile.CaptionLabel()->font()).horizontalAdvance(shown), 254);

    tile.SetRCaption(QStringLiteral("short.mp3"));
    EXPECT_EQ(tile.CaptionLabel()->ShownText(), QStringLiteral("short.mp3"));
}

TEST(Tile, TooltipShowsTheCaptionAsPlainText)
{
    // What a tooltip label shows of its text: markup when the text looks like markup.
    const auto shownText = [](const QString& tip) {
        QTextDocument doc;
        // Qt's tooltips make the same choice with mightBeRichText, so a caption with tags in it
        // would lose them unless the tile escapes it.
        if (Qt::mightBeRichText(tip))
            doc.setHtml(tip);
        else
            doc.setPlainText(tip);
        return doc.toPlainText();
    };
    // Several of these would change if read as markup: tags would vanish or break the line,
    // "&amp;" would become "&", and the two blanks in "b  c" would shrink to one.
    const char* const captions[] = {
        "<b>粗体</b> 名字.avi",
        "<img src=\"x.png\">.mp3",
        "a<br>b  c.zip",
        "<p>&amp; &lt;x&gt;</p>.rar",
        "<html><body><h1>Title</h1></body></html>",
        "x < y & z > w.mkv",
        "普通的 名字.mp4",
    };
    TShownTile shown;
    TRPartControl& tile = shown.tile;
    QWidget& widget = shown.widget;
    for (const char* c : captions) {
        const QString caption = QString::fromUtf8(c);
        tile.SetRCaption(caption);
        // The tooltip of the caption strip, found from the caption's place as Qt finds it.
        QWidget* w = widget.childAt(20, 10);
        // Qt passes a tooltip event up through the parents until a widget has a tooltip. The point
        // (20, 10) lies on the caption label, while the tooltip hangs on the strip around it.
        while (w && w->toolTip().isEmpty())
            w = w->parentWidget();
        ASSERT_NE(w, nullptr) << c;
        EXPECT_EQ(shownText(w->toolTip()), caption) << c;
        // A caption that does not look like markup must not be escaped, as the escapes would then
        // be shown as they are.
        if (!Qt::mightBeRichText(caption)) {
            EXPECT_EQ(w->toolTip(), caption) << "plain text stays as it is: " << c;
        }
    }
}

TEST(TileLabel, ElidesChineseBetweenCharactersAndLongRunsAnywhere)
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const QString chinese = QStringLiteral("这是一个非常长的中文资源名称用来测试省略号的位置是否正确无误");
    const QString a = ElideAtWordBoundary(chinese, metrics, 120);
    EXPECT_TRUE(a.endsWith(QChar(0x2026)));
    EXPECT_TRUE(chinese.startsWith(a.chopped(1)));
    // The ellipsis counts towards the limit, not only the characters kept.
    EXPECT_LE(metrics.horizontalAdvance(a), 120);

    const QString word = QStringLiteral("Averyveryveryverylongsinglewordwithoutanyspaces.avi");
    const QString b = ElideAtWordBoundary(word, metrics, 100);
    EXPECT_LE(metrics.horizontalAdvance(b), 100);
    EXPECT_TRUE(word.startsWith(b.chopped(1)));
    // A lone ellipsis would pass the two checks above, so some of the word has to remain.
    EXPECT_GT(b.size(), 5);

    // A short first word before a long joined run: the cut goes into the run, not after the word.
    const QString joined = QStringLiteral("舌尖上的中国_Farewell_My_Concubine_1966_BluRay_x264_REMUX.mkv");
    const QString c = ElideAtWordBoundary(joined, metrics, 200);
    EXPECT_LE(metrics.horizontalAdvance(c), 200);
    // The six Chinese characters take about 6 x 12 = 72 pixels, and with the ellipsis still less
    // than 100. A cut right after them would therefore fail here.
    EXPECT_GE(metrics.horizontalAdvance(c), 100);
    EXPECT_TRUE(joined.startsWith(c.chopped(1)));
}

TEST(Tile, CheckedFollowsTheTickBoxBothWays)
{
    TShownTile shown;
    TRPartControl& tile = shown.tile;
    EXPECT_FALSE(tile.RChecked());
    tile.CheckBox()->click();
    EXPECT_TRUE(tile.RChecked());
    tile.SetRChecked(false);
    EXPECT_FALSE(tile.CheckBox()->isChecked());
    tile.SetRChecked(true);
    EXPECT_TRUE(tile.CheckBox()->isChecked());
}

TEST(Tile, DownloadButtonRaisesTheEventWithTheCurrentLink)
{
    TShownTile shown;
    TRPartControl& tile = shown.tile;
    QWidget& widget = shown.widget;
    widget.show();
    int calls = 0;
    TRPartControl* sender = nullptr;
    QString link;
    tile.SetOnDownLoadClick([&](TRPartControl* s, const QString& l) {
        ++calls;
        sender = s;
        link = l;
    });
    // The link is set after the handler, so the tile has to read it when the click comes.
    tile.SetEMuleAddr(QStringLiteral("ed2k://|file|a|1|X|/"));
    QTest::mouseClick(tile.DownloadPanel(), Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sender, &tile);
    EXPECT_EQ(link, QStringLiteral("ed2k://|file|a|1|X|/"));

    QTest::mouseClick(tile.DownloadPanel(), Qt::RightButton);
    EXPECT_EQ(calls, 1) << "only the left button clicks";

    // Clearing the handler must leave the button clickable: the tile has to check for one before
    // it calls it.
    tile.SetOnDownLoadClick(nullptr);
    QTest::mouseClick(tile.DownloadPanel(), Qt::LeftButton);
    EXPECT_EQ(calls, 1) << "no handler, no action";
}

TEST(Tile, LayoutGroupStartsHiddenAndPassingTheFilter)
{
    TRPartLayoutGroup tile;
    EXPECT_FALSE(tile.Visible());
    EXPECT_EQ(tile.Widget(), nullptr);
    EXPECT_TRUE(tile.FilterStatus());
    EXPECT_EQ(tile.RFileType(), TRFileType::RFTDefault);
    EXPECT_EQ(tile.RData(), nullptr);
    TRPartControl plain;
    // The base class starts with the filter status off, so it is TRPartLayoutGroup that turns it
    // on.
    EXPECT_FALSE(plain.FilterStatus());
}

TEST(Tile, KeepsItsStateWithoutAWidgetAndAWidgetShowsTheTileItHas)
{
    // Set while no widget shows them: the tick, the texts and the kind wait in the tile.
    TRPartLayoutGroup a, b;
    int ticks = 0;
    a.SetOnTickChange([&](TRPartControl*) { ++ticks; });
    a.SetRCaption(QStringLiteral("first.avi"));
    a.SetRExt(QStringLiteral("first.avi"));
    a.SetRSize(QStringLiteral("文件大小：1.5 MB"));
    a.SetRStatus(QStringLiteral("获取完成"));
    a.SetRChecked(true);
    // The handler runs for a tick set in code, even with no widget to show it.
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(a.CheckBox(), nullptr);
    b.SetRCaption(QStringLiteral("second.zip"));

    TTileWidget widget;
    widget.Bind(&a);
    EXPECT_EQ(a.Widget(), &widget);
    EXPECT_TRUE(a.CheckBox()->isChecked());
    EXPECT_EQ(a.CaptionLabel()->Caption(), QStringLiteral("first.avi"));
    EXPECT_EQ(a.StatusLabel()->Caption(), QStringLiteral("获取完成"));
    // Bind lays the labels out anew: both texts were set when there was no label to measure.
    EXPECT_EQ(a.StatusLabel()->x(), a.SizeLabel()->x() + a.SizeLabel()->width() + 5);

    // The same widget, taken for another tile, shows that one; the first keeps its state.
    widget.Bind(&b);
    // Binding to b lets go of a, so the accessors of a give null from here on and the parts are
    // reached through the widget.
    EXPECT_EQ(a.Widget(), nullptr);
    EXPECT_EQ(b.Widget(), &widget);
    EXPECT_FALSE(widget.CheckBox()->isChecked());
    EXPECT_EQ(widget.CaptionLabel()->Caption(), QStringLiteral("second.zip"));
    // b was never given a status, so Bind has to clear the text that a left in the label.
    EXPECT_EQ(widget.StatusLabel()->Caption(), QString());
    widget.CheckBox()->click();
    EXPECT_TRUE(b.RChecked());
    EXPECT_TRUE(a.RChecked());
    // Bind unticked the box to show b, which must not reach a as a change: its count stays at the
    // 1 from SetRChecked.
    EXPECT_EQ(ticks, 1) << "showing a tile is no tick";

    // A tile that goes while a widget shows it leaves the widget without one.
    {
        TRPartLayoutGroup c;
        widget.Bind(&c);
    }
    // The tile c ended with the block above. Had the widget kept its pointer, the next paint or
    // click would use a destroyed object.
    EXPECT_EQ(widget.Tile(), nullptr);
}

TEST(Tile, PaintsItsBackgroundAndTheDownloadButtonAt262_24)
{
    // One name for each of the three backgrounds.
    for (const char* name : {"x.zip", "x.avi", "x.mp3"}) {
        TShownTile t;
        TRPartControl& tile = t.tile;
        tile.SetRExt(QLatin1String(name));
        QImage shown(t.widget.size(), QImage::Format_ARGB32_Premultiplied);
        t.widget.render(&shown);

        QImage expected(t.widget.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, so it is filled before the pictures are drawn
        // over it.
        expected.fill(Qt::white);
        {
            QPainter p(&expected);
            p.drawPixmap(0, 0, tile.Background());
            // The button's picture starts at 262, two pixels to the left of its panel at 264.
            p.drawPixmap(262, 24, LoadResBitmap(QStringLiteral("1psd_41")));
        }
        // The bottom strip holds no text here; the caption strip also shows the tick box.
        EXPECT_EQ(shown.copy(0, 24, 284, 41), expected.copy(0, 24, 284, 41)) << name;
        // Only the first 260 pixels are compared, which stops short of the tick box at 264.
        EXPECT_EQ(shown.copy(0, 0, 260, 24), expected.copy(0, 0, 260, 24)) << name;
    }
}
