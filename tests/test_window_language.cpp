// The window in the listener's language: every text the window shows, read
// back from the controls, under the locale ctest starts the program in
// (CHORLET_TEST_LANGUAGE names which column of the table applies: "ko" under
// ko_KR.UTF-8, "C" under C). Under C every text is the English source.

#include "gui_test_support.h"

#include "app/button_panel.h"
#include "app/main_frame.h"
#include "app/window_translations.h"
#include "controls/g_button.h"
#include "controls/g_slider.h"
#include "controls/peak_meter.h"
#include "fixture_builder.h"
#include "process_values.h"

#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/statusbr.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

// An unset variable, or any value but "ko", selects the English column.
bool Korean()
{
    const char* language = std::getenv("CHORLET_TEST_LANGUAGE");
    return language != nullptr && std::strcmp(language, "ko") == 0;
}

// Only the name matters to these tests; the timbre is built from two default operators so that the
// bank entry is complete.
BankInstrumentEntry instrument(const std::string& name)
{
    BankInstrumentEntry entry;
    entry.name = name;
    entry.timbre = timbreValues(OperatorSpec{}, OperatorSpec{});
    return entry;
}

// Answers a file dialog in the user's place. wxWidgets calls Enter before a modal dialog is shown,
// and a result other than wxID_NONE becomes ShowModal's result without the dialog appearing. The
// hook works only while the object lives, so it must be created before the click that opens the
// dialog.
class FileDialogAnswer : public wxModalDialogHook {
public:
    FileDialogAnswer() { Register(); }
    ~FileDialogAnswer() override { Unregister(); }
    wxString message, wildcard;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* files = dynamic_cast<wxFileDialog*>(dialog);
        // Any other dialog is left to run as usual.
        if (files == nullptr)
            return wxID_NONE;
        // The texts are copied here because the test reads them after the click, when the dialog
        // may already be destroyed. Cancelling means that no file is chosen.
        message = files->GetMessage();
        wildcard = files->GetWildcard();
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

class WindowLanguage : public ::testing::Test {
protected:
    // Runs once, ahead of the first SetUp, so each frame of the suite is opened after the
    // translations are started.
    static void SetUpTestSuite() { startWindowTranslations(); }
    void SetUp() override { frame = openMainFrame(); }
    // The frame is closed before the fixture's members are destroyed, so the song folder still
    // exists while the window shuts down.
    void TearDown() override { closeMainFrame(frame); }

    wxString Column(int index)
    {
        wxListItem item;
        // GetColumn fills only the fields named in the mask; without the text bit the heading
        // would come back empty.
        item.SetMask(wxLIST_MASK_TEXT);
        frame->listCtrl->GetColumn(index, item);
        return item.GetText();
    }
    void Click(GButton* button)
    {
        // The event is handed straight to the button's handler, so whatever the click starts has
        // finished by the time Click returns, a modal dialog or a popup menu included.
        GButtonEvent clicked(GBUTTON_CLICKED, button->GetId());
        clicked.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(clicked);
    }

    KeptProcessValues kept;
    FixtureFolder files;
    MainFrame* frame = nullptr;
};

TEST_F(WindowLanguage, EveryWindowTextIsInTheLocalesLanguage)
{
    ButtonPanel* buttons = frame->buttonPanel;
    // The repeat button may not exist yet when the frame opens, and the table below dereferences
    // it.
    ASSERT_TRUE(waitFor([&] { return frame->peakMeter->RepeatButton() != nullptr; }));
    // Each text is fetched by a function called in the loop, not while the table is built, because
    // two rows first change what the control shows: the volume row sets 64 and expects 50% in the
    // tip, and the repeat row selects a mode.
    struct Case {
        const char* what;
        std::function<wxString()> shown;
        const char* english;
        const char* korean;
    } cases[] = {
        {"path column", [&] { return Column(0); }, "Path", "경로"},
        {"file column", [&] { return Column(2); }, "File", "파일"},
        {"title column", [&] { return Column(3); }, "Title", "제목"},
        {"duration column", [&] { return Column(4); }, "Duration", "길이"},
        {"singer column", [&] { return Column(5); }, "Singer", "가수"},
        {"previous tip", [&] { return buttons->prevButton->GetToolTipText(); }, "Previous", "이전 곡"},
        {"stop tip", [&] { return buttons->stopButton->GetToolTipText(); }, "Stop", "정지"},
        {"play tip", [&] { return buttons->playButton->GetToolTipText(); }, "Play", "재생"},
        {"next tip", [&] { return buttons->nextButton->GetToolTipText(); }, "Next", "다음 곡"},
        {"open tip", [&] { return buttons->openButton->GetToolTipText(); }, "Open File(s)", "파일 열기"},
        {"volume tip",
         [&] {
             buttons->ShowVolume(64);
             return buttons->volumeSlider->GetToolTipText();
         },
         "Volume 50%", "음량 50%"},
        {"repeat tip",
         [&] {
             frame->peakMeter->ShowRepeatMode(RepeatThis);
             return frame->peakMeter->RepeatButton()->GetToolTipText();
         },
         "Choose Repeat mode (Repeat This)", "반복 방식 선택 (한 곡 반복)"},
        {"play mode tip", [&] { return frame->peakMeter->PlayModeButton()->GetToolTipText(); },
         "Choose Play mode", "재생 방식 선택"},
    };
    // The row's name is printed on a mismatch, and the loop goes on, so one run reports every
    // wrong text.
    for (const Case& c : cases)
        EXPECT_EQ(c.shown().utf8_string(), Korean() ? c.korean : c.english) << c.what;
}

TEST_F(WindowLanguage, TheOpenDialogAsksInTheLocalesLanguage)
{
    FileDialogAnswer answer;
    Click(frame->buttonPanel->openButton);
    EXPECT_EQ(answer.message.utf8_string(), Korean() ? "파일 열기" : "Open File(s)");
    // The wildcard alternates labels and patterns, separated by bars. Only the labels differ
    // between the languages. The bracket pairs match either case, so "*.[iI][mM][sS]" takes both
    // song.ims and SONG.IMS.
    EXPECT_EQ(answer.wildcard.utf8_string(),
              Korean() ? "곡 (*.ims, *.rol)|*.[iI][mM][sS];*.[rR][oO][lL]|"
                         "IMS 파일 (*.ims)|*.[iI][mM][sS]|"
                         "ROL 파일 (*.rol)|*.[rR][oO][lL]|"
                         "재생 목록 (*.m3u, *.m3u8, *.pls)|*.[mM]3[uU];*.[mM]3[uU]8;*.[pP][lL][sS]|"
                         "모든 파일 (*)|*"
                       : "Songs (*.ims, *.rol)|*.[iI][mM][sS];*.[rR][oO][lL]|"
                         "IMS Files (*.ims)|*.[iI][mM][sS]|"
                         "ROL Files (*.rol)|*.[rR][oO][lL]|"
                         "Playlists (*.m3u, *.m3u8, *.pls)|*.[mM]3[uU];*.[mM]3[uU]8;*.[pP][lL][sS]|"
                         "All Files (*)|*");
}

TEST_F(WindowLanguage, TheRepeatMenuNamesItsModesInTheLocalesLanguage)
{
    ASSERT_TRUE(waitFor([&] { return frame->peakMeter->RepeatButton() != nullptr; }));
    // The menu pops up in a loop of its own; it is read and closed from there.
    std::vector<std::string> labels;
    // This must be queued before the click, since the click does not return until the menu closes.
    // The menu's own loop then runs the lambda, which writes to labels by reference.
    frame->peakMeter->CallAfter([&] {
        wxMenu* menu = frame->peakMeter->RepeatMenu();
        // Without a menu the list stays empty, and the comparison at the end reports it.
        if (menu == nullptr)
            return;
        // GetItemLabelText drops mnemonic marks and accelerators, leaving the words the user
        // reads.
        for (wxMenuItem* item : menu->GetMenuItems())
            labels.push_back(item->GetItemLabelText().utf8_string());
        // Closing the GTK menu ends its loop, which lets the ProcessEvent call below return.
        gtk_menu_popdown(GTK_MENU(menu->m_menu));
    });
    GButtonEvent clicked(GBUTTON_CLICKED, frame->peakMeter->RepeatButton()->GetId());
    frame->peakMeter->RepeatButton()->GetEventHandler()->ProcessEvent(clicked);
    // The result is not checked here: after a timeout the labels are still empty and the
    // comparison fails.
    waitFor([&] { return !labels.empty(); }, 10000);
    const std::vector<std::string> expected =
        Korean() ? std::vector<std::string>{"반복 안 함", "한 곡 반복", "전체 반복"}
                 : std::vector<std::string>{"No Repeat", "Repeat This", "Repeat All"};
    EXPECT_EQ(labels, expected);
}

TEST_F(WindowLanguage, StatusTextsAndBoxesOfASongAreInTheLocalesLanguage)
{
    // A song whose instrument the bank beside it lacks, without lyrics.
    files.writeBank("song.bnk", {instrument("PIANO1")});
    const std::string song = writeBeatSong(files, "song.ims", 8, "Song", {"GUITAR"});
    // Created before the song is played, so that the box about the missing instrument is recorded.
    ErrorBoxRecorder boxes;
    frame->AddSong(song);
    frame->PlayItem(0);
    EXPECT_EQ(frame->statusBar->GetStatusText(2).utf8_string(), Korean() ? "가사 없음" : "No Lyrics.");
    // A fatal check, because texts[0] does not exist if no box was recorded.
    ASSERT_EQ(boxes.texts.size(), 1u);
    // Only the sentence is translated; the missing names follow after a blank line, one to a line.
    EXPECT_EQ(boxes.texts[0].utf8_string(),
              std::string(Korean() ? "뱅크에 없는 악기가 있습니다." : "Not found instrument(s) in bank.") +
                  "\n\nGUITAR\n");
    frame->StopSong();
    // Three bytes cannot hold an IMS header. The file still gets a row, the second, and the reason
    // appears in the status bar once that row is played.
    files.writeBytes("broken.ims", {1, 2, 3});
    frame->AddSong(files.path("broken.ims"));
    frame->PlayItem(1);
    EXPECT_EQ(frame->statusBar->GetStatusText(2).utf8_string(),
              Korean() ? "broken.ims: IMS 곡이 아닙니다 (헤더나 표가 파일과 맞지 않습니다)"
                       : "broken.ims: not an IMS song (its header or tables do not fit the file)");
    frame->StopSong();
}

}  // namespace
