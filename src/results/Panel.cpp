/*
 * Basic widgets drawn and driven by hand: a panel with an optional fill, caption and mouse
 * callbacks, an image built on it, and a progress bar that gathers steps. Setters store the new
 * state and ask for a repaint, and the paint handlers draw from that state. Mouse events go
 * through the panel, which makes a click out of a press and a release.
 */
#include "results/Panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionProgressBar>
#include <QStylePainter>
#include <QTimer>

#include <algorithm>

TPanel::TPanel(QWidget* parent) : QWidget(parent)
{
}

void TPanel::SetCaption(const QString& caption)
{
    if (caption_ == caption)
        return;
    caption_ = caption;
    update();
}

void TPanel::SetOpaqueColor(const QColor& colour)
{
    opaque_ = colour;
    // This attribute makes Qt skip clearing the background, so it may be set only while paintEvent
    // fills the whole rectangle; an invalid colour turns both off.
    setAttribute(Qt::WA_OpaquePaintEvent, colour.isValid());
    update();
}

void TPanel::paintEvent(QPaintEvent*)
{
    if (!opaque_.isValid() && caption_.isEmpty())
        return;
    QPainter p(this);
    if (opaque_.isValid())
        p.fillRect(rect(), opaque_);
    if (!caption_.isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter, caption_);
    }
}

void TPanel::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    if (OnMouseDown) {
        auto handler = OnMouseDown; // the handler may replace itself
        handler(this, event);
    }
}

void TPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (OnMouseMove) {
        auto handler = OnMouseMove;
        handler(this, event);
    }
}

void TPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs the left button for both press and release, with the release inside the panel;
    // dragging out before letting go cancels it.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click)
        Click();
}

void TPanel::Click()
{
    if (isEnabled() && OnClick) {
        auto handler = OnClick; // the handler may replace itself
        handler(this);
    }
}

TImage::TImage(QWidget* parent) : TPanel(parent)
{
}

void TImage::SetPicture(const QPixmap& picture)
{
    picture_ = picture;
    update();
}

void TImage::paintEvent(QPaintEvent* event)
{
    TPanel::paintEvent(event);
    if (picture_.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
}

void TProgressBar::Restart(int maximum)
{
    steps_ = 0;
    setMaximum(maximum);
    setValue(0);
}

void TProgressBar::StepIt()
{
    ++steps_;
    if (!frame_) {
        frame_ = new QTimer(this);
        frame_->setSingleShot(true);
        frame_->setInterval(16);
        connect(frame_, &QTimer::timeout, this, &TProgressBar::ShowSteps);
    }
    // A running timer is not restarted, so a steady stream of steps still shows about every 16 ms
    // instead of being put off.
    if (!frame_->isActive())
        frame_->start();
}

void TProgressBar::ShowSteps()
{
    if (frame_)
        frame_->stop();
    if (steps_ == 0)
        return;
    // The sum is made in 64 bits and capped: value 95 plus 10 steps with maximum 100 gives 100.
    setValue(static_cast<int>(std::min<qint64>(maximum(), qint64(value()) + steps_)));
    steps_ = 0;
}

void TProgressBar::paintEvent(QPaintEvent* event)
{
    // Qt shows a 0 to 0 range as a busy animation, so that case is drawn separately.
    if (minimum() != 0 || maximum() != 0) {
        QProgressBar::paintEvent(event);
        return;
    }
    // Drawn as a range with nothing done yet.
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    option.maximum = 1;
    option.progress = 0;
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_ProgressBar, option);
}
