#pragma once
// A light label for the result tiles: one line of plain text in one colour, optionally sized to
// its text (its width follows the text, like an auto-sizing label) or shortened with an ellipsis
// at a word boundary. Thousands of tiles carry three each, so it keeps no text layout of its own
// and shortens the text only when it is painted.
#include <QColor>
#include <QWidget>

class TTileLabel : public QWidget {
    Q_OBJECT
public:
    explicit TTileLabel(QWidget* parent = nullptr);

    QString Caption() const { return text_; }
    void SetCaption(const QString& text);

    void SetAutoSize(bool on);
    void SetWordEllipsis(bool on) { wordEllipsis_ = on; }
    void SetTextColor(const QColor& colour) { colour_ = colour; }

    // The text as it is drawn in the label's current width.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FitToText();
    void ForgetShownText() { shownValid_ = false; }

    QString text_;
    QColor colour_;
    bool autoSize_ = false;
    bool wordEllipsis_ = false;
    // The shortened text is worked out when the label is first painted and kept until the text,
    // the width or the font changes: labels under the progress panel repaint often.
    mutable QString shown_;
    mutable bool shownValid_ = false;
    mutable int shownWidth_ = -1;
};

// Shortens text to fit width: the longest start that ends at a word boundary (a space, or between
// two CJK characters) followed by "…"; when that start fills less than half the width (a long
// first word, or a run joined by dots or underscores), the text is cut anywhere instead.
QString ElideAtWordBoundary(const QString& text, const QFontMetrics& metrics, int width);
