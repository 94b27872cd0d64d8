#pragma once
// Removing rows around the row started last, as the playlist's rules and its
// window both must do it: rows a, b, c, d and e (files a.ims .. e.ims), row 2
// started; the selected rows are removed.

#include <string>
#include <vector>

struct RemovalCase {
    const char* what;
    std::vector<int> selected;
    bool playing;                   // row 2 still sounds when the rows are removed
    std::vector<std::string> left;  // the rows left, by the names of their files
    int current;                    // the row started last afterwards
    std::string next;               // the name of the row Next starts; "" for none
};

inline const std::vector<RemovalCase>& removalCases()
{
    static const std::vector<RemovalCase> cases = {
        {"a row above the started one", {0}, false, {"b", "c", "d", "e"}, 1, "d"},
        {"rows below it", {3, 4}, false, {"a", "b", "c"}, 2, ""},
        {"the started row and the one after it, stopped", {2, 3}, false, {"a", "b", "e"}, 1, "e"},
        {"the first rows including the started one", {0, 1, 2}, false, {"d", "e"}, -1, "d"},
        {"the playing row stays while it sounds", {1, 2, 4}, true, {"a", "c", "d"}, 1, "d"},
        {"nothing selected", {}, false, {"a", "b", "c", "d", "e"}, 2, "d"},
    };
    return cases;
}
