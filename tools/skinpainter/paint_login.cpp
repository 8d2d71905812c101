// The login window's pictures: the window's background (433 x 364, with rounded corners), the
// login and register buttons, and the close cross of the title strip.
#include "SkinPainter.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace {

constexpr int kTitleHeight = 25;
constexpr int kFooterTop = 326;

void PaintTitleStrip(QPainter& p, const QSize& size)
{
    QLinearGradient strip(0, 0, 0, kTitleHeight);
    strip.setColorAt(0, Skin::AccentLight);
    strip.setColorAt(1, Skin::Accent);
    p.fillRect(QRect(0, 0, size.width(), kTitleHeight), strip);
    p.setPen(Skin::Paper);
    p.setFont(Skin::Font(12, true));
    p.drawText(QRect(10, 0, 300, kTitleHeight), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Quillfen搜索 · 用户登录"));
}

// A magnifying glass, the program's mark.
void PaintMark(QPainter& p, const QPointF& centre, qreal radius)
{
    // Sizes follow from the radius: at 13 the ring is 4.55 wide and the handle starts 9.75 right
    // of and below the centre, about 13.8 away, so it begins within the ring's stroke.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Skin::Accent, radius * 0.35, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(centre, radius, radius);
    const QPointF handleStart = centre + QPointF(radius * 0.75, radius * 0.75);
    p.drawLine(handleStart, handleStart + QPointF(radius * 0.8, radius * 0.8));
}

void PaintBanner(QPainter& p, const QSize& size)
{
    // The fade runs from y 25 to 110 and ends in Paper, the colour of the form below, so only the
    // line drawn there marks the banner's lower edge.
    QLinearGradient banner(0, kTitleHeight, 0, 110);
    banner.setColorAt(0, Skin::Panel);
    banner.setColorAt(1, Skin::Paper);
    p.fillRect(QRect(0, kTitleHeight, size.width(), 110 - kTitleHeight), banner);
    PaintMark(p, QPointF(58, 64), 13);
    p.setPen(Skin::Ink);
    p.setFont(Skin::Font(24, true));
    p.drawText(QRect(92, 40, 300, 34), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Quillfen搜索"));
    p.setPen(Skin::InkSoft);
    p.setFont(Skin::Font(12));
    p.drawText(QRect(93, 76, 300, 20), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("登录论坛账号，开始搜索资源"));
    p.setPen(QPen(Skin::Line, 1));
    // A one-pixel pen centred on y 110.5 covers exactly row 110; on a whole number antialiasing
    // would spread it over two rows.
    p.drawLine(QPointF(24, 110.5), QPointF(size.width() - 24, 110.5));
}

void PaintFieldCaptions(QPainter& p)
{
    p.setPen(Skin::Ink);
    p.setFont(Skin::Font(14));
    // Beside the user-name field (106, 125, 35 high) and the password field (106, 181).
    p.drawText(QRect(30, 125, 66, 35), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("账  号"));
    p.drawText(QRect(30, 181, 66, 35), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("密  码"));
}

void PaintFooter(QPainter& p, const QSize& size)
{
    // With the registered height of 364 the footer takes the 38 rows from 326 down.
    p.fillRect(QRect(0, kFooterTop, size.width(), size.height() - kFooterTop), Skin::Panel);
    p.setPen(QPen(Skin::Line, 1));
    p.drawLine(QPointF(0, kFooterTop + 0.5), QPointF(size.width(), kFooterTop + 0.5));
    p.setPen(Skin::InkSoft);
    p.setFont(Skin::Font(12));
    p.drawText(QRect(0, kFooterTop, size.width(), size.height() - kFooterTop), Qt::AlignCenter,
               QStringLiteral("还没有账号？点击“注册”免费加入论坛"));
}

void PaintLoginForm(QPainter& p, const QSize& size)
{
    QPainterPath window;
    window.addRoundedRect(QRectF(0, 0, size.width(), size.height()), 5, 5);
    // The clip keeps the square fills of the parts out of the rounded corners, which stay
    // transparent as main left them. Paper goes first because the parts paint over it.
    p.setClipPath(window);
    p.fillRect(QRect(QPoint(0, 0), size), Skin::Paper);
    PaintTitleStrip(p, size);
    PaintBanner(p, size);
    PaintFieldCaptions(p);
    PaintFooter(p, size);
    p.setClipping(false);
    // The outline comes last so that no part covers it; the half-pixel inset keeps its one-pixel
    // stroke wholly inside the picture.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Skin::AccentDark, 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 5, 5);
}

// The buttons sit on the window's white ground, so their corners are white too.
void PaintButton(QPainter& p, const QSize& size, const QString& caption, bool primary)
{
    p.fillRect(QRect(QPoint(0, 0), size), Skin::Paper);
    const QRectF body(0.5, 0.5, size.width() - 1, size.height() - 1);
    if (primary) {
        QLinearGradient fill(0, 0, 0, size.height());
        fill.setColorAt(0, Skin::AccentLight);
        fill.setColorAt(1, Skin::Accent);
        p.setBrush(fill);
        p.setPen(QPen(Skin::AccentDark, 1));
    } else {
        p.setBrush(Skin::Panel);
        p.setPen(QPen(Skin::Accent, 1));
    }
    p.drawRoundedRect(body, 4, 4);
    p.setPen(primary ? Skin::Paper : Skin::Accent);
    p.setFont(Skin::Font(16, true));
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, caption);
}

void PaintLoginButton(QPainter& p, const QSize& size)
{
    PaintButton(p, size, QStringLiteral("登 录"), true);
}

void PaintRegisterButton(QPainter& p, const QSize& size)
{
    PaintButton(p, size, QStringLiteral("注 册"), false);
}

void PaintCloseCross(QPainter& p, const QSize&)
{
    // Two strokes over an 8 x 8 square, centred on (6.5, 8.5) of the 13 x 16 picture. The ground
    // stays transparent, so the title strip shows through.
    p.setPen(QPen(Skin::Paper, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(2.5, 4.5), QPointF(10.5, 12.5));
    p.drawLine(QPointF(10.5, 4.5), QPointF(2.5, 12.5));
}

// Each object registers its picture through its constructor and is not used again. The name
// becomes the file name and the size is handed to the paint function. Transparency is on for the
// form and the cross, which leave pixels unpainted, while the buttons cover their whole picture.
const PictureRegistrar loginForm("LoginForm", 433, 364, PaintLoginForm, true);
const PictureRegistrar loginButton("Login", 100, 38, PaintLoginButton);
const PictureRegistrar registerButton("Register", 100, 38, PaintRegisterButton);
const PictureRegistrar closeCross("CloseButtonPanelBG2", 13, 16, PaintCloseCross, true);

} // namespace
