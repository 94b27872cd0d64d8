/*
 * Starts wxWidgets through a gtest global environment before the tests run and handles its events
 * while waitFor polls, which therefore needs the wxTheApp that SetUp creates.
 */
#include "wx_test_env.h"

#include "wait_until.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

namespace {

class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Static, since wx may keep these pointers after SetUp returns.
        static int argc = 1;
        static char name[] = "wx-test";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp);
        ASSERT_TRUE(wxEntryStart(argc, argv));
        ASSERT_TRUE(wxTheApp->CallOnInit());
        wxSetAssertHandler(
            [](const wxString& file, int line, const wxString&, const wxString& cond, const wxString& msg) {
                ADD_FAILURE() << "wx assertion " << cond << " " << msg << " at " << file << ":" << line;
            });
    }
    void TearDown() override { wxEntryCleanup(); }
};
// The initialiser registers the environment before RUN_ALL_TESTS; gtest owns the object and
// deletes it.
[[maybe_unused]] auto* const wxEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

}  // namespace

bool waitFor(const std::function<bool()>& done)
{
    return waitUntil(done, std::chrono::seconds(60), [] { wxTheApp->Yield(true); });
}
