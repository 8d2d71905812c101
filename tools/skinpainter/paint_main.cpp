// The main window's pictures: the frame (top strip, result side, right column), the caption and
// search buttons, the logo, the four category buttons in their normal and selected states and the
// two buttons of the bottom bar.
#include "SkinPainter.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace {

// Where the controls sit, in the coordinates of the picture they are drawn on.
constexpr QRect kSearchEditInTop(35, 45, 536, 30);
constexpr QRect kResultAreaInLeft(22, 20, 658, 445);
constexpr int kBottomBarTopInLeft = 482;

void FillRounded(QPainter& p, const QRectF& r, qreal radius, const QBrush& brush, const QColor& border = QColor())
{
    // A default QColor is invalid, which stands for no border here. Pen and brush stay set on the
    // painter afterwards, so code that draws next sets its own.
    p.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
    p.setBrush(brush);
    p.drawRoundedRect(r, radius, radius);
}

void DrawText(QPainter& p, const QRectF& r, const QString& text, const QFont& font, const QColor& colour,
              int flags = Qt::AlignCenter)
{
    p.setFont(font);
    p.setPen(colour);
    p.drawText(r, flags, text);
}

// The brand mark: a rounded square with a magnifier over a quill-like stroke.
void DrawBrandMark(QPainter& p, const QRectF& r, const QColor& ground, const QColor& ink)
{
    // The mark is laid out on a grid of 16 units across the width, so it scales with r, which has
    // to be square since the height is not used for the glass. In a 40-wide square a unit is 2.5:
    // the ring's centre lies 17.5 in, its radius is 9 and the pen is 4 wide.
    FillRounded(p, r, r.width() * 0.24, ground);
    const qreal u = r.width() / 16.0;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 1.6 * u, Qt::SolidLine, Qt::RoundCap));
    const QPointF c(r.left() + 7 * u, r.top() + 7 * u);
    p.drawEllipse(c, 3.6 * u, 3.6 * u);
    p.drawLine(QPointF(r.left() + 9.7 * u, r.top() + 9.7 * u), QPointF(r.left() + 12.6 * u, r.top() + 12.6 * u));
}

// ---------------------------------------------------------------- frame

void PaintTop(QPainter& p, const QSize& s)
{
    QLinearGradient g(0, 0, 0, s.height());
    g.setColorAt(0, Skin::Accent);
    g.setColorAt(1, Skin::AccentDark);
    p.fillRect(QRect(QPoint(0, 0), s), g);

    // A faint highlight along the very top edge.
    p.fillRect(QRect(0, 0, s.width(), 1), Skin::AccentLight);

    DrawBrandMark(p, QRectF(12, 8, 20, 20), Qt::white, Skin::Accent);
    DrawText(p, QRectF(40, 6, 300, 24), QStringLiteral("Quillfen搜索"), Skin::Font(14, true), Qt::white,
             Qt::AlignLeft | Qt::AlignVCenter);

    // A soft halo around the search field, which draws its own white box.
    QColor halo(Qt::white);
    halo.setAlpha(60);
    // The field's rectangle grown by 3 on each side, from (35, 45, 536, 30) to (32, 42, 542, 36).
    // Alpha 60 of 255 lays about a quarter of white over the gradient.
    FillRounded(p, QRectF(kSearchEditInTop).adjusted(-3, -3, 3, 3), 5, halo);
}

// The panel's ground, with the shadow that the top strip casts on it.
void PaintPanelUnderTop(QPainter& p, const QSize& s)
{
    p.fillRect(QRect(QPoint(0, 0), s), Skin::Panel);
    for (int i = 0; i < 4; ++i) {
        QColor shade(Skin::AccentDark);
        shade.setAlpha(40 - i * 10);
        p.fillRect(QRect(0, i, s.width(), 1), shade);
    }
}

void PaintLeft(QPainter& p, const QSize& s)
{
    PaintPanelUnderTop(p, s);
    // The result area (the list itself paints white over the inside).
    FillRounded(p, QRectF(kResultAreaInLeft).adjusted(-1.5, -1.5, 1.5, 1.5), 4, Skin::Paper, Skin::Line);
    // The bottom bar with the result count and the two buttons.
    p.fillRect(QRect(22, kBottomBarTopInLeft - 8, 658, 1), Skin::Line);
    // Separator towards the right column, and the top edge of the white status band below.
    p.fillRect(QRect(s.width() - 1, 0, 1, s.height()), Skin::Line);
    p.fillRect(QRect(0, s.height() - 1, s.width(), 1), Skin::Line);
}

void PaintRight(QPainter& p, const QSize& s)
{
    PaintPanelUnderTop(p, s);

    // A card of hints under the category buttons.
    const QRectF tips(17, 112, 223, 150);
    FillRounded(p, tips.adjusted(0.5, 0.5, -0.5, -0.5), 6, Skin::Paper, Skin::Line);
    p.fillRect(QRectF(tips.left() + 1, tips.top() + 1, 3, 26), Skin::Accent);
    DrawText(p, QRectF(tips.left() + 12, tips.top() + 4, 200, 22), QStringLiteral("使用提示"), Skin::Font(13, true),
             Skin::Ink, Qt::AlignLeft | Qt::AlignVCenter);
    const QStringList lines = {
        QStringLiteral("· 输入关键字后按回车或点“搜索”"),
        QStringLiteral("· 用上方按钮按类别筛选结果"),
        QStringLiteral("· 勾选多个资源后点“批量下载”"),
        QStringLiteral("· 右键点击资源可复制下载链接"),
    };
    qreal y = tips.top() + 34;
    for (const QString& line : lines) {
        DrawText(p, QRectF(tips.left() + 12, y, 205, 20), line, Skin::Font(12), Skin::InkSoft,
                 Qt::AlignLeft | Qt::AlignVCenter);
        y += 26;
    }

    // The white status band along the bottom of the window (the result side's bottom panel is
    // white too); the version label sits in it at (112, 24).
    const int band = s.height() - 41;
    p.fillRect(QRect(0, band, s.width(), 41), Skin::Paper);
    p.fillRect(QRect(0, band, s.width(), 1), Skin::Line);
    DrawBrandMark(p, QRectF(17, band + 23, 14, 14), Skin::Accent, Qt::white);
    DrawText(p, QRectF(36, band + 21, 70, 18), QStringLiteral("Quillfen"), Skin::Font(11, true), Skin::InkSoft,
             Qt::AlignLeft | Qt::AlignVCenter);
}

// ---------------------------------------------------------------- caption and search buttons

void PaintMin(QPainter& p, const QSize&)
{
    // Only the strokes are painted; the ground stays transparent so that the strip behind the
    // button shows.
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3, 10.5), QPointF(11, 10.5));
}

void PaintMax(QPainter& p, const QSize&)
{
    // The window has a fixed size: the button is shown dimmed.
    QColor dim(Qt::white);
    dim.setAlpha(110);
    p.setPen(QPen(dim, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(3, 3.5, 8, 8));
}

void PaintClose(QPainter& p, const QSize&)
{
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 4), QPointF(10.5, 11));
    p.drawLine(QPointF(10.5, 4), QPointF(3.5, 11));
}

// The search button; disabled (while a search runs) it is flat grey with faded writing.
template <bool Disabled>
void PaintSearchButton(QPainter& p, const QSize& s)
{
    // Main calls a paint function with a painter and a size only, so the state is a template
    // argument and each state becomes a function of its own.
    QLinearGradient g(0, 0, 0, s.height());
    g.setColorAt(0, Disabled ? QColor(0xdc, 0xdf, 0xe4) : QColor(0xff, 0x9a, 0x3c));
    g.setColorAt(1, Disabled ? QColor(0xc4, 0xc9, 0xd0) : Skin::MusicAccent);
    // The enabled button passes an invalid colour and so has no border.
    FillRounded(p, QRectF(0.5, 0.5, s.width() - 1, s.height() - 1), 5, g, Disabled ? Skin::Line : QColor());
    const QColor ink = Disabled ? QColor(0x8e, 0x96, 0xa1) : QColor(Qt::white);
    // Magnifier.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QPointF(17, 13.5), 5, 5);
    p.drawLine(QPointF(20.8, 17.3), QPointF(24.5, 21));
    DrawText(p, QRectF(28, 0, 40, s.height()), QStringLiteral("搜索"), Skin::Font(15, true), ink);
}

// The search button while a search runs: its stop control, the same shape in a deep red with a
// stop square.
void PaintStopButton(QPainter& p, const QSize& s)
{
    QLinearGradient g(0, 0, 0, s.height());
    g.setColorAt(0, QColor(0xe8, 0x5a, 0x4f));
    g.setColorAt(1, QColor(0xc0, 0x39, 0x2b));
    FillRounded(p, QRectF(0.5, 0.5, s.width() - 1, s.height() - 1), 5, g, QColor());
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(12.5, 9.5, 10, 10), 1.5, 1.5);
    DrawText(p, QRectF(28, 0, 40, s.height()), QStringLiteral("停止"), Skin::Font(15, true), Qt::white);
}

void PaintLogo(QPainter& p, const QSize& s)
{
    // A card that sits across the top strip and the right column, with a soft shadow.
    for (int i = 3; i >= 1; --i) {
        // Three faint layers, the widest first. Where they overlap they darken each other, so the
        // shadow is strongest next to the card and thins out towards the edge. The card itself
        // must follow, as it covers the middle.
        QColor shade(0, 0, 0, 14);
        FillRounded(p, QRectF(3 - i * 0.5, 3, s.width() - 6 + i, s.height() - 5 + i * 0.7), 8 + i, shade);
    }
    FillRounded(p, QRectF(3, 2, s.width() - 6, s.height() - 6), 8, Skin::Paper);
    DrawBrandMark(p, QRectF(14, 16, 40, 40), Skin::Accent, Qt::white);
    DrawText(p, QRectF(62, 12, 124, 26), QStringLiteral("Quillfen"), Skin::Font(20, true), Skin::AccentDark,
             Qt::AlignLeft | Qt::AlignVCenter);
    DrawText(p, QRectF(62, 37, 124, 20), QStringLiteral("资源搜索 · 一键下载"), Skin::Font(12), Skin::InkSoft,
             Qt::AlignLeft | Qt::AlignVCenter);
    p.fillRect(QRectF(14, 66, s.width() - 28, 1), Skin::Line);
    DrawText(p, QRectF(14, 66, s.width() - 28, 15), QStringLiteral("视频 · 音乐 · 软件 · 文档"), Skin::Font(10),
             Skin::InkSoft);
}

// ---------------------------------------------------------------- category buttons

enum class Category { All, Video, Music, Others };

QColor CategoryColour(Category c)
{
    // No default label, so compilers can warn when an enumerator is added without a colour. All
    // leaves the switch and takes the colour below.
    switch (c) {
    case Category::Video:
        return Skin::VideoAccent;
    case Category::Music:
        return Skin::MusicAccent;
    case Category::Others:
        return Skin::OtherAccent;
    case Category::All:
        break;
    }
    return Skin::AccentDark;
}

// Draws in the ink's colour within r, which must be square because vertical positions are taken
// from the width as well. Details on top of a shape use a second colour: white on a coloured icon,
// the category's colour on a white one, which matches the filled button behind it.
void DrawCategoryIcon(QPainter& p, Category c, const QRectF& r, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const qreal x = r.left(), y = r.top(), w = r.width();
    switch (c) {
    case Category::All: {
        // Two cells and a gap of 3 fill the width: at 18 a cell is 7.5 and the second starts at
        // 10.5.
        const qreal cell = (w - 3) / 2;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                p.drawRoundedRect(QRectF(x + i * (cell + 3), y + j * (cell + 3), cell, cell), 2, 2);
        break;
    }
    case Category::Video: {
        p.drawRoundedRect(QRectF(x, y + 2, w, w - 4), 3, 3);
        QPainterPath play;
        play.moveTo(x + w * 0.38, y + w * 0.3);
        play.lineTo(x + w * 0.72, y + w * 0.5);
        play.lineTo(x + w * 0.38, y + w * 0.7);
        play.closeSubpath();
        p.setBrush(ink == Qt::white ? CategoryColour(c) : QColor(Qt::white));
        p.drawPath(play);
        break;
    }
    case Category::Music: {
        // Two note heads, the right one higher. Each stem starts near its head's right edge, and
        // the thicker beam joins the tops, rising to the right.
        p.drawEllipse(QRectF(x + 1, y + w * 0.62, w * 0.36, w * 0.3));
        p.drawEllipse(QRectF(x + w * 0.56, y + w * 0.5, w * 0.36, w * 0.3));
        p.setPen(QPen(ink, 2.2));
        p.drawLine(QPointF(x + 1 + w * 0.34, y + w * 0.76), QPointF(x + 1 + w * 0.34, y + 2));
        p.drawLine(QPointF(x + w * 0.9, y + w * 0.64), QPointF(x + w * 0.9, y - 1 + w * 0.1));
        p.setPen(QPen(ink, 3));
        p.drawLine(QPointF(x + 1 + w * 0.34, y + 3), QPointF(x + w * 0.9, y + w * 0.1 - 1));
        break;
    }
    case Category::Others: {
        QPainterPath doc;
        doc.moveTo(x + 3, y);
        doc.lineTo(x + w * 0.62, y);
        doc.lineTo(x + w - 3, y + w * 0.3);
        doc.lineTo(x + w - 3, y + w);
        doc.lineTo(x + 3, y + w);
        doc.closeSubpath();
        p.drawPath(doc);
        p.setPen(QPen(ink == Qt::white ? CategoryColour(c) : QColor(Qt::white), 1.6));
        // Fixed steps of 4: at width 18 the lines lie at 8.1, 12.1 and 16.1 from the top, just
        // inside the sheet.
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(x + 6, y + w * 0.45 + i * 4), QPointF(x + w - 6, y + w * 0.45 + i * 4));
        break;
    }
    }
}

void PaintCategory(QPainter& p, const QSize& s, Category c, const QString& label, bool selected)
{
    const QRectF box(0.5, 0.5, s.width() - 1, s.height() - 1);
    const QColor colour = CategoryColour(c);
    if (selected) {
        FillRounded(p, box, 6, colour);
    } else {
        p.fillRect(QRect(QPoint(0, 0), s), Skin::Panel);
        FillRounded(p, box, 6, Skin::Paper, Skin::Line);
    }
    // Selection swaps the colours: the category's colour moves from the icon to the button's fill,
    // and icon and label turn white.
    DrawCategoryIcon(p, c, QRectF(10.5, 7, 18, 18), selected ? QColor(Qt::white) : colour);
    DrawText(p, QRectF(0, 29, s.width(), 18), label, Skin::Font(12, selected),
             selected ? QColor(Qt::white) : Skin::Ink);
}

template <Category C, bool Selected>
void PaintCategoryButton(QPainter& p, const QSize& s)
{
    // Indexed by the enumerator's value, so the labels have to stay in the order of Category. The
    // template arguments give each button its own function, as with the search button.
    static const QString labels[] = {QStringLiteral("全部"), QStringLiteral("视频"), QStringLiteral("音乐"),
                                     QStringLiteral("其他")};
    PaintCategory(p, s, C, labels[static_cast<int>(C)], Selected);
}

// ---------------------------------------------------------------- bottom bar buttons

void PaintUntick(QPainter& p, const QSize& s)
{
    // The button is opaque, so its corners take the Panel colour of the ground that PaintLeft
    // paints.
    p.fillRect(QRect(QPoint(0, 0), s), Skin::Panel);
    FillRounded(p, QRectF(0.5, 0.5, s.width() - 1, s.height() - 1), 3, Skin::Paper, Skin::Line);
    DrawText(p, QRectF(0, 0, s.width(), s.height()), QStringLiteral("全不选"), Skin::Font(10), Skin::Ink);
}

void PaintBatchDownload(QPainter& p, const QSize& s)
{
    p.fillRect(QRect(QPoint(0, 0), s), Skin::Panel);
    FillRounded(p, QRectF(0, 0, s.width(), s.height()), 3, Skin::Accent);
    DrawText(p, QRectF(0, 0, s.width(), s.height()), QStringLiteral("批量下载"), Skin::Font(10, true), Qt::white);
}

const PictureRegistrar kTop("TopPanelBG", 950, 86, PaintTop);
const PictureRegistrar kLeft("LeftPanelBG", 697, 523, PaintLeft);
const PictureRegistrar kRight("RightPanelBG", 253, 564, PaintRight);
const PictureRegistrar kMin("MinButtonPanelBG", 14, 15, PaintMin, true);
const PictureRegistrar kMax("MaxButtonPanelBG", 14, 15, PaintMax, true);
const PictureRegistrar kClose("CloseButtonPanelBG", 14, 15, PaintClose, true);
const PictureRegistrar kSearch("SearchButtonPanelBG", 74, 30, PaintSearchButton<false>, true);
const PictureRegistrar kSearchDisabled("SearchButtonPanelBGDisabled", 74, 30, PaintSearchButton<true>, true);
const PictureRegistrar kSearchStop("SearchButtonPanelBGStop", 74, 30, PaintStopButton, true);
const PictureRegistrar kLogo("LogoPanelBG", 190, 87, PaintLogo, true);
const PictureRegistrar kAll("1psd_03_03", 39, 52, PaintCategoryButton<Category::All, false>);
const PictureRegistrar kVideo("1psd_03_05", 39, 52, PaintCategoryButton<Category::Video, false>);
const PictureRegistrar kMusic("1psd_03_07", 39, 52, PaintCategoryButton<Category::Music, false>);
const PictureRegistrar kOthers("1psd_03_09", 39, 52, PaintCategoryButton<Category::Others, false>);
const PictureRegistrar kAll2("1psd_03_03_2", 39, 52, PaintCategoryButton<Category::All, true>);
const PictureRegistrar kVideo2("1psd_03_05_2", 39, 52, PaintCategoryButton<Category::Video, true>);
const PictureRegistrar kMusic2("1psd_03_07_2", 39, 52, PaintCategoryButton<Category::Music, true>);
const PictureRegistrar kOthers2("1psd_03_09_2", 39, 52, PaintCategoryButton<Category::Others, true>);
const PictureRegistrar kUntick("1psd_17", 40, 14, PaintUntick);
const PictureRegistrar kBatch("1psd_18", 57, 14, PaintBatchDownload);

} // namespace

namespace {
// The program's icon (installed with the .desktop file): the brand mark alone.
void PaintIcon(QPainter& p, const QSize& s)
{
    // A margin of 4 leaves a 120-wide square, so a unit of the mark is 7.5.
    DrawBrandMark(p, QRectF(QPointF(4, 4), QSizeF(s.width() - 8, s.height() - 8)), Skin::Accent, Qt::white);
}
const PictureRegistrar kIcon("quillfen", 128, 128, PaintIcon, true);
} // namespace
