#pragma once
// The program's error boxes and the window side of load reporting.

#include "formats/load_reporter.h"

#include <functional>
#include <string>
#include <vector>

class wxString;

// Shows a modal box with the caption "Chorlet", an error icon, one OK button
// and no parent. GUI thread only.
void showErrorBox(const wxString& text);

// Replaces the modal box by another receiver of the text (tests record it
// instead of blocking on a dialog). An empty function restores the box.
void setErrorBoxHandler(std::function<void(const wxString&)> handler);

// Lists the song's instruments that the bank lacks in one error box, each name
// on its own line, in the order the song gives them.
class MessageReporter : public LoadReporter {
public:
    void missingInstruments(const std::vector<std::string>& names) override;
};
