#pragma once
// What screen readers learn about the controls the player draws itself: a
// role, a name and, by role, an action, a value or rows, told through GTK's
// accessibility layer (ATK, which AT-SPI carries to the screen reader). wx
// 3.2 has no accessibility of its own on GTK, and a panel that paints
// bitmaps is an unnamed "panel" to GTK; these facts replace what GTK would
// say about such a window. GUI thread only.

#include <functional>
#include <string>
#include <vector>

class wxWindow;

enum class ReaderRole { PushButton, Slider, Label, List };

struct ReaderFacts {
    ReaderRole role = ReaderRole::Label;
    // The name read out, UTF-8; asked afresh each time.
    std::function<std::string()> name;
    // PushButton: what its one action ("click") does.
    std::function<void()> press;
    // Slider: the value now, within minimum .. maximum.
    std::function<double()> value;
    std::function<double()> minimum;
    std::function<double()> maximum;
    // List: one name per row, top to bottom.
    std::function<std::vector<std::string>()> rows;
};

// Gives window these facts in place of what GTK would say about it; a
// window described twice keeps the last facts.
void describeForScreenReaders(wxWindow* window, ReaderFacts facts);

// Tells a screen reader that looks at window that its name, value or rows
// changed (nothing when none looks at it yet).
void tellScreenReaders(wxWindow* window);

// Runs describe before a screen reader first looks at any window, and again
// whenever it looks at one without facts: controls made later (the meter's
// buttons, made when it is first laid out) are described then.
void setScreenReaderDescriber(std::function<void()> describe);
