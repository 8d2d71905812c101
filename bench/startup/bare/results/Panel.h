#pragma once
// The window definition's own widget classes as plain Qt widgets, for the bare start-up program: a
// panel that paints one picture, and Qt's progress bar.
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QWidget>

class TPanel : public QWidget {
public:
    using QWidget::QWidget;
    void SetPicture(const QPixmap& picture)
    {
        picture_ = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawPixmap(0, 0, picture_); }

private:
    QPixmap picture_;
};

class TImage : public TPanel {
public:
    using TPanel::TPanel;
};

class TProgressBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;
};
