/*
 * Merges two registers field by field. merge_list pairs equal records of two lists through their
 * digests, then either keeps this copy's list whole or interleaves the other's list with this
 * copy's unpaired records by time, flagging where each record came from. count_from turns those
 * flags into RegisterMerge's counts. merge_registers applies both to assessments and events, picks
 * projects and settings, trims events and compares the result with this copy's register.
 */
#include "compliance/register/register_merge.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "compliance/register/record_digest.h"
#include "compliance/register/register_file.h"

namespace velmora {

namespace {

// Ordering keys for merge_list's interleaving: events by occurredAt, assessments by createdAt.
std::uint64_t time_of(const EventRecord& event) { return event.occurredAt; }
std::uint64_t time_of(const Assessment& assessment) { return assessment.createdAt; }

// One list of records merged, with what each record brought.
template <class Record>
struct ListMerge {
    std::vector<Record> records;
    std::vector<bool> theirs_only;  // per record: one of the other's that this copy lacked
    std::vector<bool> mine_only;    // per record: one of this copy's that the other lacked
};

template <class Record>
ListMerge<Record> merge_list(const std::vector<Record>& mine, const std::vector<Record>& theirs)
{
    // The other's records by digest, each matched by one record of this copy's at most.
    std::unordered_multimap<std::uint64_t, std::size_t> unmatched;
    unmatched.reserve(theirs.size());
    // Each record of theirs gets its own entry, so two equal records there can be paired with two
    // of mine but not with one; equal digests are confirmed with operator== below.
    for (std::size_t i = 0; i < theirs.size(); ++i) unmatched.emplace(record_digest(theirs[i]), i);
    std::vector<bool> theirs_matched(theirs.size(), false);
    std::vector<std::size_t> mine_extra;
    for (std::size_t i = 0; i < mine.size(); ++i) {
        bool matched = false;
        const auto [first, last] = unmatched.equal_range(record_digest(mine[i]));
        for (auto it = first; it != last; ++it) {
            if (theirs[it->second] == mine[i]) {
                theirs_matched[it->second] = true;
                // Erasing the entry keeps it from pairing again; the break follows at once because
                // the erased iterator may not be advanced.
                unmatched.erase(it);
                matched = true;
                break;
            }
        }
        if (!matched) mine_extra.push_back(i);
    }

    ListMerge<Record> out;
    const bool theirs_all_held = unmatched.empty();
    if (theirs_all_held) {
        // Nothing of the other's is new here: this copy's list as it is.
        out.records = mine;
        out.theirs_only.assign(mine.size(), false);
        out.mine_only.assign(mine.size(), false);
        for (const std::size_t i : mine_extra) out.mine_only[i] = true;
        return out;
    }
    // Theirs stays whole in its order, and mine's unpaired records are slotted in by time, theirs
    // first on ties. Example: mine at times [1,3,5] with 3 paired, theirs at [2,3,4]: extras 1 and
    // 5 give [1,2,3,4,5], with 2 and 4 theirs_only and 1 and 5 mine_only.
    out.records.reserve(theirs.size() + mine_extra.size());
    std::size_t t = 0;
    std::size_t m = 0;
    while (t < theirs.size() || m < mine_extra.size()) {
        const bool take_theirs =
            m == mine_extra.size() || (t < theirs.size() && time_of(theirs[t]) <= time_of(mine[mine_extra[m]]));
        if (take_theirs) {
            out.records.push_back(theirs[t]);
            out.theirs_only.push_back(!theirs_matched[t]);
            out.mine_only.push_back(false);
            ++t;
        } else {
            out.records.push_back(mine[mine_extra[m]]);
            out.theirs_only.push_back(false);
            out.mine_only.push_back(true);
            ++m;
        }
    }
    return out;
}

template <class Record>
void count_from(const ListMerge<Record>& list, std::size_t from, RegisterMerge& result)
{
    // Starting at `from` leaves out the front records that trim_events erases, so the counts cover
    // only what the merged register keeps.
    for (std::size_t i = from; i < list.records.size(); ++i) {
        result.theirs_added += list.theirs_only[i] ? 1 : 0;
        result.mine_added += list.mine_only[i] ? 1 : 0;
    }
}

}  // namespace

RegisterMerge merge_registers(const AppState& mine, const AppState& theirs, const std::optional<Settings>& settings_seen)
{
    RegisterMerge result;
    AppState& merged = result.merged;
    merged.version = mine.version;
    merged.settings.monitoring = mine.settings.monitoring;
    const bool module_changed = settings_seen && mine.settings.activeModule != settings_seen->activeModule;
    merged.settings.activeModule = module_changed ? mine.settings.activeModule : theirs.settings.activeModule;

    const auto lacks = [](const std::vector<Project>& projects, const Project& project) {
        return std::none_of(projects.begin(), projects.end(),
                            [&](const Project& p) { return same_project_name(p.name, project.name); });
    };
    // If every project of theirs has a same-named one in mine, mine's list is kept as it is;
    // otherwise theirs comes first and mine's missing names follow.
    if (std::none_of(theirs.projects.begin(), theirs.projects.end(), [&](const Project& p) { return lacks(mine.projects, p); })) {
        merged.projects = mine.projects;
    } else {
        merged.projects = theirs.projects;
        for (const Project& project : mine.projects) {
            if (lacks(theirs.projects, project)) merged.projects.push_back(project);
        }
    }

    ListMerge<Assessment> checks = merge_list(mine.assessments, theirs.assessments);
    count_from(checks, 0, result);
    merged.assessments = std::move(checks.records);

    ListMerge<EventRecord> events = merge_list(mine.events, theirs.events);
    // trim_events removes this many from the front, e.g. 3 when the merge yields max_events plus
    // 3.
    const std::size_t dropped = events.records.size() > max_events ? events.records.size() - max_events : 0;
    count_from(events, dropped, result);
    merged.events = std::move(events.records);
    trim_events(merged.events);

    result.mine_changed = !(merged == mine);
    return result;
}

}  // namespace velmora
