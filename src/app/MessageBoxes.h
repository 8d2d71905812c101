#pragma once
// The information and question boxes of a window, captioned "提示". A window holds them as
// replaceable functions, so tests can answer them without a modal loop.
#include <QString>
#include <functional>

class QWidget;

struct TMessageBoxes {
    // An information box with an OK button.
    std::function<void(const QString& text)> Info;
    // A question box with an information icon and the buttons Yes and No; true for Yes.
    std::function<bool(const QString& text)> Question;
};

// Modal boxes over parent.
TMessageBoxes DefaultMessageBoxes(QWidget* parent);
