#include "platform/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/private_folder.h"
#include "platform/windows/wide.h"
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>

#include "platform/file_time.h"
#include "platform/os_error.h"
#include "platform/safe_files.h"
#include "support/test_files.h"
#include "support/windows_files.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
#ifdef _WIN32
using velmora::testing::HeldOpen;
using velmora::testing::let_go_after;
#endif
using velmora::testing::read_file;
using velmora::testing::TempDir;
using velmora::testing::u8path;
using velmora::testing::write_file;

std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<FolderEntry> entries;
    EXPECT_FALSE(list_folder(folder, entries));
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}

// Bytes that text mode would change: line ends, the old end-of-file mark 0x1A, a null byte.
const std::string binary_bytes = std::string("{\"a\":1}\r\n\n\x1A tail\0end\xFF", 20);

TEST(FilesTest, WriteReplacingWritesNewAndReplacesOldFilesByteForByte)
{
    TempDir temp;
    const auto target = temp / "state.json";
    const auto temporary = temp / "state.tmp";
    for (const std::string& bytes : {binary_bytes, std::string("second, shorter"), std::string()}) {
        ASSERT_EQ(write_replacing(target, temporary, bytes), std::nullopt);
        EXPECT_EQ(read_file(target), bytes);
        EXPECT_FALSE(fs::exists(temporary));
        const WholeFile whole = read_whole_regular_file(target);
        EXPECT_EQ(whole.status, ReadStatus::ok);
        EXPECT_EQ(whole.bytes(), bytes);
        const BoundedRead bounded = read_regular_file(target, 1024);
        EXPECT_EQ(bounded.status, ReadStatus::ok);
        EXPECT_EQ(bounded.bytes, bytes);
    }
}

TEST(FilesTest, FailedWriteLeavesTheTargetUntouched)
{
    TempDir temp;
    const auto target = temp / "state.json";
    write_file(target, "old");
    // A folder at the temporary name cannot be removed as a file: the write stops at once.
    fs::create_directories(temp / "state.tmp" / "inside");
    const auto failure = write_replacing(target, temp / "state.tmp", "new");
    ASSERT_NE(failure, std::nullopt);
    EXPECT_EQ(failure->step, WriteStep::create);
    EXPECT_THAT(os_error_text(failure->error), ::testing::EndsWith(")"));
    EXPECT_EQ(read_file(target), "old");
    // A target that is a folder is never replaced.
    fs::create_directories(temp / "folder.json" / "inside");
    const auto refused = write_replacing(temp / "folder.json", temp / "folder.tmp", "new");
    ASSERT_NE(refused, std::nullopt);
    EXPECT_EQ(refused->step, WriteStep::replace);
    EXPECT_TRUE(fs::is_directory(temp / "folder.json" / "inside"));
}

#ifdef _WIN32
// Another program holding the register open without sharing (share mode 0): the replace
// waits for it for about a second, then fails with the system's text.
TEST(FilesTest, ReplaceWaitsForAFileHeldOpenByAnotherProgram)
{
    TempDir temp;
    const auto target = temp / "state.json";
    write_file(target, "old");

    HeldOpen briefly(target);
    ASSERT_TRUE(briefly.held());
    std::thread release = let_go_after(briefly, 300ms);
    EXPECT_EQ(write_replacing(target, temp / "state.tmp", "new"), std::nullopt);
    release.join();
    EXPECT_EQ(read_file(target), "new");

    HeldOpen throughout(target);
    ASSERT_TRUE(throughout.held());
    const auto start = std::chrono::steady_clock::now();
    const auto failure = write_replacing(target, temp / "state.tmp", "newer");
    const auto waited = std::chrono::steady_clock::now() - start;
    throughout.let_go();
    ASSERT_NE(failure, std::nullopt);
    EXPECT_EQ(failure->step, WriteStep::replace);
    EXPECT_GE(waited, 900ms);
    EXPECT_THAT(failure->error.value(), ::testing::AnyOf(ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED));
    EXPECT_EQ(read_file(target), "new");
}

// A file held without sharing by another program (a virus scanner, a backup tool) is read
// once it is let go, within about a second, as a replace waits; its status is told meanwhile.
// Held longer, the read fails with an error that says so.
TEST(FilesTest, ReadWaitsForAFileHeldOpenByAnotherProgram)
{
    TempDir temp;
    const auto file = temp / "state.json";
    write_file(file, "register");

    HeldOpen briefly(file);
    ASSERT_TRUE(briefly.held());
    const FileStatus status = file_status(file);
    EXPECT_FALSE(status.error) << os_error_text(status.error);
    EXPECT_EQ(status.kind, FileKind::regular);
    EXPECT_EQ(status.size, 8u);
    std::thread release = let_go_after(briefly, 400ms);
    const WholeFile read = read_whole_regular_file(file);
    release.join();
    EXPECT_EQ(read.status, ReadStatus::ok) << os_error_text(read.error);
    EXPECT_EQ(read.bytes(), "register");

    HeldOpen throughout(file);
    ASSERT_TRUE(throughout.held());
    const auto start = std::chrono::steady_clock::now();
    const WholeFile refused = read_whole_regular_file(file);
    const auto waited = std::chrono::steady_clock::now() - start;
    throughout.let_go();
    EXPECT_EQ(refused.status, ReadStatus::failed);
    EXPECT_TRUE(held_by_another_program(refused.error)) << os_error_text(refused.error);
    EXPECT_GE(waited, 900ms);
    EXPECT_FALSE(held_by_another_program(std::error_code(ERROR_ACCESS_DENIED, std::system_category())));
}

// Whose a folder is, by its owner and access list: the user's alone (SYSTEM, the
// administrators and the creator of what is made inside may be named too), another user's, or
// one that others may enter, also only what is made inside it.
TEST(FilesTest, APrivateFolderIsTheUsersAloneByItsOwnerAndAccessList)
{
    const std::string user = velmora::testing::user_sid_text();
    ASSERT_FALSE(user.empty());
    const std::string own = "O:" + user;
    const std::string mine = "(A;OICI;FA;;;" + user + ")";
    const std::string someone = "S-1-5-21-1-2-3-1001";
    const std::error_code alone;
    const auto others = std::make_error_code(std::errc::operation_not_permitted);
    const auto another = std::make_error_code(std::errc::permission_denied);
    const struct {
        const char* label;
        std::string descriptor;
        std::error_code expected;
    } cases[] = {
        {"the user alone", own + "D:P" + mine, alone},
        {"as a user profile's folders", own + "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)" + mine + "(A;OICIIO;GA;;;CO)",
         alone},
        {"an empty access list", own + "D:P", alone},
        {"others denied", own + "D:P(D;OICI;FA;;;BU)(D;OICI;FA;;;" + someone + ")" + mine, alone},
        {"everyone", own + "D:P" + mine + "(A;OICI;FR;;;WD)", others},
        {"the users of the computer", own + "D:P" + mine + "(A;OICI;0x1200a9;;;BU)", others},
        {"every signed-in user", own + "D:P" + mine + "(A;OICI;FR;;;AU)", others},
        {"another user", own + "D:P" + mine + "(A;;FX;;;" + someone + ")", others},
        {"everyone, in what is made inside", own + "D:P" + mine + "(A;OICIIO;FR;;;WD)", others},
        {"the creator's group, in what is made inside", own + "D:P" + mine + "(A;OICIIO;GA;;;CG)", others},
        {"owned by the administrators", "O:BAD:P" + mine, another},
        {"owned by another user", "O:" + someone + "D:P" + mine, another},
        {"no owner", "D:P" + mine, another},
    };
    const auto wide = [](const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); };
    PSID user_sid = nullptr;
    ASSERT_TRUE(::ConvertStringSidToSidW(wide(user).c_str(), &user_sid));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(wide(c.descriptor).c_str(), SDDL_REVISION_1,
                                                                           &descriptor, nullptr));
        EXPECT_EQ(windows::private_folder_verdict(descriptor, user_sid), c.expected);
        ::LocalFree(descriptor);
    }
    // No access list at all: everyone may do anything. Made by hand, as wine reads
    // "D:NO_ACCESS_CONTROL" as an empty list.
    SECURITY_DESCRIPTOR open{};
    ASSERT_TRUE(::InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(::SetSecurityDescriptorOwner(&open, user_sid, FALSE));
    ASSERT_TRUE(::SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
    EXPECT_EQ(windows::private_folder_verdict(&open, user_sid), others);
    ::LocalFree(user_sid);
}

// Paths past the classic limit reach the system in the form that lifts it ("\\?\" and a full,
// clean path), so they never depend on a system that does not enforce the limit.
TEST(FilesTest, LongPathsReachTheSystemInTheirExtendedForm)
{
    const std::wstring base = L"C:\\Users\\" + std::wstring(250, L'u');
    const struct {
        std::wstring given;
        std::wstring expected;
    } cases[] = {
        {base + L"\\a/b\\..\\c\\.\\state.json", L"\\\\?\\" + base + L"\\a\\c\\state.json"},
        {L"\\\\server\\share\\" + std::wstring(250, L's') + L"\\x.json",
         L"\\\\?\\UNC\\server\\share\\" + std::wstring(250, L's') + L"\\x.json"},
        {L"\\\\?\\" + base + L"\\x.json", L"\\\\?\\" + base + L"\\x.json"},
        {L"C:\\short\\x.json", L"C:\\short\\x.json"},
        {L"C:\\short\\console.json", L"C:\\short\\console.json"},
        // Device names and names the clean-up would cut stay as they are, at any length.
        {L"C:\\in/AUX.json", L"\\\\?\\C:\\in\\AUX.json"},
        {L"C:\\in\\x\\..\\con", L"\\\\?\\C:\\in\\con"},
        {L"C:\\in\\Com1.tar.json", L"\\\\?\\C:\\in\\Com1.tar.json"},
        {L"C:\\in\\lpt\u00B9.json", L"\\\\?\\C:\\in\\lpt\u00B9.json"},
        {L"C:\\in\\nul .json", L"\\\\?\\C:\\in\\nul .json"},
        {L"C:\\in\\evento.json.", L"\\\\?\\C:\\in\\evento.json."},
    };
    for (const auto& c : cases) EXPECT_EQ(windows::system_path(c.given), c.expected);
}

// The characters that no Windows path can hold, as a share written from another system can
// have them in its names, become their full-width forms in a name made for the system, so
// names that differ only there stay apart; elsewhere names stay.
TEST(FilesTest, NamesForTheSystem)
{
    EXPECT_EQ(name_for_system("a<b>c:d\"e|f?g*h\\i\x01j.json"), "a＜b＞c：d＂e｜f？g＊h＼i␁j.json");
    EXPECT_EQ(name_for_system("évento 日本.json"), "évento 日本.json");
}

// A file named after a device ("AUX.json", "nul.json") is a file like any other in the calls:
// written, listed, read, moved, removed, never the device.
TEST(FilesTest, FilesNamedAfterDevicesAreFiles)
{
    TempDir temp;
    ASSERT_FALSE(make_folders(temp / "processed"));
    for (const char* name : {"AUX.json", "con.json", "CON.json", "COM1.json", "nul", "nul.json", "LPT1.json", "prn.json"}) {
        SCOPED_TRACE(name);
        const auto file = temp / name;
        ASSERT_EQ(write_replacing(file, temp / "x.tmp", name), std::nullopt);
        EXPECT_EQ(file_status(file).kind, FileKind::regular);
        EXPECT_THAT(names_in(temp.path()), ::testing::Contains(name));
        const BoundedRead read = read_regular_file(file, 100);
        EXPECT_EQ(read.status, ReadStatus::ok) << os_error_text(read.error);
        EXPECT_EQ(read.bytes, name);
        EXPECT_EQ(read_whole_regular_file(file).bytes(), name);
        const auto moved = temp / "processed" / name;
        ASSERT_FALSE(rename_no_replace(file, moved));
        EXPECT_EQ(read_regular_file(moved, 100).bytes, name);
        EXPECT_FALSE(remove_file(moved));
        EXPECT_EQ(file_status(moved).kind, FileKind::missing);
    }
}
#endif

// Names joined to a folder read as `/` joins them, also to a root or a folder ending in a
// separator.
TEST(FilesTest, PathsInAFolderAreTheFolderJoinedWithTheName)
{
#ifdef _WIN32
    const std::vector<std::filesystem::path> folders = {L"C:\\data\\inbox", L"C:\\", L"C:", L"C:/data/", L"rel"};
#else
    const std::vector<std::filesystem::path> folders = {"/data/inbox", "/", "/data/inbox/", "rel", "."};
#endif
    for (const std::filesystem::path& folder : folders) {
        const PathsIn in_folder(folder);
        for (const std::filesystem::path name : {"a.json", "1785628800-a.json"}) {
            EXPECT_EQ(in_folder(name).native(), (folder / name).native()) << folder;
            EXPECT_EQ(in_folder(name).filename(), name) << folder;
            EXPECT_EQ(in_folder(name).parent_path(), (folder / name).parent_path()) << folder;
        }
    }
}

constexpr std::int64_t latest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t earliest = std::numeric_limits<std::int64_t>::min();

// A file dated past 2262 is the newest there is, never one of 1715; both ways of asking agree.
TEST(FilesTest, FileTimesPastTheNanosecondRangeStayAtItsEnd)
{
    struct Case {
        const char* date;
        std::int64_t seconds;
        std::int64_t nanoseconds;
    };
    const Case cases[] = {
        {"2026", 1'785'628'800, 1'785'628'800'000'000'000},
        {"2262, its last whole second", 9'223'372'036, 9'223'372'036'000'000'000},
        {"2300", 10'413'792'000, latest},
        {"2400", 13'569'465'600, latest},
    };
    TempDir temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        const fs::path file = temp.path() / "reason.txt";
        write_file(file, "x");
        ASSERT_TRUE(velmora::testing::set_modified_seconds(file, c.seconds));
        EXPECT_EQ(modified_nanoseconds(file), c.nanoseconds);
        const BoundedRead read = read_regular_file(file, 10);
        ASSERT_EQ(read.status, ReadStatus::ok);
        EXPECT_EQ(read.modified.time_since_epoch(),
                  std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(c.nanoseconds)));
    }
}

// Seconds and nanoseconds near both ends of the range, the Windows file clock's times before
// 1970 (negative parts) included.
TEST(FilesTest, SaturatedNanosecondsAtBothEnds)
{
    struct Case {
        std::int64_t seconds;
        std::int64_t nanoseconds;
        std::int64_t expected;
    };
    const Case cases[] = {
        {0, 0, 0},
        {-1, -500, -1'000'000'500},
        {9'223'372'036, 854'775'807, latest},
        {9'223'372'036, 854'775'808, latest},
        {9'223'372'037, 0, latest},
        {latest, 999'999'999, latest},
        {-9'223'372'036, -854'775'808, earliest},
        {-9'223'372'036, -854'775'809, earliest},
        {-9'223'372'037, 0, earliest},
        {earliest, -999'999'999, earliest},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saturated_nanoseconds(c.seconds, c.nanoseconds), c.expected) << c.seconds << " s " << c.nanoseconds << " ns";
    }
}

TEST(FilesTest, ReadRegularFileRefusesWhatIsNoPlainFile)
{
    TempDir temp;
    write_file(temp / "big.json", std::string(11, 'x'));
    fs::create_directories(temp / "folder.json");
    const struct {
        fs::path path;
        ReadStatus status;
    } cases[] = {
        {temp / "big.json", ReadStatus::too_large},
        {temp / "folder.json", ReadStatus::not_regular},
        {temp / "missing.json", ReadStatus::failed},
    };
    for (const auto& c : cases) EXPECT_EQ(read_regular_file(c.path, 10).status, c.status) << c.path;
#ifndef _WIN32
    // A FIFO would block the reader for ever; a link is never followed.
    ASSERT_EQ(::mkfifo((temp / "fifo.json").c_str(), 0600), 0);
    EXPECT_EQ(read_regular_file(temp / "fifo.json", 10).status, ReadStatus::not_regular);
    fs::create_symlink(temp / "big.json", temp / "link.json");
    EXPECT_EQ(read_regular_file(temp / "link.json", 100).status, ReadStatus::not_regular);
    EXPECT_EQ(file_status(temp / "link.json", false).kind, FileKind::link);
    EXPECT_EQ(file_status(temp / "link.json").kind, FileKind::regular);
    // A link planted at the temporary name is replaced, never written through.
    write_file(temp / "victim", "keep");
    fs::create_symlink(temp / "victim", temp / "state.tmp");
    ASSERT_EQ(write_replacing(temp / "state.json", temp / "state.tmp", "new"), std::nullopt);
    EXPECT_EQ(read_file(temp / "victim"), "keep");
#else
    // The null device itself is never read; a file named after it is a file (see below).
    EXPECT_NE(read_regular_file(L"\\\\.\\NUL", 10).status, ReadStatus::ok);
#endif
}

TEST(FilesTest, FolderStatusAndRemoval)
{
    TempDir temp;
    const auto deep = temp / "a" / "b" / "c";
    EXPECT_FALSE(make_folders(deep));
    EXPECT_FALSE(make_folders(deep));  // already there
    write_file(temp / "file", "x");
    EXPECT_TRUE(make_folders(temp / "file" / "sub"));
    EXPECT_FALSE(make_folders(u8path("")));

    const struct {
        fs::path path;
        FileKind kind;
        std::uintmax_t size;
    } cases[] = {
        {deep, FileKind::folder, 0},
        {temp / "file", FileKind::regular, 1},
        {temp / "missing", FileKind::missing, 0},
        {temp / "file" / "below-a-file", FileKind::missing, 0},
    };
    for (const auto& c : cases) {
        const FileStatus status = file_status(c.path);
        EXPECT_EQ(status.kind, c.kind) << c.path;
        EXPECT_EQ(status.size, c.size) << c.path;
        EXPECT_FALSE(status.error) << c.path;
    }
    EXPECT_FALSE(remove_file(temp / "file"));
    EXPECT_FALSE(remove_file(temp / "file"));  // nothing there is fine
    EXPECT_EQ(file_status(temp / "file").kind, FileKind::missing);
    EXPECT_TRUE(remove_file(deep));
}

// A folder removed and made again is a new folder, also where the file system gives the freed
// number to the next folder made (ext4 does at once): folders made again in the other order must
// never pass for each other. The same entry stays itself; a file written again in place is the
// same entry in another version; where the system numbers nothing, nothing is the same.
TEST(FilesTest, IdentitiesTellFoldersMadeAgainFromTheOldOnes)
{
    TempDir temp;
    std::vector<FileIdentity> seen;
#ifdef _WIN32
    // NTFS counts the reuses of a number in its file IDs; wine gives ext4's numbers, reused at once.
    const int rounds = 0;
#else
    const int rounds = 8;
#endif
    for (int round = 0; round < rounds; ++round) {
        const char* first = round % 2 == 0 ? "one" : "two";
        const char* second = round % 2 == 0 ? "two" : "one";
        ASSERT_FALSE(make_folders(temp / first));
        ASSERT_FALSE(make_folders(temp / second));
        for (const char* name : {first, second}) {
            std::error_code error;
            const std::optional<FileIdentity> now = identify(temp / name, error);
            ASSERT_TRUE(now) << name << " " << error.message();
            ASSERT_TRUE(now->numbered());
            EXPECT_TRUE(now->same_entry(*identify(temp / name, error))) << name;
            for (const FileIdentity& old : seen) EXPECT_FALSE(now->same_entry(old)) << "round " << round << " " << name;
            seen.push_back(*now);
        }
        ASSERT_FALSE(remove_folder(temp / "one"));
        ASSERT_FALSE(remove_folder(temp / "two"));
    }

    // Nothing there is told as the system tells it, not as some entry.
    std::error_code error;
    EXPECT_FALSE(identify(temp / "one", error));
    EXPECT_TRUE(error);

    write_file(temp / "file", "first");
    const std::optional<FileIdentity> before = file_identity(temp / "file", error);
    ASSERT_TRUE(before && before->version) << error.message();
    std::this_thread::sleep_for(20ms);  // a coarse clock gives the change a time of its own
    write_file(temp / "file", "second, longer");
    const std::optional<FileIdentity> after = file_identity(temp / "file", error);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->same_entry(*before));
    EXPECT_FALSE(after->same_version(*before));
    EXPECT_FALSE(same_version(after, std::nullopt));
    EXPECT_TRUE(same_version(std::nullopt, std::nullopt));

    FileIdentity unnumbered = *after;
    unnumbered.number = 0;
    unnumbered.number_high = 0;
    EXPECT_FALSE(unnumbered.same_entry(unnumbered));
    EXPECT_FALSE(same_version(unnumbered, unnumbered));
}

// Two names that differ only in case are one name on Windows: the move that never replaces
// reports the clash, and keeping aside goes on to the next name. Elsewhere both files stay.
TEST(FilesTest, NamesThatDifferOnlyInCaseNeverReplaceEachOther)
{
    TempDir temp;
    write_file(temp / "inbox" / "Evento.json", "new");
    write_file(temp / "processed" / "evento.json", "old");
    write_file(temp / "processed" / "EVENTO-2.json", "older");
    const KeptAside kept = keep_aside(temp / "inbox" / "Evento.json", 3, [&](int attempt) {
        return attempt == 1 ? temp / "processed" / "EVENTO.JSON"
                            : temp / "processed" / ("evento-" + std::to_string(attempt) + ".json");
    });
    ASSERT_FALSE(kept.error) << os_error_text(kept.error);
    EXPECT_EQ(read_file(kept.destination), "new");
    EXPECT_FALSE(fs::exists(temp / "inbox" / "Evento.json"));
#ifdef _WIN32
    EXPECT_EQ(kept.destination, temp / "processed" / "evento-3.json");
    EXPECT_THAT(names_in(temp / "processed"), ::testing::ElementsAre("EVENTO-2.json", "evento-3.json", "evento.json"));
#else
    EXPECT_EQ(kept.destination, temp / "processed" / "EVENTO.JSON");
    EXPECT_THAT(names_in(temp / "processed"), ::testing::ElementsAre("EVENTO-2.json", "EVENTO.JSON", "evento.json"));
#endif
    EXPECT_EQ(read_file(temp / "processed" / "evento.json"), "old");
    EXPECT_EQ(read_file(temp / "processed" / "EVENTO-2.json"), "older");
}

TEST(FilesTest, KeepAsideStopsAtTheFirstErrorThatIsNoClash)
{
    TempDir temp;
    write_file(temp / "state.json", "old");
    write_file(temp / "taken.json", "other");
    int asked = 0;
    const KeptAside kept = keep_aside(temp / "state.json", 5, [&](int attempt) {
        ++asked;
        return attempt == 1 ? temp / "taken.json" : temp / "no-folder" / "aside.json";
    });
    EXPECT_TRUE(kept.error);
    EXPECT_NE(kept.error, std::errc::file_exists);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(read_file(temp / "state.json"), "old");
    EXPECT_EQ(read_file(temp / "taken.json"), "other");
}

// Names and folders outside ASCII keep their characters on the way in and out.
TEST(FilesTest, NonAsciiNamesKeepTheirCharacters)
{
    TempDir temp;
    const auto folder = temp / "Łukasz" / "inbox";
    ASSERT_FALSE(make_folders(folder));
    for (const char* name : {"évento.json", "日本.json", "emoji-\xF0\x9F\x99\x82.json"}) {
        ASSERT_EQ(write_replacing(folder / u8path(name), folder / "x.tmp", name), std::nullopt) << name;
    }
    EXPECT_THAT(names_in(folder), ::testing::ElementsAre("emoji-\xF0\x9F\x99\x82.json", "évento.json", "日本.json"));
    const auto moved = temp / "Łukasz" / u8path("évento.json");
    ASSERT_FALSE(rename_no_replace(folder / u8path("évento.json"), moved));
    EXPECT_EQ(read_regular_file(moved, 100).bytes, "évento.json");
    EXPECT_EQ(display_path(moved), display_path(temp.path()) +
                                                                  std::string(1, fs::path::preferred_separator) +
                                                                  "Łukasz" + std::string(1, fs::path::preferred_separator) +
                                                                  "évento.json");
}

// A path longer than the classic 260 characters of Windows works like any other.
TEST(FilesTest, PathsLongerThanTheClassicLimit)
{
    TempDir temp;
    fs::path folder = temp.path();
    for (int i = 0; i < 8; ++i) folder /= std::string(40, static_cast<char>('a' + i));
    const fs::path file = folder / "state.json";
    ASSERT_GT(file.native().size(), 300u);
    ASSERT_FALSE(make_folders(folder));
    EXPECT_EQ(file_status(folder).kind, FileKind::folder);
    ASSERT_EQ(write_replacing(file, folder / "state.tmp", "old"), std::nullopt);
    ASSERT_EQ(write_replacing(file, folder / "state.tmp", binary_bytes), std::nullopt);
    EXPECT_EQ(read_whole_regular_file(file).bytes(), binary_bytes);
    EXPECT_EQ(read_regular_file(file, 100).bytes, binary_bytes);
    EXPECT_THAT(names_in(folder), ::testing::ElementsAre("state.json"));
    EXPECT_FALSE(rename_no_replace(file, folder / "kept.json"));
    EXPECT_EQ(file_status(folder / "kept.json").size, binary_bytes.size());
    EXPECT_FALSE(remove_file(folder / "kept.json"));
    EXPECT_THAT(names_in(folder), ::testing::IsEmpty());
}

}  // namespace
}  // namespace velmora::platform
