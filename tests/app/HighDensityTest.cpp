// The windows on a high-density screen (two device pixels per point): the same layout in points,
// and every skin picture drawn from its picture at twice the size, so that it is sharp.
#include "MainFormFixture.h"

#include "login/LoginUnit.h"
#include "results/Panel.h"
#include "results/SkinPixmap.h"

#include <QImageReader>
#include <QLabel>

// Read by the test program's QApplication, which is made after the program's static objects.
static const bool kTwoPixelsPerPoint = qputenv("QT_SCALE_FACTOR", "2");

namespace {

QImage TwiceSizedPicture(const QString& resourcePath)
{
    QImageReader reader(resourcePath);
    QImage image = reader.read();
    EXPECT_FALSE(image.isNull()) << resourcePath.toStdString();
    return image.convertToFormat(QImage::Format_RGB32);
}

// How many pixels of two pictures of one size differ, beyond a little rounding.
int DifferingPixels(const QImage& a, const QImage& b)
{
    EXPECT_EQ(a.size(), b.size());
    if (a.size() != b.size())
        return a.width() * a.height();
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            differing += std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2
                         || std::abs(qBlue(p) - qBlue(q)) > 2;
        }
    return differing;
}

// The part of a window's picture (in device pixels) at a rectangle given in points.
QImage DevicePart(QWidget* window, const QRect& points)
{
    const QImage grabbed = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(grabbed.devicePixelRatio(), 2);
    return grabbed.copy(points.x() * 2, points.y() * 2, points.width() * 2, points.height() * 2);
}

TEST(HighDensity, SkinPicturesComeAtTwiceTheSizeAndCoverTheSamePoints)
{
    ASSERT_TRUE(kTwoPixelsPerPoint);
    ASSERT_EQ(qApp->devicePixelRatio(), 2);
    struct Case {
        const char* name;
        QSize points;
    };
    for (const Case& c : {Case{"TopPanelBG", {950, 86}}, Case{"1psd_03_07_2", {39, 52}}, Case{"1psd_01", {284, 65}},
                          Case{"1psd_18", {57, 14}}}) {
        const QPixmap picture = LoadResBitmap(QString::fromLatin1(c.name));
        EXPECT_EQ(picture.devicePixelRatio(), 2) << c.name;
        EXPECT_EQ(picture.size(), c.points * 2) << c.name;
        EXPECT_EQ(picture.deviceIndependentSize().toSize(), c.points) << c.name;
    }
}

TEST(HighDensity, TextInThePicturesIsPaintedAtTwiceTheSizeNotEnlarged)
{
    // The login button's text, and the logo's: an enlarged small picture would repeat each pixel.
    for (const char* path : {":/login/Login", ":/skin/LogoPanelBG"}) {
        const QImage plain = TwiceSizedPicture(QString::fromLatin1(path) + QStringLiteral(".png"));
        const QImage twice = TwiceSizedPicture(QString::fromLatin1(path) + QStringLiteral("@2x.png"));
        ASSERT_EQ(twice.size(), plain.size() * 2) << path;
        const QImage enlarged = plain.scaled(twice.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        int differing = 0;
        for (int y = 0; y < twice.height(); ++y)
            for (int x = 0; x < twice.width(); ++x)
                differing += qGray(twice.pixel(x, y)) / 16 != qGray(enlarged.pixel(x, y)) / 16;
        EXPECT_GT(differing, twice.width() * twice.height() / 50) << path;
    }
}

class HighDensityMainForm : public MainFormTest { };

TEST_F(HighDensityMainForm, KeepsItsLayoutInPointsAndDrawsTheSharpPictures)
{
    EXPECT_EQ(form->size(), QSize(950, 650));
    EXPECT_EQ(Find("SearchEdit")->geometry(), QRect(35, 45, 536, 30));
    EXPECT_EQ(Find("Image3")->size(), QSize(40, 52));
    // The caption strip's title, which no control covers: the twice-sized picture, pixel for pixel.
    const QImage top = TwiceSizedPicture(QStringLiteral(":/skin/TopPanelBG@2x.png"));
    EXPECT_EQ(DifferingPixels(DevicePart(form.get(), QRect(10, 2, 300, 30)), top.copy(20, 4, 600, 60)), 0);
    // The category buttons show theirs.
    const auto* music = Find<TImage>("Image3");
    EXPECT_EQ(music->Picture().devicePixelRatio(), 2);
}

TEST(HighDensityLogin, KeepsItsLayoutInPointsAndDrawsTheSharpPictures)
{
    TFormLogin form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kWindowWaitMs));
    EXPECT_EQ(form.size(), QSize(433, 364));
    EXPECT_EQ(form.findChild<QWidget*>(QStringLiteral("edt_LoginID"))->geometry(), QRect(106, 125, 265, 35));
    const QImage background = TwiceSizedPicture(QStringLiteral(":/login/LoginForm@2x.png"));
    // The window's title strip, left of the close button (inside its rounded corners), and the
    // login button.
    EXPECT_EQ(DifferingPixels(DevicePart(&form, QRect(8, 2, 300, 22)), background.copy(16, 4, 600, 44)), 0);
    const auto* login = form.findChild<QLabel*>(QStringLiteral("Img_Login"));
    EXPECT_EQ(login->pixmap().devicePixelRatio(), 2);
    EXPECT_EQ(DifferingPixels(DevicePart(&form, QRect(104, 269, 100, 38)),
                              TwiceSizedPicture(QStringLiteral(":/login/Login@2x.png"))),
              0);
}

} // namespace
