// The result list under the pointer: clicks go to the window at window coordinates and reach
// whatever Qt finds under them, as a real pointer's do - tick boxes under each category filter.
#include "MainFormFixture.h"

#include <QCheckBox>
#include <QWindow>

namespace {

// The list's tiles in four kinds, by i % 4: video, music, other, other. Under each filter some
// group of 50 tiles then shows an odd number, so that its last shown tile stands in the left
// column, beside the first tile of the next group.
QString KindName(int i)
{
    static const char* const ext[] = {"avi", "mp3", "zip", "rar"};
    return QStringLiteral("file%1.%2").arg(i).arg(QLatin1String(ext[i % 4]));
}

} // namespace

class ListPointerTest : public MainFormTest {
protected:
    void DeliverKinds(int n)
    {
        std::vector<TSearchObj*> records;
        for (int i = 0; i < n; ++i)
            records.push_back(Record(KindName(i)));
        DeliverBatch(records);
    }

    QPoint InWindow(QWidget* w, QPoint at) const { return w->mapTo(form.get(), at); }

    // A click of the left button at a point of the window; Qt's hit-testing picks the widget.
    void ClickWindowAt(const QPoint& at) { QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, at); }

    QPoint FilterButton(const char* name) { return InWindow(Find(name), Find(name)->rect().center()); }

    std::vector<TRPartLayoutGroup*> ShownTiles() const
    {
        std::vector<TRPartLayoutGroup*> shown;
        for (TRPartLayoutGroup* tile : form->RPartList())
            if (tile->isVisibleTo(List()))
                shown.push_back(tile);
        return shown;
    }

    // Each shown tile in grid order, and the list exactly as high as its rows.
    void ExpectGrid(const std::vector<TRPartLayoutGroup*>& shown, const char* what)
    {
        for (std::size_t i = 0; i < shown.size(); ++i)
            ASSERT_EQ(InList(shown[i]), QPoint(i % 2 ? 314 : 5, 10 + 65 * int(i / 2))) << what << " #" << i;
        EXPECT_EQ(List()->widget()->height(), shown.empty() ? 0 : 10 + 65 * int((shown.size() + 1) / 2)) << what;
    }
};

TEST_F(ListPointerTest, EveryShownTileTakesAClickOnItsTickBoxUnderEachFilter)
{
    DeliverKinds(150);
    struct Case {
        const char* button;
        std::size_t shown;
        bool tick; // what a click on each shown tile's box makes of it
    };
    // Ticked under "all", then unticked under each filter, then all ticked again.
    const Case cases[] = {{"Image1", 150, true}, {"Image4", 74, false}, {"Image2", 38, false},
                          {"Image3", 38, false}, {"Image1", 150, true}};
    for (const Case& c : cases) {
        ClickWindowAt(FilterButton(c.button));
        const std::vector<TRPartLayoutGroup*> shown = ShownTiles();
        ASSERT_EQ(shown.size(), c.shown) << c.button;
        ExpectGrid(shown, c.button);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            QCheckBox* box = shown[i]->CheckBox();
            List()->ensureWidgetVisible(box);
            const QPoint at = InWindow(box, box->rect().center());
            ASSERT_EQ(QApplication::widgetAt(form->mapToGlobal(at)), box)
                << c.button << ": the box of shown tile #" << i << " (" << shown[i]->RCaption().toStdString()
                << ") is covered";
            ClickWindowAt(at);
            EXPECT_EQ(shown[i]->RChecked(), c.tick) << c.button << " #" << i;
        }
    }
    for (std::size_t i = 0; i < 150; ++i)
        EXPECT_TRUE(Tile(i)->RChecked()) << i;
}
