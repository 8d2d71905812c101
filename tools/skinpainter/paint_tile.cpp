// The result tile's pictures: the three backgrounds (other kinds, video, music) and the download
// button. A tile is 284 x 65; rows touch, so every background draws its card in the top 61 rows
// and leaves the rest white, which keeps a gap between rows whatever the picture's height.
#include "SkinPainter.h"

#include <QPainterPath>

namespace {

constexpr int kCardHeight = 61;
constexpr int kStripHeight = 24; // the caption strip; the tile's bottom strip starts at y 24

void PaintCard(QPainter& p, const QSize& s, const QColor& strip, const QColor& body)
{
    p.fillRect(QRect(QPoint(0, 0), s), Skin::Paper);
    const QRectF card(0.5, 0.5, 283, kCardHeight - 1);
    QPainterPath outline;
    outline.addRoundedRect(card, 4, 4);
    p.save();
    p.setClipPath(outline);
    p.fillRect(card, body);
    p.fillRect(QRectF(0, 0, 284, kStripHeight), strip);
    // A lighter line under the strip gives it some depth.
    p.fillRect(QRectF(0, kStripHeight, 284, 1), strip.lighter(135));
    p.restore();
    p.setPen(QPen(strip.lighter(120), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
}

void PaintDefaultTile(QPainter& p, const QSize& s)
{
    PaintCard(p, s, Skin::OtherAccent, Skin::Panel);
}

void PaintVideoTile(QPainter& p, const QSize& s)
{
    PaintCard(p, s, Skin::VideoAccent, Skin::Video);
    // A play mark in the bottom strip, left of the download button.
    p.setPen(Qt::NoPen);
    QColor mark(Skin::VideoAccent);
    mark.setAlpha(60);
    p.setBrush(mark);
    QPainterPath play;
    play.moveTo(242, 44);
    play.lineTo(254, 51);
    play.lineTo(242, 58);
    play.closeSubpath();
    p.drawPath(play);
}

void PaintMusicTile(QPainter& p, const QSize& s)
{
    PaintCard(p, s, Skin::MusicAccent, Skin::Music);
    QColor mark(Skin::MusicAccent);
    mark.setAlpha(70);
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    p.drawEllipse(QRectF(240, 51, 7, 6));
    p.setPen(QPen(mark, 1.6));
    p.drawLine(QPointF(246.2, 54), QPointF(246.2, 42));
    p.drawLine(QPointF(246.2, 42), QPointF(252, 45));
}

void PaintDownloadButton(QPainter& p, const QSize&)
{
    // Drawn at (262, 24) of the tile, just under the caption strip.
    p.setPen(Qt::NoPen);
    p.setBrush(Skin::Accent);
    p.drawRoundedRect(QRectF(2, 4, 16, 16), 3, 3);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(10, 7.5), QPointF(10, 14.5));
    p.drawPolyline(QPolygonF({QPointF(6.5, 11.5), QPointF(10, 15), QPointF(13.5, 11.5)}));
    p.drawLine(QPointF(6, 17), QPointF(14, 17));
}

// The marks a tile wears in its bottom strip, 14 x 14 on any of the three backgrounds: a tile
// whose link went to the download manager (a check in a green disc), and a tile that repeats an
// earlier result (two cards, one behind the other, in the secondary ink).
void PaintHandedOverMark(QPainter& p, const QSize& s)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2f, 0x9e, 0x5b));
    p.drawEllipse(QRectF(0.5, 0.5, s.width() - 1, s.height() - 1));
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(3.8, 7.3), QPointF(6, 9.6), QPointF(10.4, 4.8)}));
}

void PaintDuplicateMark(QPainter& p, const QSize&)
{
    p.setPen(QPen(Skin::InkSoft, 1.2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(4.6, 0.6, 8.8, 8.8), 1.6, 1.6);
    p.drawRoundedRect(QRectF(0.6, 4.6, 8.8, 8.8), 1.6, 1.6);
}

const PictureRegistrar kTile("1psd_01", 284, 65, PaintDefaultTile);
const PictureRegistrar kVideo("1psd_02", 284, 61, PaintVideoTile);
const PictureRegistrar kMusic("1psd_03", 285, 70, PaintMusicTile);
const PictureRegistrar kDownload("1psd_41", 19, 22, PaintDownloadButton, true);
const PictureRegistrar kHandedOver("TileHandedOverMark", 14, 14, PaintHandedOverMark, true);
const PictureRegistrar kDuplicate("TileDuplicateMark", 14, 14, PaintDuplicateMark, true);

} // namespace
