// The game as a player installs it: `cmake --install` into a scratch prefix
// (the files, the menu entry and the AppStream data pass their validators),
// and the Debian package, unpacked without root into a scratch root and
// started from another folder, where it finds its installed data.
#include "x_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using xwindow::run;

namespace {

// Every file an installation holds, relative to its prefix, but the program.
const std::set<std::string> kInstalledFiles = {
    "share/applications/miruteka.desktop",
    "share/metainfo/miruteka.metainfo.xml",
    "share/miruteka/image.pack",
    "share/miruteka/dat.pack",
    "share/miruteka/icon.png",
    "share/icons/hicolor/16x16/apps/miruteka.png",
    "share/icons/hicolor/32x32/apps/miruteka.png",
    "share/icons/hicolor/48x48/apps/miruteka.png",
    "share/icons/hicolor/64x64/apps/miruteka.png",
    "share/icons/hicolor/128x128/apps/miruteka.png",
    "share/icons/hicolor/256x256/apps/miruteka.png",
    "share/man/man6/miruteka.6.gz",
};

// How an installation differs: where the program lies, and which files the
// Debian package adds.
struct Layout {
    std::string program;
    std::set<std::string> extraFiles;
};
const Layout kPrefixLayout = {"bin/miruteka", {}};
const Layout kPackageLayout = {"games/miruteka",
                               {"share/doc/miruteka/copyright", "share/doc/miruteka/changelog.gz"}};

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh folder under the build tree for one test's files.
fs::path scratch(const std::string& name) {
    fs::path folder = fs::path(MIRUTEKA_BUILD_DIR) / "install-test" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The files under a prefix, relative to it, the screenshots apart.
std::set<std::string> filesUnder(const fs::path& prefix, std::vector<std::string>& screenshots) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = fs::relative(entry.path(), prefix).string();
        if (relative.starts_with("share/miruteka/screenshots/"))
            screenshots.push_back(relative);
        else
            files.insert(relative);
    }
    return files;
}

// The width and height a PNG's header gives.
std::pair<int, int> pngSize(const fs::path& path) {
    const std::string bytes = fileText(path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    auto at = [&](std::size_t i) {
        return int(static_cast<unsigned char>(bytes[i])) << 24 | int(static_cast<unsigned char>(bytes[i + 1])) << 16 |
               int(static_cast<unsigned char>(bytes[i + 2])) << 8 | int(static_cast<unsigned char>(bytes[i + 3]));
    };
    return {at(16), at(20)};
}

// The files of an installation under `prefix` as a player's system sees them
// at `installedPrefix`: the program, the data, icons of their sizes, a menu
// entry and AppStream data that pass their validators and name screenshots
// that are there, a manual page made from --help.
void checkInstallation(const fs::path& prefix, const std::string& installedPrefix, const Layout& layout) {
    std::vector<std::string> screenshots;
    std::set<std::string> expected = kInstalledFiles;
    expected.insert(layout.program);
    expected.insert(layout.extraFiles.begin(), layout.extraFiles.end());
    EXPECT_EQ(filesUnder(prefix, screenshots), expected);
    EXPECT_GE(screenshots.size(), 4u) << "the title and the games";
    EXPECT_EQ(::access((prefix / layout.program).c_str(), X_OK), 0);

    for (int size : {16, 32, 48, 64, 128, 256}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(pngSize(prefix / ("share/icons/hicolor/" + name + "/apps/miruteka.png")), std::make_pair(size, size))
            << name;
    }

    const fs::path desktop = prefix / "share/applications/miruteka.desktop";
    const std::string desktopCheck = run("desktop-file-validate " + desktop.string() + " 2>&1; echo status $?");
    EXPECT_TRUE(desktopCheck.ends_with("status 0\n")) << desktopCheck;
    const std::string entry = fileText(desktop);
    for (const char* line : {"Name=Miruteka\n", "Name[ja]=ミルテカ\n", "GenericName=Game Collection\n",
                             "Exec=miruteka\n", "Icon=miruteka\n", "Categories=Game;"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;

    const fs::path metainfo = prefix / "share/metainfo/miruteka.metainfo.xml";
    const std::string appStreamCheck =
        run("appstream-util validate-relax --nonet " + metainfo.string() + " 2>&1; echo status $?");
    EXPECT_TRUE(appStreamCheck.ends_with("status 0\n")) << appStreamCheck;
    // appstreamcli, stricter, finds nothing but what only a public home for
    // the game would mend: the screenshots' file:// addresses (it wants web
    // addresses) and an id that is not a reversed domain name.
    const std::string strictCheck = run("appstreamcli validate --no-net --pedantic " + metainfo.string() + " 2>&1", 60);
    const std::set<std::string> allowed = {"web-url-expected", "cid-desktopapp-is-not-rdns"};
    const std::regex issue("^[EWIP]: \\S+ ([a-z0-9-]+)");
    std::istringstream strictLines(strictCheck);
    for (std::string line; std::getline(strictLines, line);) {
        std::smatch found;
        if (std::regex_search(line, found, issue)) {
            EXPECT_EQ(allowed.count(found[1]), 1u) << line;
        }
    }
    const std::string xml = fileText(metainfo);
    const std::regex image("<image>file://" + installedPrefix + "/(share/miruteka/screenshots/[a-z-]+\\.png)</image>");
    std::vector<std::string> named;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), image); it != std::sregex_iterator(); ++it)
        named.push_back((*it)[1]);
    std::sort(named.begin(), named.end());
    std::sort(screenshots.begin(), screenshots.end());
    EXPECT_EQ(named, screenshots) << "the AppStream data names each installed screenshot";
    EXPECT_NE(xml.find("<launchable type=\"desktop-id\">miruteka.desktop</launchable>"), std::string::npos);
    EXPECT_NE(xml.find("<release version=\"1.4\" date=\""), std::string::npos);
    EXPECT_NE(xml.find("<project_license>MIT</project_license>"), std::string::npos);

    // The manual page reads as one (man finds nothing to say about it) and
    // tells the options and the keys that --help tells.
    const fs::path manPage = prefix / "share/man/man6/miruteka.6.gz";
    const std::string man = "env LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l ";
    EXPECT_EQ(run(man + "-Tutf8 -Z " + manPage.string() + " 2>&1 >/dev/null; echo status $?"), "status 0\n");
    const std::string manText = run(man + manPage.string() + " 2>&1");
    const std::string help = run((prefix / layout.program).string() + " --help");
    for (const char* part : {"NAME", "five small games", "SYNOPSIS", "OPTIONS", "--scale N", "KEYS",
                             "choose a game", "start the chosen game"}) {
        EXPECT_NE(manText.find(part), std::string::npos) << part << " in\n" << manText;
    }
    for (const char* part : {"--scale N", "Keys:", "choose a game", "start the chosen game"})
        EXPECT_NE(help.find(part), std::string::npos) << part << " in\n" << help;
}

TEST(Install, PrefixHoldsTheGameItsMenuEntryAndAppStreamData) {
    const fs::path prefix = scratch("prefix");
    const std::string log = run(std::string(MIRUTEKA_CMAKE) + " --install " + MIRUTEKA_BUILD_DIR + " --prefix " +
                                prefix.string() + " 2>&1; echo status $?",
                                120);
    ASSERT_NE(log.find("status 0\n"), std::string::npos) << log;
    checkInstallation(prefix, prefix.string(), kPrefixLayout);
}

// Builds the package (no root needed) and unpacks it with dpkg -x into the
// scratch root that the next test starts the game from.
TEST(DebianPackage, BuildsUnpacksAndDependsOnTheRuntimePackages) {
    const fs::path out = scratch("package");
    const std::string log = run(std::string(MIRUTEKA_CPACK) + " --config " + MIRUTEKA_BUILD_DIR +
                                "/CPackConfig.cmake -G DEB -B " + out.string() + " 2>&1; echo status $?",
                                300);
    ASSERT_NE(log.find("status 0\n"), std::string::npos) << log;
    std::vector<fs::path> debs;
    for (const auto& entry : fs::directory_iterator(out))
        if (entry.path().extension() == ".deb") debs.push_back(entry.path());
    ASSERT_EQ(debs.size(), 1u) << log;
    const std::string deb = debs.front().string();

    EXPECT_EQ(run("dpkg-deb --field " + deb + " Package Version Section"),
              "Package: miruteka\nVersion: 1.4\nSection: games\n");
    // The package names of the Depends field, alternatives included.
    const std::string depends = run("dpkg-deb --field " + deb + " Depends");
    const std::regex name("(^|[,|])\\s*([a-z0-9.+-]+)");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(depends.begin(), depends.end(), name); it != std::sregex_iterator(); ++it)
        names.insert((*it)[2]);
    for (const char* package : {"libsdl2-2.0-0", "libsdl2-image-2.0-0", "libsdl2-mixer-2.0-0", "libsdl2-ttf-2.0-0",
                                "libfluidsynth3", "timgm6mb-soundfont", "fonts-ipafont-gothic", "fontconfig",
                                "libfontconfig1", "libgl1", "libegl1", "libstdc++6"})
        EXPECT_EQ(names.count(package), 1u) << package << " in " << depends;

    const fs::path root = fs::path(MIRUTEKA_BUILD_DIR) / "install-test" / "root";
    fs::remove_all(root);
    ASSERT_EQ(run("dpkg -x " + deb + " " + root.string() + " 2>&1; echo status $?", 60), "status 0\n");
    checkInstallation(root / "usr", "/usr", kPackageLayout);

    // The copyright file in Debian's machine-readable form, the MIT licence.
    const std::string copyright = fileText(root / "usr/share/doc/miruteka/copyright");
    for (const char* part : {"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n",
                             "Files: *\nCopyright: 2026 Miruteka developers\nLicense: Expat\n Permission is hereby",
                             "\n .\n THE SOFTWARE IS PROVIDED"})
        EXPECT_NE(copyright.find(part), std::string::npos) << part << " in\n" << copyright;
}

// Lintian, Debian's package checker, finds no error and nothing it warns of.
TEST(DebianPackage, PassesLintian) {
    std::vector<fs::path> debs;
    for (const auto& entry : fs::directory_iterator(fs::path(MIRUTEKA_BUILD_DIR) / "install-test/package"))
        if (entry.path().extension() == ".deb") debs.push_back(entry.path());
    ASSERT_EQ(debs.size(), 1u) << "made by DebianPackage.BuildsUnpacksAndDependsOnTheRuntimePackages";
    const std::string report = run("lintian --fail-on error,warning " + debs.front().string() + " 2>&1; echo status $?", 600);
    EXPECT_TRUE(report.ends_with("status 0\n")) << report;
    EXPECT_EQ(("\n" + report).find("\nE: "), std::string::npos) << report;
    EXPECT_EQ(("\n" + report).find("\nW: "), std::string::npos) << report;
}

// The unpacked game started from a folder without any game data, as from
// the menu or a terminal in the home folder: it finds its installed data
// (the title's banner is drawn, the window has its icon), leaves the folder
// it was started in alone, and makes no save folder before a game saves.
TEST(DebianPackage, UnpackedGameStartsFromAnotherFolder) {
    SKIP_WITHOUT_PRIVATE_DISPLAY();
    const fs::path program = fs::path(MIRUTEKA_BUILD_DIR) / "install-test/root/usr/games/miruteka";
    ASSERT_TRUE(fs::exists(program)) << "made by DebianPackage.BuildsUnpacksAndDependsOnTheRuntimePackages";
    const fs::path home = scratch("home");
    const fs::path elsewhere = scratch("elsewhere");
    // A home folder may hold an image/ folder of its own: the installed game
    // still reads its installed data.
    fs::create_directory(elsewhere / "image");

    xwindow::GameProcess game([&] {
        pid_t pid = fork();
        if (pid != 0) return pid;
        if (chdir(elsewhere.c_str()) != 0) _exit(127);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(program.c_str(), "miruteka", static_cast<char*>(nullptr));
        _exit(127);
    }());
    const std::string window = xwindow::findWindow();
    ASSERT_FALSE(window.empty()) << "the game's window did not appear";

    // Once loaded, the banner crosses the white screen; a game without its
    // data would show white only.
    std::string why;
    EXPECT_TRUE(xwindow::showsTheTitleBanner(xwindow::waitForTitleBanner(window, 8000), why)) << why;
    // The window's icon is the installed one.
    EXPECT_NE(run("xprop -id " + window + " _NET_WM_ICON").find("Icon (64 x 64)"), std::string::npos);
    EXPECT_EQ(game.end(), 0);

    EXPECT_TRUE(fs::is_empty(elsewhere / "image")) << "nothing is written where the game was started";
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1)
        << "nothing is written where the game was started";
    EXPECT_FALSE(fs::exists(home / ".local/share/miruteka")) << "the save folder comes with the first save";
}

} // namespace
