#pragma once
// A main window created directly, already logged in, on the offscreen platform. Its boxes, its
// search threads and the end of the program are recorded instead of happening.
#include "app/MainFormUnit.h"
#include "login/LoginConfig.h"
#include "net/HttpCli.h"
#include "platform/AppTerminate.h"
#include "platform/MessageBox.h"
#include "platform/UserMessages.h"
#include "results/ResourcePartControl.h"
#include "search/DetailLinkThread.h"
#include "search/RSearchThread.h"
#include "settings/UnitGlobalVars.h"
#include "support/TestHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QScrollArea>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>
#include <memory>
#include <vector>

struct StartedThread {
    QByteArray keyWords;
    HWND mainHandle;
    std::shared_ptr<const THttpStop> stop;
};

// The search threads' endpoints pointed at a test server, and given back as they were.
class TSearchEndpoints {
public:
    void PointAt(const QString& statistics, const QString& api, const QString& siteRoot)
    {
        saved_ = {StatisticsUrl, SearchApiUrl, SiteRootUrl, SiteSearchUrl};
        StatisticsUrl = statistics;
        SearchApiUrl = api;
        SiteRootUrl = siteRoot;
        SiteSearchUrl = siteRoot + QStringLiteral("/s.php?w=");
    }
    void Restore()
    {
        StatisticsUrl = saved_[0];
        SearchApiUrl = saved_[1];
        SiteRootUrl = saved_[2];
        SiteSearchUrl = saved_[3];
    }

private:
    std::vector<QString> saved_;
};

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoggedIn = true;
        NextPageBusy = false;
        HandOverCount = 0;
        SearchTotalCount = 0;
        SearchCurPage = 1;
        SearchPassCount = 0;
        SearchMaxPage = 0;
        ClearSearchResultList();
        previousTerminate_ = SetTerminateAction([this] { ++terminations; });
        // The window keeps its recent searches beside config.xml: each test starts without any.
        SetLoginConfigFolder(configDir.path());
        form = std::make_unique<TMainForm>();
        SetMessageBoxHandler([this](QWidget*, const QString& text, const QString& caption, TMsgIcon icon,
                                    QMessageBox::StandardButtons buttons) {
            EXPECT_EQ(caption, QStringLiteral("提示"));
            EXPECT_EQ(icon, TMsgIcon::Information);
            if (buttons == (QMessageBox::Yes | QMessageBox::No)) {
                questions << text;
                return answerYes ? QMessageBox::Yes : QMessageBox::No;
            }
            EXPECT_EQ(buttons, QMessageBox::Ok);
            infos << text;
            return QMessageBox::Ok;
        });
        form->SetSearchThreadStarter(
            TSearchThreadStarter{[this](const QByteArray& k, HWND h, const std::shared_ptr<const THttpStop>& stop) {
                                     firstPasses.push_back({k, h, stop});
                                 },
                                 [this](const QByteArray& k, HWND h, const std::shared_ptr<const THttpStop>& stop) {
                                     nextPasses.push_back({k, h, stop});
                                 }});
        form->SetDetailFetchStarter([this](const TDetailFetchStart& start) { detailFetches.push_back(start); });
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), kWindowWaitMs));
    }

    void TearDown() override
    {
        form.reset();
        SetMessageBoxHandler(nullptr);
        ClearSearchResultList();
        SetTerminateAction(previousTerminate_);
        ResetApplicationTerminated();
        LoggedIn = false;
        NextPageBusy = false;
        SetLoginConfigFolder(QString());
    }

    template <class T = QWidget>
    T* Find(const char* name) const
    {
        T* widget = form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QScrollArea* List() const { return Find<QScrollArea>("ScrollBox1"); }

    // A record owned by SearchResultList, as a search thread makes it.
    static TSearchObj* Record(const QString& caption, const QString& link = QString(), const QString& url = QString())
    {
        auto* record = new TSearchObj;
        record->KeyWords = QStringLiteral("k");
        record->Caption = caption;
        record->Size = QStringLiteral("文件大小：1.00 MB ");
        record->eMuleAddr = link;
        record->SearchUrl = url;
        SearchResultList->Add(record);
        return record;
    }

    void SendThreadOver(TSearchPassCode code, LPARAM lParam = 0) { SendThreadOver(static_cast<WPARAM>(code), lParam); }
    // Also a number no pass sends.
    void SendThreadOver(WPARAM code, LPARAM lParam = 0) { SendMessage(form->Handle(), UM_THREADOVER, code, lParam); }

    // A UM_GETSINGLEDETAIL message, as the link fetcher sends it; the message record stays the sender's.
    void SendDetail(TDetailLinkCode code, TFetchResult result, const QString& url = QString(),
                    const QString& link = QString())
    {
        SendDetail(static_cast<WPARAM>(code), FetchResultText(result), url, link);
    }
    // Also a result text or a code the fetcher never sends.
    void SendDetail(TDetailLinkCode code, const QByteArray& status, const QString& url = QString(),
                    const QString& link = QString())
    {
        SendDetail(static_cast<WPARAM>(code), status, url, link);
    }
    void SendDetail(WPARAM code, const QByteArray& status, const QString& url = QString(),
                    const QString& link = QString())
    {
        TSearchObj result;
        result.SearchUrl = url;
        result.eMuleAddr = link;
        TThreadMessageData data;
        data.ResultData = status;
        data.ResultObject = &result;
        SendMessage(form->Handle(), UM_GETSINGLEDETAIL, code, reinterpret_cast<LPARAM>(&data));
    }

    void DeliverBatch(const std::vector<TSearchObj*>& records)
    {
        auto* data = new TThreadMessageData;
        data->ResultObjects = new TSearchObjList;
        for (TSearchObj* record : records)
            data->ResultObjects->Add(record);
        SendThreadOver(TSearchPassCode::Batch, reinterpret_cast<LPARAM>(data));
    }

    // n records named name0.ext, name1.ext, ...
    void DeliverNumbered(int n, const QString& ext = QStringLiteral("zip"), bool withLinks = false)
    {
        std::vector<TSearchObj*> records;
        for (int i = 0; i < n; ++i) {
            const QString name = QStringLiteral("file%1.%2").arg(i).arg(ext);
            records.push_back(Record(name, withLinks ? Link(name) : QString(), QStringLiteral("/d/%1").arg(i)));
        }
        DeliverBatch(records);
    }

    // A name of one of three kinds, by i % 3: file<i>.avi (video), .mp3 (music), .zip (other).
    static QString KindedName(int i)
    {
        static const char* const ext[] = {"avi", "mp3", "zip"};
        return QStringLiteral("file%1.%2").arg(i).arg(QLatin1String(ext[i % 3]));
    }

    // An ed2k link of its own for each name: the hash is made from the name, so that only
    // links made from the same name name the same file.
    static QString Link(const QString& name)
    {
        const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md4).toHex().toUpper();
        return QStringLiteral("ed2k://|file|%1|1048576|%2|/").arg(name, QString::fromLatin1(hash));
    }

    // Input as a user gives it: at a point of the window, to whatever widget Qt finds there.
    QWidget* WidgetAt(const QPoint& inWindow) const { return QApplication::widgetAt(form->mapToGlobal(inWindow)); }
    QPoint InWindow(QWidget* w, const QPoint& at) const { return w->mapTo(form.get(), at); }
    QPoint CentreOf(const char* name) const
    {
        QWidget* w = Find(name);
        return InWindow(w, w->rect().center());
    }
    // A wheel event (angle in eighths of a degree; 120 is one notch) at a point of the window.
    void WheelAt(const QPoint& inWindow, const QPoint& angle, Qt::ScrollPhase phase = Qt::NoScrollPhase)
    {
        QWidget* target = WidgetAt(inWindow);
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target == form.get() || form->isAncestorOf(target));
        const QPointF local = target->mapFrom(form.get(), QPointF(inWindow));
        QWheelEvent event(local, QPointF(form->mapToGlobal(inWindow)), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          phase, false);
        // As the window system's events are: passed on to the parents until one takes it.
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(target, &event);
    }
    void WheelDownOverList() { WheelAt(InWindow(List(), List()->rect().center()), QPoint(0, -120)); }
    void ClickAt(const QPoint& inWindow) { QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, inWindow); }
    void ClickSearchButton() { ClickAt(CentreOf("SearchButtonPanel")); }
    // The search button starts a search (rather than being greyed, or the stop control of a pass).
    bool SearchButtonSearches() const { return Find("SearchButtonPanel")->isEnabled() && !form->SearchButtonStops(); }
    // Keys go to the widget with the focus, as the window system delivers them.
    void PressEnter() { QTest::keyClick(form->windowHandle(), Qt::Key_Return); }
    // Clicks into the search field, replaces its text by typing, and presses Enter.
    void SearchFor(const QString& words)
    {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), kWindowWaitMs));
        ClickAt(CentreOf("SearchEdit"));
        ASSERT_TRUE(Find("SearchEdit")->hasFocus());
        QTest::keyClick(form->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form->windowHandle(), Qt::Key_Backspace);
        for (const QChar c : words)
            QTest::sendKeyEvent(QTest::Click, form->windowHandle(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        PressEnter();
    }

    // The update status panel as the update check leaves it: hidden, out of the result list's way.
    void HideUpdatePanel() const { Find("pnl_updateProcess")->hide(); }

    TRPartLayoutGroup* Tile(std::size_t i) const { return form->RPartList().at(i); }
    // Where the tile stands in the list: its widget's place while it has one, which must be its cell.
    QPoint InList(const TRPartControl* tile) const
    {
        if (const QWidget* widget = tile->Widget()) {
            EXPECT_EQ(widget->pos(), tile->Cell().topLeft()) << tile->RCaption().toStdString();
            return widget->pos();
        }
        return tile->Cell().topLeft();
    }
    QPoint InWindow(const TRPartControl* tile, const QPoint& at) const
    {
        return List()->widget()->mapTo(form.get(), InList(tile) + at);
    }
    bool Shown(QWidget* w) const { return w->isVisibleTo(form.get()); }
    // A tile the list shows; it has widgets only while it is in or near the view.
    static bool ListShows(const TRPartControl* tile) { return tile->Visible(); }
    // The tiles the list shows, in the window's order of its tiles.
    std::vector<TRPartLayoutGroup*> ShownTiles() const
    {
        std::vector<TRPartLayoutGroup*> shown;
        for (TRPartLayoutGroup* tile : form->RPartList())
            if (ListShows(tile))
                shown.push_back(tile);
        return shown;
    }
    // The tile's tick box, with the list scrolled to show the whole tile (it has its widgets then).
    QCheckBox* BoxOf(const TRPartControl* tile) const
    {
        const QRect cell = tile->Cell();
        List()->ensureVisible(cell.center().x(), cell.center().y(), cell.width() / 2 + 1, cell.height() / 2 + 1);
        EXPECT_NE(tile->CheckBox(), nullptr) << tile->RCaption().toStdString();
        return tile->CheckBox();
    }
    static bool HasFocus(const TRPartControl* tile) { return tile->CheckBox() && tile->CheckBox()->hasFocus(); }
    // A tile shown on the screen: with its widget in the list.
    bool OnScreen(const TRPartControl* tile) const
    {
        return tile->Visible() && tile->Widget() && tile->Widget()->isVisibleTo(List());
    }

    QTemporaryDir configDir;
    std::unique_ptr<TMainForm> form;
    QStringList infos;
    QStringList questions;
    bool answerYes = true;
    int terminations = 0;
    std::vector<StartedThread> firstPasses;
    std::vector<StartedThread> nextPasses;
    std::vector<TDetailFetchStart> detailFetches; // link fetches the window started

private:
    std::function<void()> previousTerminate_;
};
