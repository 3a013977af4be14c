// skrivel-wall's web page as a browser lays it out: Debian's chromium,
// headless, loads the exported page with a script of the test's added, which
// writes where each OneLiner's row stands and what colour each run has into
// the document; --dump-dom hands the document back.  A parser cannot see a
// blank row between list items; a browser shows one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <sstream>

#include "tests/support/door_run.h"

namespace {

const char* const CHROMIUM = "/usr/bin/chromium";

// One line per list item ("item TOP HEIGHT"), one per run ("run CLASSES
// COLOUR BACKGROUND ANIMATION"), and the list's own ("list TOP PADDING
// LINE-HEIGHT"), in pixels and as the computed style gives colours.
const char* const PROBE = R"(<script>
const lines = [];
const list = document.querySelector('ol.skrivel-wall');
const style = getComputedStyle(list);
lines.push(['list', list.getBoundingClientRect().top, parseFloat(style.paddingTop),
            parseFloat(style.lineHeight)].join(' '));
for (const item of list.querySelectorAll('li')) {
  const box = item.getBoundingClientRect();
  lines.push(['item', box.top, box.height].join(' '));
}
for (const run of list.querySelectorAll('span')) {
  const s = getComputedStyle(run);
  lines.push(['run', run.className.replace(/ /g, '+'), s.color.replace(/ /g, ''),
              s.backgroundColor.replace(/ /g, ''), s.animationName].join(' '));
}
const out = document.createElement('pre');
out.id = 'probe';
out.textContent = lines.join('\n');
document.body.appendChild(out);
</script>)";

struct Layout {
    double list_top = 0, padding = 0, line_height = 0;
    std::vector<std::pair<double, double>> items;   // top, height
    std::vector<std::vector<std::string>> runs;     // classes, colour, background, animation
};

Layout read_probe(const std::string& dom) {
    Layout layout;
    const size_t start = dom.find("<pre id=\"probe\">");
    const size_t end = dom.find("</pre>", start);
    if (start == std::string::npos || end == std::string::npos) return layout;
    std::istringstream lines(dom.substr(start + 16, end - start - 16));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "list") {
            words >> layout.list_top >> layout.padding >> layout.line_height;
        } else if (kind == "item") {
            double top = 0, height = 0;
            words >> top >> height;
            layout.items.emplace_back(top, height);
        } else if (kind == "run") {
            std::vector<std::string> run(4);
            for (std::string& w : run) words >> w;
            layout.runs.push_back(run);
        }
    }
    return layout;
}

// The PC palette of the page's style, as a browser computes the colours.
const std::map<std::string, std::string> RGB = {
    {"0", "rgb(0,0,0)"},       {"1", "rgb(0,0,170)"},      {"4", "rgb(170,0,0)"},
    {"7", "rgb(170,170,170)"}, {"11", "rgb(85,255,255)"},  {"12", "rgb(255,85,85)"},
    {"14", "rgb(255,255,85)"}, {"15", "rgb(255,255,255)"},
};

TEST(WallPage, NineOneLinersInABrowserAreNineEvenRowsInTheirClassesColours) {
    ASSERT_EQ(access(CHROMIUM, X_OK), 0) << "scripts/install-deps installs chromium";
    Scratch node;
    node.write("skrivel.cfg", crlf_lines(DoorSetup{}.config));
    // Oldest first: an empty OneLiner and one of codes alone are rows too.
    node.write("skrivel.dat", wall_file({"nine", "@XCFblinks", "", "@X1Eyellow on blue", "@X0C", "@X70grey",
                                         "@X0Cred <b>not bold</b>", "two @X0Fruns", "newest"}));
    const Ran page = run_program(node, {SKRIVEL_WALL_BINARY, "skrivel.cfg", "export", "html"});
    ASSERT_EQ(page.exit_code, 0) << page.err;
    std::string probed = page.out;
    const size_t body_end = probed.find("</body>");
    ASSERT_NE(body_end, std::string::npos);
    probed.insert(body_end, PROBE);
    node.write("page.html", probed);
    node.make_dir("profile");

    std::vector<std::string> argv = {CHROMIUM,
                                     "--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + node.at("profile")};
    if (geteuid() == 0) argv.push_back("--no-sandbox");
    argv.push_back("--dump-dom");
    argv.push_back("file://" + node.at("page.html"));
    RunOptions as_tester;
    as_tester.as_tester = true;
    const Ran browser = run_program(node, argv, as_tester);
    ASSERT_EQ(browser.exit_code, 0) << browser.err;
    const Layout layout = read_probe(browser.out);

    ASSERT_GT(layout.line_height, 0) << browser.out;
    ASSERT_EQ(layout.items.size(), 9u) << browser.out;
    EXPECT_DOUBLE_EQ(layout.items[0].first, layout.list_top + layout.padding) << "no blank row on top";
    for (size_t i = 0; i < layout.items.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        EXPECT_DOUBLE_EQ(layout.items[i].second, layout.line_height);
        if (i > 0) {
            EXPECT_DOUBLE_EQ(layout.items[i].first - layout.items[i - 1].first, layout.line_height);
        }
    }

    // Newest first, each run in the colours its classes name.
    const std::vector<std::string> classes = {"fg11+bg0", "fg11+bg0", "fg15+bg0",       "fg12+bg0",
                                              "fg0+bg7",  "fg14+bg1", "fg15+bg4+blink", "fg11+bg0"};
    ASSERT_EQ(layout.runs.size(), classes.size()) << browser.out;
    for (size_t i = 0; i < classes.size(); ++i) {
        const std::vector<std::string>& run = layout.runs[i];
        SCOPED_TRACE(run[0]);
        EXPECT_EQ(run[0], classes[i]);
        const size_t plus = run[0].find('+');
        const std::string fg = run[0].substr(2, plus - 2);
        const std::string bg = run[0].substr(plus + 3, run[0].find('+', plus + 1) - plus - 3);
        // A blinking run may be caught in its dark half.
        if (run[0].find("blink") == std::string::npos) {
            EXPECT_EQ(run[1], RGB.at(fg));
        } else {
            EXPECT_EQ(run[3], "skrivel-blink");
        }
        EXPECT_EQ(run[2], RGB.at(bg));
    }
}

}   // namespace
