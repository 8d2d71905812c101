#pragma once
// The plain controls that the skinned windows are made of.
//
// TPanel: a container that draws nothing of its own unless it is given a colour or a caption, so
// its parent's painting shows through; it reports clicks and mouse presses and moves through
// handlers that can be set and cleared at any time (an empty handler does nothing).
// TImage: a TPanel that shows a picture at its top left corner, unscaled.
// TProgressBar: a progress bar whose empty range (maximum 0) shows an empty bar, not the
// platform's busy animation, and that can be stepped many times a frame but paints once.
#include <QPixmap>
#include <QProgressBar>
#include <QWidget>

#include <functional>

class TPanel : public QWidget {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);

    // Called on a left click (press and release inside the panel) while the panel is enabled.
    std::function<void(TPanel* sender)> OnClick;
    // Any button; positions are in the panel's coordinates.
    std::function<void(TPanel* sender, QMouseEvent* event)> OnMouseDown;
    std::function<void(TPanel* sender, QMouseEvent* event)> OnMouseMove;
    // What a left click does: OnClick, while the panel is enabled (also for the keyboard).
    void Click();

    // A caption drawn centred, as a panel with a caption shows it.
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);

    // An opaque background colour; an invalid colour (the default) draws the parent's background.
    void SetOpaqueColor(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString caption_;
    QColor opaque_;
    bool pressed_ = false;
};

class TImage : public TPanel {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    const QPixmap& Picture() const { return picture_; }
    void SetPicture(const QPixmap& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};

class QTimer;

class TProgressBar : public QProgressBar {
    Q_OBJECT
public:
    using QProgressBar::QProgressBar;

    // Empties the bar and gives it a new maximum.
    void Restart(int maximum);
    // Adds one to the position, up to the maximum. The bar takes the steps at the next frame, not
    // at every step, which would paint it (and what lies under it) for every step; ShowSteps takes
    // them at once.
    void StepIt();
    void ShowSteps();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* frame_ = nullptr; // runs while steps wait to be shown
    int steps_ = 0;
};
