/*
 * Tests merge_registers, which joins this copy's register (first argument) with the other's
 * (second) and returns the merged AppState. It also returns counts of what each side added and
 * whether this copy's state changed. Events are woven by time with each side's order kept, ties
 * going to the other side, and cut to the newest max_events. Projects are matched by name whatever
 * the case, and settings use the third argument, the settings last seen, to tell which side
 * changed the module. The helpers build default states that differ only in the field a test sets,
 * so each expectation rests on that field alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compliance/register/register_file.h"
#include "compliance/register/register_merge.h"

namespace velmora {
namespace {

// An operation named `name`, checked at second `at`.
EventRecord op(const std::string& name, std::uint64_t at)
{
    // Every event gets the same verdict, so events built here differ only by name and second,
    // which the equal-record cases rely on.
    EventRecord event;
    event.occurredAt = at;
    event.input.system = name;
    event.verdict = "CONSENTITO";
    return event;
}

Assessment check(const std::string& id, std::uint64_t at)
{
    // Only the id and time are set; the tests read back the id to see where each assessment
    // landed.
    Assessment assessment;
    assessment.assessmentId = id;
    assessment.createdAt = at;
    return assessment;
}

AppState with_events(std::vector<EventRecord> events)
{
    // Starting from default_state keeps projects, assessments and settings equal on both sides, so
    // only the events can differ.
    AppState state = default_state();
    state.events = std::move(events);
    return state;
}

std::vector<std::string> names(const std::vector<EventRecord>& events)
{
    // Comparing names keeps failure output short; times are checked only where whole records are
    // compared.
    std::vector<std::string> out;
    for (const EventRecord& event : events) out.push_back(event.input.system);
    return out;
}

// The operations named "e{i}" checked at second i, from `first` to `last`.
std::vector<EventRecord> run_of(int first, int last)
{
    std::vector<EventRecord> events;
    // Record i sits at second i, so a run is already in time order and its oldest records are the
    // first the limit drops.
    for (int i = first; i <= last; ++i) events.push_back(op("e" + std::to_string(i), static_cast<std::uint64_t>(i)));
    return events;
}

std::vector<EventRecord> plus(std::vector<EventRecord> events, const std::vector<EventRecord>& more)
{
    // The first argument is taken by value, so appending leaves the shared base untouched for the
    // next case.
    events.insert(events.end(), more.begin(), more.end());
    return events;
}

TEST(MergeRegisters, OperationsOfBothSidesEachOnce)
{
    // Both sides share these two, as two copies started from the same file would.
    const std::vector<EventRecord> base = {op("a", 1), op("b", 2)};
    struct Case {
        const char* label;
        std::vector<EventRecord> mine;
        std::vector<EventRecord> theirs;
        std::vector<std::string> merged;
        // theirs_added counts merged records this copy lacked, mine_added those the other lacked,
        // and mine_changed says whether the merge differs from this copy's register.
        std::size_t theirs_added;
        std::size_t mine_added;
        bool mine_changed;
    };
    // Only the heads of the two sides are compared by second. In "several of each" m1@3 goes
    // before t1@4, then m2@5, t2@6 and m3@7. In "times out of order" m1@9 loses to t1@5 and then
    // to t2@4, and m2@3 can only follow m1.
    const Case cases[] = {
        // The file this copy last wrote, touched, written again with the same bytes or
        // numbered anew: nothing to add, nothing to say.
        {"the same on both sides", plus(base, {op("m", 3)}), plus(base, {op("m", 3)}), {"a", "b", "m"}, 0, 0, false},
        {"only this copy added", plus(base, {op("m", 3)}), base, {"a", "b", "m"}, 0, 1, false},
        {"only the other added", base, plus(base, {op("t", 3)}), {"a", "b", "t"}, 1, 0, true},
        {"both added, the other's first", plus(base, {op("m", 4)}), plus(base, {op("t", 3)}), {"a", "b", "t", "m"}, 1, 1,
         true},
        {"both added, this copy's first", plus(base, {op("m", 3)}), plus(base, {op("t", 4)}), {"a", "b", "m", "t"}, 1, 1,
         true},
        {"both added at the same second", plus(base, {op("m", 3)}), plus(base, {op("t", 3)}), {"a", "b", "t", "m"}, 1, 1,
         true},
        {"several of each, interleaved", plus(base, {op("m1", 3), op("m2", 5), op("m3", 7)}),
         plus(base, {op("t1", 4), op("t2", 6)}), {"a", "b", "m1", "t1", "m2", "t2", "m3"}, 2, 3, true},
        // A copy killed part-way: what its register holds of the other's and of its own.
        {"the other holds part of this copy's", plus(base, {op("m1", 3), op("m2", 4)}), plus(base, {op("m1", 3)}),
         {"a", "b", "m1", "m2"}, 0, 1, false},
        {"the other holds part of this copy's and one of its own", plus(base, {op("m1", 3), op("m2", 5)}),
         plus(base, {op("m1", 3), op("t", 4)}), {"a", "b", "m1", "t", "m2"}, 1, 1, true},
        {"an older register put back", plus(base, {op("m", 3)}), {op("a", 1)}, {"a", "b", "m"}, 0, 2, false},
        {"nothing there", plus(base, {op("m", 3)}), {}, {"a", "b", "m"}, 0, 3, false},
        {"this copy's register empty", {}, base, {"a", "b"}, 2, 0, true},
        // Equal records are told apart by their count only.
        {"two equal records here, one there", {op("x", 1), op("x", 1)}, {op("x", 1)}, {"x", "x"}, 0, 1, false},
        {"one equal record here, two there", {op("x", 1)}, {op("x", 1), op("x", 1)}, {"x", "x"}, 1, 0, true},
        {"two equal records on both sides", {op("x", 1), op("x", 1)}, {op("x", 1), op("x", 1)}, {"x", "x"}, 0, 0, false},
        // Times that went back (a clock set back): each side's records stay in their order.
        {"times out of order", plus(base, {op("m1", 9), op("m2", 3)}), plus(base, {op("t1", 5), op("t2", 4)}),
         {"a", "b", "t1", "t2", "m1", "m2"}, 2, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // No settings were seen; they are equal on both sides here, so only events and counts
        // matter.
        const RegisterMerge merge = merge_registers(with_events(c.mine), with_events(c.theirs), std::nullopt);
        EXPECT_EQ(names(merge.merged.events), c.merged);
        EXPECT_EQ(merge.theirs_added, c.theirs_added);
        EXPECT_EQ(merge.mine_added, c.mine_added);
        EXPECT_EQ(merge.mine_changed, c.mine_changed);
    }
}

// The 5000-operation limit after the merge keeps what one register fed by both copies would
// have kept: the newest 5000, wherever they came from.
TEST(MergeRegisters, TheLimitDropsTheOldestOfBoth)
{
    struct Case {
        const char* label;
        std::vector<EventRecord> mine;
        std::vector<EventRecord> theirs;
        std::vector<EventRecord> merged;
        std::size_t theirs_added;
        std::size_t mine_added;
    };
    // In "this copy at the limit" the union is e1..e5000, m and t, 5002 records. The two oldest,
    // e1 and e2, go, and mine_added is 2 because the other lacked e5000 and m. A record dropped by
    // the limit counts on neither side: in the second case e1 goes, leaving mine_added at 0.
    const Case cases[] = {
        {"this copy at the limit", plus(run_of(1, 5000), {op("m", 6000)}), plus(run_of(1, 4999), {op("t", 6001)}),
         plus(run_of(3, 5000), {op("m", 6000), op("t", 6001)}), 1, 2},
        {"the other at the limit, the oldest dropped there", run_of(1, 5000), plus(run_of(2, 5000), {op("t", 6000)}),
         plus(run_of(2, 5000), {op("t", 6000)}), 1, 0},
        {"both at the limit and both adding", plus(run_of(2, 5000), {op("m", 6000)}),
         plus(run_of(2, 5000), {op("t", 6001)}), plus(run_of(3, 5000), {op("m", 6000), op("t", 6001)}), 1, 1},
        {"both at the limit, the other's additions newer than all", plus(run_of(11, 5000), run_of(6001, 6010)),
         plus(run_of(11, 5000), run_of(7001, 7010)), plus(plus(run_of(21, 5000), run_of(6001, 6010)), run_of(7001, 7010)),
         10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const RegisterMerge merge = merge_registers(with_events(c.mine), with_events(c.theirs), std::nullopt);
        // A wrong size stops the case here, before the whole-record comparison runs.
        ASSERT_EQ(merge.merged.events.size(), max_events);
        // Whole records are compared, so the kept records' seconds must match as well as their
        // names.
        EXPECT_TRUE(merge.merged.events == c.merged);
        EXPECT_EQ(merge.theirs_added, c.theirs_added);
        EXPECT_EQ(merge.mine_added, c.mine_added);
    }
}

// A register beside "state.json", as a copy kept apart before (a whole register of another
// copy that started from the same file): merged into the register, it adds what the register
// lacks, each once, and a second merge adds nothing.
TEST(MergeRegisters, ARegisterKeptBesideIsTakenInOnce)
{
    // Both copies start from this state: one project, one assessment and two events.
    AppState base = default_state();
    base.projects = {{"Chatbot", 10}};
    base.assessments = {check("VEU-10-0001", 10)};
    base.events = {op("a", 11), op("b", 12)};

    AppState in_place = base;
    in_place.events.push_back(op("qui", 20));
    in_place.assessments.push_back(check("VEU-21-0002", 21));
    AppState beside = base;
    beside.projects.push_back({"Altro uso", 22});
    beside.events.push_back(op("a parte", 19));
    beside.assessments.push_back(check("VEU-23-0002", 23));
    // Not checked below; the settings test covers how this flag merges.
    beside.settings.monitoring = true;

    // The register is the other side here: the file beside adds to it.
    const RegisterMerge first = merge_registers(beside, in_place, std::nullopt);
    // "a parte" at second 19 goes before "qui" at 20, though "qui" comes from the other side.
    EXPECT_EQ(names(first.merged.events), (std::vector<std::string>{"a", "b", "a parte", "qui"}));
    ASSERT_EQ(first.merged.assessments.size(), 3u);
    // The other's assessments keep their places and this copy's new one follows.
    EXPECT_EQ(first.merged.assessments[1].assessmentId, "VEU-21-0002");
    EXPECT_EQ(first.merged.assessments[2].assessmentId, "VEU-23-0002");
    EXPECT_EQ(first.merged.projects, (std::vector<Project>{{"Chatbot", 10}, {"Altro uso", 22}}));
    // Two each, matching one event and one assessment from each side; the added project does not
    // raise mine_added above two.
    EXPECT_EQ(first.mine_added, 2u);
    EXPECT_EQ(first.theirs_added, 2u);

    // Merging the same file into the result again finds nothing left to add.
    const RegisterMerge again = merge_registers(beside, first.merged, std::nullopt);
    EXPECT_EQ(again.mine_added, 0u);
    EXPECT_TRUE(again.merged.events == first.merged.events);
    EXPECT_TRUE(again.merged.assessments == first.merged.assessments);
    EXPECT_EQ(again.merged.projects, first.merged.projects);
}

TEST(MergeRegisters, ProjectsByNameWhateverTheCase)
{
    AppState mine = default_state();
    // chatbot matches the other's Chatbot, whose spelling and number win. The other's list comes
    // first, and Altro, missing there, is appended.
    mine.projects = {{"chatbot", 5}, {"Altro", 6}};
    AppState theirs = default_state();
    theirs.projects = {{"Chatbot", 1}, {"Terzo", 7}};
    EXPECT_EQ(merge_registers(mine, theirs, std::nullopt).merged.projects,
              (std::vector<Project>{{"Chatbot", 1}, {"Terzo", 7}, {"Altro", 6}}));
    // The other lacks none of this copy's: this copy's list as it is.
    theirs.projects = {{"CHATBOT", 1}};
    const RegisterMerge merge = merge_registers(mine, theirs, std::nullopt);
    // Even though the other spells it CHATBOT, this copy's spelling and number stay.
    EXPECT_EQ(merge.merged.projects, mine.projects);
    EXPECT_FALSE(merge.mine_changed);
}

TEST(MergeRegisters, SettingsChangedHereWinTheRestComeFromTheOther)
{
    struct Case {
        const char* label;
        // The settings last seen, the base each side's changes are measured against.
        std::optional<Settings> seen;
        Settings mine;
        Settings theirs;
        Settings merged;
    };
    // For the module, this copy's value wins only when it differs from the seen one, so "module
    // changed on both sides" keeps mio. With nothing seen there is no base, so the other's altro
    // wins over mio. The boolean stays this copy's in every case.
    const Case cases[] = {
        {"changed on neither side", Settings{false, "ai-act"}, {false, "ai-act"}, {false, "ai-act"}, {false, "ai-act"}},
        {"module changed there", Settings{false, "ai-act"}, {false, "ai-act"}, {false, "altro"}, {false, "altro"}},
        {"module changed here", Settings{false, "ai-act"}, {false, "mio"}, {false, "ai-act"}, {false, "mio"}},
        {"module changed on both sides", Settings{false, "ai-act"}, {false, "mio"}, {false, "altro"}, {false, "mio"}},
        {"nothing seen", std::nullopt, {false, "mio"}, {false, "altro"}, {false, "altro"}},
        // The automatic check is this copy's own, whatever the other's is.
        {"the other's check switched on", Settings{false, "ai-act"}, {false, "ai-act"}, {true, "ai-act"},
         {false, "ai-act"}},
        {"this copy's check switched on", Settings{false, "ai-act"}, {true, "ai-act"}, {false, "ai-act"},
         {true, "ai-act"}},
        {"this copy's check switched off", Settings{true, "ai-act"}, {false, "ai-act"}, {true, "ai-act"},
         {false, "ai-act"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AppState mine = default_state();
        mine.settings = c.mine;
        AppState theirs = default_state();
        theirs.settings = c.theirs;
        // The two states differ only in settings, so only the merged settings are checked.
        EXPECT_EQ(merge_registers(mine, theirs, c.seen).merged.settings, c.merged);
    }
}

}  // namespace
}  // namespace velmora
