// When a watched recording counts as complete: the bounds of each rule.
#include "file_settling.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using Change = FileSettling::Change;
using std::chrono::milliseconds;

TEST(FileSettling, EachChangeIsCompleteAtItsBound)
{
    const FileSettling::Clock::time_point t0{};
    // The change, the settle time, and when it becomes complete.
    for (const auto& [what, settle, complete] : std::vector<std::tuple<Change, milliseconds, milliseconds>>{
             {Change::Written, milliseconds(10000), milliseconds(10000)},
             {Change::Written, milliseconds(3000), milliseconds(3000)},
             {Change::Closed, milliseconds(10000), milliseconds(2000)},
             // A settle time shorter than the quiet after a close bounds it.
             {Change::Closed, milliseconds(1000), milliseconds(1000)},
             {Change::Arrived, milliseconds(10000), milliseconds(0)},
             {Change::Gone, milliseconds(10000), milliseconds(0)},
         }) {
        FileSettling settling(settle);
        settling.changed("a.wav", what, t0);
        EXPECT_EQ(settling.nextDue(), t0 + complete);
        if (complete > milliseconds(0)) {
            EXPECT_FALSE(settling.due(t0 + complete - milliseconds(1)));
            FileSettling copy = settling;
            EXPECT_EQ(copy.takeUnsettled(t0 + complete - milliseconds(1)).count("a.wav"), 1u);
        }
        EXPECT_TRUE(settling.due(t0 + complete));
        EXPECT_TRUE(settling.takeUnsettled(t0 + complete).empty());
        // Let go once complete: nothing more is due.
        EXPECT_FALSE(settling.due(t0 + complete + milliseconds(60000)));
        EXPECT_EQ(settling.nextDue(), FileSettling::Clock::time_point::max());
    }
}

TEST(FileSettling, ALaterChangeStartsTheWaitAgainAndOthersWaitTheirOwn)
{
    const FileSettling::Clock::time_point t0{};
    FileSettling settling(milliseconds(10000));
    settling.changed("a.wav", Change::Closed, t0);
    // Opened again and written: no longer closed.
    settling.changed("a.wav", Change::Written, t0 + milliseconds(1500));
    settling.changed("b.wav", Change::Closed, t0 + milliseconds(1000));
    EXPECT_EQ(settling.nextDue(), t0 + milliseconds(3000));
    EXPECT_FALSE(settling.due(t0 + milliseconds(2999)));
    EXPECT_EQ(settling.takeUnsettled(t0 + milliseconds(3000)), std::set<std::string>{"a.wav"});
    EXPECT_EQ(settling.nextDue(), t0 + milliseconds(11500));
    // Written before the change that arrives: the newest counts.
    settling.changed("a.wav", Change::Arrived, t0 + milliseconds(4000));
    EXPECT_TRUE(settling.due(t0 + milliseconds(4000)));
}

}  // namespace
