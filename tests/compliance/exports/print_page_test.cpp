#include "compliance/exports/print_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "compliance/exports/pdf_writer.h"
#include "compliance/exports/report_emblem.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/programs.h"
#include "support/fake_program.h"
#include "support/fake_window.h"
#include "support/pdf_words.h"
#include "support/system_differences.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using platform::display_path;
using testing::error_text;
using testing::FakeWindow;
using testing::install_fake_program;
using testing::install_fake_program_as;
using testing::program_file;
using testing::read_file;
using testing::ScopedEnv;
using testing::step_path;
using testing::TempDir;
using testing::u8path;
using testing::utf8_text;
using testing::write_file;

const std::string report = "VELMORA EU — REPORT\n\n2. RISULTATO\nRISULTATO: SÌ\nA < B & (C)\n\nQuintavo";

// The blocks of the page after the header.
std::string body_blocks(std::string_view report_text)
{
    const std::string page = print_page_html(report_text);
    const auto start = page.find("</header>") + 9;
    const auto end = page.rfind("</body></html>");
    return page.substr(start, end - start);
}

TEST(HtmlEscape, EscapesMarkupCharacters)
{
    const std::pair<std::string, std::string> cases[] = {
        {"A & B", "A &amp; B"},
        {"<b>", "&lt;b&gt;"},
        {"\"citato\"", "&quot;citato&quot;"},
        {"l'art. 5", "l'art. 5"},
        {"&lt;", "&amp;lt;"},
        {"Città — SÌ", "Città — SÌ"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(html_escape(text), escaped);
}

TEST(PrintPage, EachLineGivesItsBlock)
{
    const std::pair<std::string, std::string> cases[] = {
        {"4. REGOLE E CONTROLLI DA RISPETTARE", "<h2>4. REGOLE E CONTROLLI DA RISPETTARE</h2>"},
        {"5. RISPOSTE ALLE 40 DOMANDE", "<h2>5. RISPOSTE ALLE 40 DOMANDE</h2>"},
        {"  10. DATI DEL REPORT E FONTI ", "<h2>  10. DATI DEL REPORT E FONTI </h2>"},
        {"3. APPLICABILITÀ", "<h2>3. APPLICABILITÀ</h2>"},
        {"1. Sospendere e verificare il caso d'uso", "<div class=\"line\">1. Sospendere e verificare il caso d'uso</div>"},
        {"12. TITOLO è", "<div class=\"line\">12. TITOLO è</div>"},
        {"3.APPLICABILITÀ", "<div class=\"line\">3.APPLICABILITÀ</div>"},
        {"A. TITOLO", "<div class=\"line\">A. TITOLO</div>"},
        {". TITOLO", "<div class=\"line\">. TITOLO</div>"},
        {"RISULTATO: SÌ", "<div class=\"result yes\">RISULTATO: SÌ</div>"},
        {"RISULTATO: SÌ  ", "<div class=\"result yes\">RISULTATO: SÌ  </div>"},
        {"RISULTATO: NO", "<div class=\"result no\">RISULTATO: NO</div>"},
        {"RISULTATO NO: completare e documentare le azioni indicate.",
         "<div class=\"line\">RISULTATO NO: completare e documentare le azioni indicate.</div>"},
        {"", "<div class=\"space\"></div>"},
        {" \t\u00A0", "<div class=\"space\"></div>"},
        {"Quintavo", "<footer>Quintavo</footer>"},
        {" Quintavo ", "<footer>Quintavo</footer>"},
        {"A < B & \"C\" > 'D'", "<div class=\"line\">A &lt; B &amp; &quot;C&quot; &gt; 'D'</div>"},
    };
    for (const auto& [line, block] : cases) EXPECT_EQ(body_blocks("titolo\n" + line + "\n"), block) << line;
}

TEST(PrintPage, WholePage)
{
    const std::string page = print_page_html("1. <TITOLO>\r\nRISULTATO: NO\n");
    const std::string style =
        "@page { size: A4; margin: 17mm 16mm 18mm; }\n"
        "* { box-sizing: border-box; }\n"
        "body { margin: 0; color: #101828; font-family: \"Segoe UI\", Arial, sans-serif; font-size: 9.5pt; line-height: 1.42; }\n"
        "header { display: flex; align-items: center; gap: 14px; margin: 0 0 18px; padding: 12px 18px; color: #fff; background: #003399; border-bottom: 5px solid #ffcc00; }\n"
        "header img { width: 58px; height: 58px; object-fit: contain; flex: 0 0 58px; }\n"
        "h1 { margin: 0; color: #fff; font-size: 19pt; line-height: 1.2; }\n"
        "h2 { margin: 18px 0 8px; padding: 7px 10px; color: #003399; background: #eef4ff; border-left: 4px solid #ffcc00; font-size: 12.5pt; page-break-after: avoid; }\n"
        ".line { margin: 2px 0; overflow-wrap: anywhere; }\n"
        ".space { height: 5px; }\n"
        ".result { margin: 8px 0; padding: 10px 12px; font-size: 13pt; font-weight: 700; border: 2px solid; }\n"
        ".result.yes { color: #087443; background: #eaf8f0; }\n"
        ".result.no { color: #b42318; background: #fff0ef; }\n"
        "@page { @bottom-center { content: \"Quintavo\"; vertical-align: top; margin-top: 4mm; padding-top: 5px; color: #003399; border-top: 1px solid #9db6df; font-family: \"Segoe UI\", Arial, sans-serif; font-size: 8.5pt; font-weight: 700; text-align: right; } }\n"
        "footer { display: none; }\n";
    // The first line is the header whatever it holds; no empty line after the final line feed.
    EXPECT_EQ(page, "<!doctype html><html lang=\"it\"><head><meta charset=\"utf-8\"><style>\n" + style +
                        "</style></head><body><header><img src=\"data:image/png;base64," +
                        base64_encode(report_emblem_png()) +
                        "\" alt=\"Velmora EU\"><h1>1. &lt;TITOLO&gt;</h1></header>"
                        "<div class=\"result no\">RISULTATO: NO</div></body></html>");
}

TEST(ReportEmblem, IsASquarePngInStandardBase64)
{
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="},
    };
    for (const auto& [bytes, text] : vectors) {
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        EXPECT_EQ(base64_encode({data, bytes.size()}), text);
    }
    const auto png = report_emblem_png();
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(std::string(png.begin(), png.begin() + 16), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    const auto be32 = [&](std::size_t at) {
        return (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    };
    EXPECT_EQ(be32(16), be32(20));  // width == height
    EXPECT_EQ(png[24], 8);          // 8 bits per channel
    EXPECT_EQ(png[25], 6);          // RGBA
}

TEST(FileAddress, EncodesEveryCharacterThatCouldChangeTheAddress)
{
    const std::pair<std::string, std::string> cases[] = {
        {"/tmp/Velmora EU/velmora-eu-report-stampa.html", "file:///tmp/Velmora%20EU/velmora-eu-report-stampa.html"},
        {"/tmp/a#b?c%d/p.html", "file:///tmp/a%23b%3Fc%25d/p.html"},
        {"/tmp/Città/p.html", "file:///tmp/Citt%C3%A0/p.html"},
        {"/tmp/a&x=1;'\"/p", "file:///tmp/a%26x%3D1%3B%27%22/p"},
        {"/tmp/~user_1.2-3", "file:///tmp/~user_1.2-3"},
#ifdef _WIN32
        {"C:\\Users\\Città\\a b\\p.html", "file:///C:/Users/Citt%C3%A0/a%20b/p.html"},
#else
        {"/tmp/back\\slash/p", "file:///tmp/back%5Cslash/p"},  // a backslash is part of a name here
#endif
    };
    for (const auto& [path, address] : cases) EXPECT_EQ(file_address(u8path(path)), address) << path;
}

// The PDF export with fake browsers. Every test has its own export folder, no Edge and
// a PATH that holds only the test's own programs.
class PdfExportTest : public ::testing::Test {
protected:
    PdfExportTest()
    {
        env.set("USERPROFILE", utf8_text(temp / "profile"))
            .set("PATH", utf8_text(bin()))
            .unset("ProgramFiles(x86)")
            .unset("ProgramFiles");
        std::filesystem::create_directories(bin());
        session.current_report = report;
    }

    std::filesystem::path bin() const { return temp / "bin"; }
    std::filesystem::path chromium() const { return program_file(bin(), "chromium"); }
    // The browser used when ProgramFiles(x86) holds no Edge: a Chromium-family one on PATH;
    // on Windows, which takes no other browser, Edge under ProgramFiles.
    std::filesystem::path browser()
    {
        if (testing::posix_system) return chromium();
        env.set("ProgramFiles", utf8_text(temp / "pf"));
        return temp / "pf" / "Microsoft" / "Edge" / "Application" / "msedge.exe";
    }
    std::filesystem::path folder() const { return temp / "profile" / "Documents" / "Velmora EU"; }
    std::filesystem::path pdf() const { return folder() / "velmora-eu-report.pdf"; }
    std::filesystem::path page() const { return folder() / "velmora-eu-report-stampa.html"; }
    std::filesystem::path log() const { return temp / "browser.log"; }

    // A browser at `program` that records its arguments in `log`, then takes `steps`.
    void install_browser(const std::filesystem::path& program, const std::filesystem::path& log, std::string_view steps)
    {
        install_fake_program_as(program, "args " + step_path(log) + "\n" + std::string(steps));
    }

    // The export with a browser to start, exported again (twice at most) where wine lost the
    // browser's start.
    void export_with_browser(std::chrono::milliseconds time_limit)
    {
        export_report_pdf(&window, session, time_limit);
        for (int again = 0; again < 2 && testing::wine_lost_the_start(window.status_text_); ++again) {
            export_report_pdf(&window, session, time_limit);
        }
    }

    void expect_saved()
    {
        EXPECT_EQ(window.status_text_, "Report salvato sul computer.");
        EXPECT_EQ(window.saved_notice_text_, "File: " + display_path(pdf()));
        EXPECT_TRUE(window.saved_notice_visible_);
        EXPECT_FALSE(std::filesystem::exists(page()));
        EXPECT_FALSE(std::filesystem::exists(folder() / "velmora-eu-report.pdf.part"));
        // Nothing else is left behind: no print page, no half-written file of either road.
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(folder())) left.push_back(utf8_text(entry.path().filename()));
        EXPECT_EQ(left, std::vector<std::string>{"velmora-eu-report.pdf"});
    }

    TempDir temp;
    ScopedEnv env;
    FakeWindow window;
    Session session;
};

TEST_F(PdfExportTest, WithoutBrowserTheBuiltInWriterSavesThePdf)
{
    export_report_pdf(&window, session, 10s);
    EXPECT_EQ(read_file(pdf()), write_text_pdf(report));
    expect_saved();
}

TEST_F(PdfExportTest, EachBrowserOutcome)
{
    const std::string printed = "%PDF-1.7 printed by the browser";
    struct Case {
        std::string name, steps;
        std::chrono::milliseconds time_limit;
        bool browser_result;
    };
    const Case cases[] = {
        {"prints", "print " + printed + "\n", 30s, true},
        {"prints, exit 1", "print " + printed + "\nexit 1\n", 30s, false},
        {"exit 0, no file", "", 30s, false},
        {"exit 0, not a PDF", "print Error page\n", 30s, false},
        {"exit 0, empty file", "print\n", 30s, false},
        {"killed", "print " + printed + "\nkill\n", 30s, false},
        {"hangs", "print " + printed + "\nsleep 60000\n", 500ms, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install_browser(browser(), log(), c.steps);
        // An old PDF at the path must never pass for the new one.
        write_file(pdf(), "%PDF-1.4 left by an earlier export");
        window = FakeWindow();
        export_with_browser(c.time_limit);
        EXPECT_EQ(read_file(pdf()), c.browser_result ? printed : write_text_pdf(report));
        expect_saved();
    }
}

// The address is encoded from the UTF-8 of the path, and the output path reaches the browser
// unchanged, whatever the system's own code page.
TEST_F(PdfExportTest, BrowserGetsFivePrintArgumentsAndTheEncodedPageAddress)
{
    // Windows takes no "?" in a name.
    const std::string profile = testing::posix_system ? "Città a b#c%d?e" : "Città a b#c%d";
    const std::string encoded_profile = testing::posix_system ? "Citt%C3%A0%20a%20b%23c%25d%3Fe" : "Citt%C3%A0%20a%20b%23c%25d";
    env.set("USERPROFILE", utf8_text(temp / profile));
    install_browser(browser(), log(), "print %PDF-1.7\n");
    export_with_browser(30s);
    const auto export_folder = temp / profile / "Documents" / "Velmora EU";
    const std::string encoded_folder = file_address(export_folder);
    EXPECT_EQ(encoded_folder, file_address(temp.path()) + "/" + encoded_profile + "/Documents/Velmora%20EU");
    EXPECT_EQ(read_file(log()), "--headless=new\n--disable-gpu\n--no-pdf-header-footer\n"
                                "--print-to-pdf=" + utf8_text(export_folder / "velmora-eu-report.pdf.part") + "\n" +
                                encoded_folder + "/velmora-eu-report-stampa.html\n");
    EXPECT_EQ(read_file(export_folder / "velmora-eu-report.pdf"), "%PDF-1.7");
}

TEST_F(PdfExportTest, EdgeIsLookedForUnderProgramFilesFirst)
{
    const auto edge_x86 = temp / "x86" / "Microsoft" / "Edge" / "Application" / "msedge.exe";
    const auto edge = temp / "pf" / "Microsoft" / "Edge" / "Application" / "msedge.exe";
    const auto logged = [&](const char* name) { return std::filesystem::exists(temp / name); };
    env.set("ProgramFiles(x86)", utf8_text(temp / "x86")).set("ProgramFiles", utf8_text(temp / "pf"));
    install_browser(chromium(), temp / "chromium.log", "exit 1\n");
    install_browser(edge, temp / "edge.log", "print %PDF-edge\n");

    export_with_browser(30s);
    EXPECT_EQ(read_file(pdf()), "%PDF-edge");  // ProgramFiles when ProgramFiles(x86) has none

    // The first location wins; once it has run, the second is never tried.
    install_browser(edge_x86, temp / "edge-x86.log", "exit 1\n");
    std::filesystem::remove(temp / "edge.log");
    export_with_browser(30s);
    EXPECT_EQ(read_file(pdf()), write_text_pdf(report));
    EXPECT_TRUE(logged("edge-x86.log"));
    EXPECT_FALSE(logged("edge.log"));
    EXPECT_FALSE(logged("chromium.log"));
}

TEST_F(PdfExportTest, BrowserThatCannotStartStopsTheExport)
{
    const auto edge = temp / "pf" / "Microsoft" / "Edge" / "Application" / "msedge.exe";
    env.set("ProgramFiles", utf8_text(temp / "pf"));
    write_file(edge, "not a program");  // exists, but cannot be run
    write_file(pdf(), "old");
    export_report_pdf(&window, session, 10s);
    EXPECT_EQ(window.status_text_, "Errore durante il salvataggio: impossibile avviare il generatore PDF: " +
                                       testing::not_a_program_text(edge));
    EXPECT_FALSE(window.saved_notice_visible_);
    EXPECT_TRUE(std::filesystem::exists(page()));
    EXPECT_EQ(read_file(pdf()), "old");
}

TEST_F(PdfExportTest, NoReportWritesNothing)
{
    session.current_report.clear();
    export_report_pdf(&window, session, 10s);
    EXPECT_EQ(window.status_text_, "Nessun report disponibile.");
    EXPECT_FALSE(std::filesystem::exists(folder()));
    export_report_pdf(nullptr, Session{}, 10s);  // no window: nothing at all
    EXPECT_FALSE(std::filesystem::exists(folder()));
}

TEST_F(PdfExportTest, FailuresLeaveThePrintPageForTheNextTry)
{
    // The PDF cannot be put in place: the print page stays.
    std::filesystem::create_directories(pdf());
    export_report_pdf(&window, session, 10s);
    EXPECT_TRUE(window.status_text_.starts_with("Errore durante il salvataggio: impossibile finalizzare " +
                                                display_path(pdf()) + ": "))
        << window.status_text_;
    EXPECT_FALSE(window.saved_notice_visible_);
    EXPECT_TRUE(std::filesystem::exists(page()));

    // The print page cannot be written: nothing else is tried.
    std::filesystem::remove_all(folder());
    write_file(folder(), "blocking file");
    install_browser(browser(), log(), "");
    export_report_pdf(&window, session, 10s);
    EXPECT_EQ(window.status_text_, "Errore durante il salvataggio: impossibile creare " + display_path(folder()) +
                                       ": " + testing::system_error_text(EEXIST, 183 /* ERROR_ALREADY_EXISTS */));
    EXPECT_FALSE(std::filesystem::exists(log()));
}

// A page of a PDF as pixels, drawn by poppler's pdftoppm.
struct PagePicture {
    int width = 0, height = 0;
    std::string rgb;  // 3 bytes a pixel, rows from the top

    bool close_to(int x, int y, int r, int g, int b) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + 3 * (static_cast<std::size_t>(y) * width + x);
        return std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40;
    }
};

PagePicture draw_page(const std::filesystem::path& pdf, std::size_t page, int dpi, const std::filesystem::path& scratch)
{
    const auto pdftoppm = platform::find_on_path("pdftoppm");
    if (!pdftoppm) throw std::runtime_error("pdftoppm not installed");
    const std::string number = std::to_string(page + 1);
    const auto run = platform::run_and_wait(*pdftoppm, {"-r", std::to_string(dpi), "-f", number, "-l", number,
                                                        "-singlefile", pdf.string(), (scratch / "page").string()},
                                            60s);
    if (!run || run.value().exit_code != 0) throw std::runtime_error("pdftoppm failed");
    const std::string ppm = read_file(scratch / "page.ppm");
    std::istringstream in(ppm);
    std::string magic;
    int max = 0;
    PagePicture picture;
    in >> magic >> picture.width >> picture.height >> max;
    in.get();
    picture.rgb = ppm.substr(static_cast<std::size_t>(in.tellg()));
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(picture.rgb.size(), 3u * picture.width * picture.height);
    return picture;
}

// Why the browser stopped, from its standard error: its first fatal message, else its last
// error message other than the D-Bus ones it logs whenever no bus runs, else its last line.
std::string browser_error(const std::string& errors)
{
    std::string fatal, error, last;
    std::istringstream in(errors);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        const auto bracket = line.find("] ");
        const std::string message = bracket == std::string::npos ? line : line.substr(bracket + 2);
        if (line.starts_with('[') && line.find(":FATAL:") < bracket && fatal.empty()) fatal = message;
        if (line.starts_with('[') && line.find(":ERROR:") < bracket && line.find(":ERROR:dbus/") > bracket) {
            error = message;
        }
        last = line;
    }
    if (!fatal.empty()) return fatal;
    if (!error.empty()) return error;
    return last.empty() ? "nothing on its standard error" : last;
}

// Chromium refuses to start as root with its sandbox and ends with exit code 1, as where it
// finds no usable sandbox: the built-in writer prints, and the PDF is all that the export
// leaves in the folder. Only as root, where the refusal is certain.
TEST_F(PdfExportTest, RealChromiumThatCannotStartLeavesTheBuiltInPdf)
{
    SKIP_ON_WINDOWS("the browser is looked for in /usr/bin, and the wrapper replaces itself with it");
    if (!testing::running_as_root()) GTEST_SKIP() << "Chromium starts for an ordinary user";
    ScopedEnv system_path;
    system_path.set("PATH", "/usr/bin:/bin");
    const auto real_chromium = platform::find_on_path("chromium");
    if (!real_chromium) GTEST_SKIP() << "chromium not installed";
    const auto browser_home = temp / "browser-home";
    install_fake_program(bin(), "chromium",
                         "arg --user-data-dir=" + step_path(browser_home / "data") + "\nexec " + step_path(*real_chromium) + "\n");
    env.set("PATH", utf8_text(bin()) + ":/usr/bin:/bin").set("HOME", utf8_text(browser_home));
    write_file(pdf(), "%PDF-1.4 left by an earlier export");

    export_report_pdf(&window, session, 120s);
    expect_saved();
    EXPECT_EQ(read_file(pdf()), write_text_pdf(report));
}

// The print page as a real Chromium prints it, run as an ordinary user as users run it (as
// root, Chromium runs only without its sandbox): the maker's line at the foot of every page
// under its light blue rule, overlapping no text, and the whole report on the pages, its long
// words included. Skipped where Chromium or poppler-utils is not installed.
TEST_F(PdfExportTest, RealChromiumPrintsThePage)
{
    SKIP_ON_WINDOWS("the browser is looked for in /usr/bin, and the wrapper replaces itself with it");
    ScopedEnv system_path;
    system_path.set("PATH", "/usr/bin:/bin");
    const auto real_chromium = platform::find_on_path("chromium");
    if (!real_chromium) GTEST_SKIP() << "chromium not installed";
    if (!platform::find_on_path("pdftotext") || !platform::find_on_path("pdftoppm")) {
        GTEST_SKIP() << "poppler-utils not installed";
    }

    // The browser's own folders, and the export folder it prints into, open to the user it runs as.
    const auto browser_home = temp / "browser-home";
    for (const auto& folder : {browser_home, folder()}) {
        std::filesystem::create_directories(folder);
        for (auto f = folder; f != temp.path().parent_path(); f = f.parent_path()) {
            std::filesystem::permissions(f, std::filesystem::perms::all, std::filesystem::perm_options::add);
        }
    }
    const auto errors = temp / "browser-errors.txt";
    std::string steps = "stderr " + step_path(errors) + "\n";
    std::string program = step_path(*real_chromium);
    if (testing::running_as_root()) {
        const auto setpriv = platform::find_on_path("setpriv");
        ASSERT_TRUE(setpriv) << "setpriv (util-linux) not found";
        for (const char* a : {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"}) steps += "arg " + std::string(a) + "\n";
        steps += "arg " + program + "\n";
        program = step_path(*setpriv);
    }
    steps += "arg --user-data-dir=" + step_path(browser_home / "data") + "\nexec " + program + "\n";
    install_fake_program(bin(), "chromium", steps);
    env.set("PATH", utf8_text(bin()) + ":/usr/bin:/bin").set("HOME", utf8_text(browser_home));

    // A real report, its intended use made of words no line can hold.
    std::string text = testing::read_file(std::filesystem::path(TEST_DATA_DIR) / "report_applicable.txt");
    const auto use_at = text.find("Uso previsto del sistema: ");
    ASSERT_NE(use_at, std::string::npos);
    text.insert(use_at + 26, std::string(300, 'A') + " https://www.esempio.example/cartella-" + std::string(150, 'x') +
                                 "/fine.html ");
    session.current_report = text;

    export_report_pdf(&window, session, 120s);
    expect_saved();
    const std::string printed = read_file(pdf());
    ASSERT_TRUE(printed.starts_with("%PDF-"));
    if (printed == write_text_pdf(session.current_report)) {
        FAIL() << "Chromium did not print: " << browser_error(read_file(errors));
    }
#ifndef _WIN32
    struct stat profile_status {};  // made by the browser
    ASSERT_EQ(::stat((browser_home / "data").c_str(), &profile_status), 0);
    EXPECT_NE(profile_status.st_uid, 0u) << "the browser ran as root";
#endif

    const auto layout = testing::read_pdf_words(pdf(), temp.path());
    ASSERT_TRUE(layout);
    ASSERT_GE(layout->pages.size(), 3u);
    const double mm = 72.0 / 25.4;
    std::string report_words;
    for (std::size_t page = 0; page < layout->pages.size(); ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        const auto [width, height] = layout->pages[page];
        std::vector<testing::PdfWord> footer, others;
        for (const auto& w : layout->words) {
            if (w.page != page) continue;
            (w.text == "Quintavo" ? footer : others).push_back(w);
        }
        ASSERT_EQ(footer.size(), 1u);
        const auto& f = footer.front();
        // In the bottom margin (18 mm), at the right edge of the text (16 mm from the paper's edge).
        EXPECT_GT(f.y_min, height - 18 * mm);
        EXPECT_LT(f.y_max, height);
        EXPECT_NEAR(f.x_max, width - 16 * mm, 3.0);
        double text_bottom = 0;
        for (const auto& w : others) {
            EXPECT_FALSE(w.x_min < f.x_max && f.x_min < w.x_max && w.y_min < f.y_max && f.y_min < w.y_max)
                << "\"" << w.text << "\" under the maker's name";
            EXPECT_LE(w.y_max, height - 18 * mm + 1) << w.text;
            EXPECT_GE(w.x_min, 16 * mm - 1) << w.text;
            EXPECT_LE(w.x_max, width - 16 * mm + 1) << w.text;
            text_bottom = std::max(text_bottom, w.y_max);
            report_words += w.text;
        }
        // The light blue rule (#9db6df) across the text's width, between the text and the name.
        const int dpi = 144;
        const double px = dpi / 72.0;
        const PagePicture picture = draw_page(pdf(), page, dpi, temp.path());
        int rule_row = -1;
        for (int y = static_cast<int>(text_bottom * px); y < picture.height && rule_row < 0; ++y) {
            int blue = 0;
            for (int x = 0; x < picture.width; ++x) blue += picture.close_to(x, y, 0x9d, 0xb6, 0xdf);
            if (blue > (width - 32 * mm) * px * 0.9) rule_row = y;
        }
        ASSERT_GE(rule_row, 0) << "no rule under the text";
        EXPECT_LT(rule_row / px, f.y_min);
        EXPECT_GT(rule_row / px, height - 18 * mm);
    }
    // Every character of the report but its last line, which the pages' foot stands for.
    const auto last_line = text.rfind('\n');
    ASSERT_EQ(text.substr(last_line + 1), "Quintavo");
    EXPECT_EQ(report_words, testing::without_white_space(text.substr(0, last_line)));
}

}  // namespace
}  // namespace velmora
