#include "results/TileLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <vector>

TTileLabel::TTileLabel(QWidget* parent) : QWidget(parent), colour_(Qt::black)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TTileLabel::SetCaption(const QString& text)
{
    if (text_ == text)
        return;
    text_ = text;
    ForgetShownText();
    if (autoSize_)
        FitToText();
    update();
}

void TTileLabel::SetAutoSize(bool on)
{
    autoSize_ = on;
    if (autoSize_)
        FitToText();
}

void TTileLabel::FitToText()
{
    const QFontMetrics metrics(font());
    resize(metrics.horizontalAdvance(text_), metrics.height());
}

QString TTileLabel::ShownText() const
{
    if (!wordEllipsis_)
        return text_;
    if (!shownValid_ || shownWidth_ != width()) {
        shown_ = ElideAtWordBoundary(text_, QFontMetrics(font()), width());
        shownWidth_ = width();
        shownValid_ = true;
    }
    return shown_;
}

void TTileLabel::paintEvent(QPaintEvent*)
{
    if (text_.isEmpty())
        return;
    QPainter p(this);
    p.setPen(colour_);
    // One line from the top left: the plain form of drawText, without a layout pass.
    p.drawText(QPointF(0, QFontMetricsF(font()).ascent()), ShownText());
}

void TTileLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        ForgetShownText();
        if (autoSize_)
            FitToText();
    }
    QWidget::changeEvent(event);
}

QString ElideAtWordBoundary(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString ellipsis(QChar(0x2026));

    // Break opportunities, in increasing order; the widths of the starts before them grow too, so
    // the longest start that fits is found by bisection.
    std::vector<qsizetype> breaks;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (qsizetype pos = finder.toNextBoundary(); pos > 0 && pos < text.size(); pos = finder.toNextBoundary())
        breaks.push_back(pos);
    auto startBefore = [&](qsizetype end) {
        QString start = text.left(end);
        while (!start.isEmpty() && start.back().isSpace())
            start.chop(1);
        return start;
    };
    auto fits = [&](qsizetype end) { return metrics.horizontalAdvance(startBefore(end) + ellipsis) <= width; };
    qsizetype lo = 0, hi = static_cast<qsizetype>(breaks.size());
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (fits(breaks[static_cast<size_t>(mid)]))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo > 0) {
        const QString atWord = startBefore(breaks[static_cast<size_t>(lo - 1)]) + ellipsis;
        // Names often join long runs with dots or underscores; a cut at the last word boundary
        // would then show little of the name, and a cut inside the word shows more.
        if (metrics.horizontalAdvance(atWord) >= width / 2)
            return atWord;
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}
