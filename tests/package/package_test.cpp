// The product as a Linux desktop gets it: the tree that `cmake --install` writes with the
// prefix /usr, the Debian package that tools/build-deb makes of it, and the app started from
// that package unpacked into a temporary root, under Xvfb with a private session bus.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "e2e/app_session.h"
#include "os/files.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::run_tool;

constexpr const char* kDesktopEntry = "share/applications/app.orvane.desktop.desktop";
constexpr const char* kMetainfo = "share/metainfo/app.orvane.desktop.metainfo.xml";
constexpr const char* kBundle = "lib/orvane/Orvane.app";

std::string trimmed(const std::string& text) {
  auto begin = text.find_first_not_of(" \n");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \n") + 1 - begin);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

/// The value of `key` in a desktop entry or a control file ("Key=value", "Key: value").
std::string field(const std::string& text, const std::string& key, char separator) {
  for (const auto& line : lines_of(text)) {
    if (line.starts_with(key + separator)) return trimmed(line.substr(key.size() + 1));
  }
  return "";
}

/// Width and height from a PNG file's header chunk.
std::pair<uint32_t, uint32_t> png_size(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  unsigned char header[24] = {};
  file.read(reinterpret_cast<char*>(header), sizeof header);
  auto word = [&](int at) {
    return uint32_t(header[at]) << 24 | uint32_t(header[at + 1]) << 16 | uint32_t(header[at + 2]) << 8 | header[at + 3];
  };
  return {word(16), word(20)};
}

bool is_elf(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  char magic[4] = {};
  file.read(magic, sizeof magic);
  return std::string(magic, 4) ==
         "\x7f"
         "ELF";
}

/// The sonames `elf` names as needed, each with the path the dynamic loader finds it at.
std::map<std::string, std::string> needed_libraries(const std::string& elf) {
  std::map<std::string, std::string> resolved;
  for (const auto& line : lines_of(run_tool("ldd", {elf}).out)) {
    std::istringstream words(line);
    std::string first, arrow, path;
    words >> first >> arrow >> path;
    if (arrow == "=>")
      resolved[first] = path;
    else if (first.starts_with('/'))
      resolved[fs::path(first).filename()] = first;
  }
  std::map<std::string, std::string> needed;
  for (const auto& line : lines_of(run_tool("readelf", {"-d", elf}).out)) {
    if (line.find("(NEEDED)") == std::string::npos) continue;
    std::string soname = line.substr(line.find('[') + 1, line.find(']') - line.find('[') - 1);
    needed[soname] = resolved[soname];
  }
  return needed;
}

/// The packages that own `paths`, as dpkg's database knows them; one query for all.
std::map<std::string, std::string> owners_of(const std::vector<std::string>& paths) {
  std::vector<std::string> args = {"-S"};
  args.insert(args.end(), paths.begin(), paths.end());
  std::map<std::string, std::string> owners;
  for (const auto& line : lines_of(run_tool("dpkg", args).out)) {
    auto separator = line.find(": ");
    if (separator != std::string::npos) owners[line.substr(separator + 2)] = line.substr(0, line.find(':'));
  }
  return owners;
}

/// One install tree, one package and one unpacked root for the whole suite: installing and
/// packaging take seconds, and every case only reads them.
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    temp_ = std::make_unique<testing::TempDir>();
    auto installed = run_tool(ORVANE_CMAKE_COMMAND, {"--install", ORVANE_TEST_BINARY_DIR, "--prefix", "/usr"},
                              {{"DESTDIR", *temp_ / "installed"}});
    if (!installed.succeeded()) return setup_failed("cmake --install: " + installed.err);
    // `make package` installs a build made without the self-updater; this build's install
    // rules are the same, so its bundle is swapped for that build's.
    std::string bundle = *temp_ / ("installed/usr/" + std::string(kBundle));
    auto swapped =
        run_tool("/bin/sh", {"-c", "rm -rf \"$1\" && cp -a \"$2\" \"$1\"", "sh", bundle, ORVANE_PACKAGE_BUNDLE});
    if (!swapped.succeeded()) return setup_failed("swapping in the package's bundle: " + swapped.err);
    auto built =
        run_tool(std::string(ORVANE_TEST_SOURCE_DIR) + "/tools/build-deb", {*temp_ / "installed", *temp_ / "out"});
    if (!built.succeeded()) return setup_failed("build-deb: " + built.err);
    deb_ = trimmed(built.out);
    auto unpacked = run_tool("dpkg-deb", {"-x", deb_, *temp_ / "unpacked"});
    if (!unpacked.succeeded()) return setup_failed("dpkg-deb -x: " + unpacked.err);
  }
  static void TearDownTestSuite() { temp_.reset(); }

  void SetUp() override { ASSERT_TRUE(setup_error_.empty()) << setup_error_; }

  static void setup_failed(const std::string& error) { setup_error_ = error; }
  /// A path under the prefix of the tree that `cmake --install` wrote.
  static std::string installed(const std::string& path) { return *temp_ / ("installed/usr/" + path); }
  /// A path under the prefix of the unpacked package.
  static std::string unpacked(const std::string& path) { return *temp_ / ("unpacked/usr/" + path); }

  static inline std::unique_ptr<testing::TempDir> temp_;
  static inline std::string setup_error_;
  static inline std::string deb_;
};

TEST_F(Installed, DesktopEntryAndMetainfoPassTheirValidators) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    bool silent_when_clean;  // prints only what it finds wrong, warnings included
  };
  for (const Case& check : {Case{"desktop-file-validate", {installed(kDesktopEntry)}, true},
                            Case{"appstreamcli", {"validate", "--no-net", installed(kMetainfo)}, false}}) {
    SCOPED_TRACE(check.program);
    auto run = run_tool(check.program, check.args);
    EXPECT_TRUE(run.succeeded()) << run.out << run.err;
    if (check.silent_when_clean) {
      EXPECT_EQ(run.out + run.err, "");
    }
  }

  auto entry = os::read_file(installed(kDesktopEntry)).value();
  EXPECT_EQ(field(entry, "Exec", '='), "/usr/bin/orvane %u") << "the launcher under the install prefix, given a link";
  EXPECT_EQ(field(entry, "MimeType", '='), "x-scheme-handler/app.orvane.desktop;") << "the app's link scheme";
  EXPECT_EQ(field(entry, "Icon", '='), "app.orvane.desktop");
  EXPECT_EQ(field(entry, "StartupWMClass", '='), "app.orvane.desktop");
  auto metainfo = os::read_file(installed(kMetainfo)).value();
  EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">app.orvane.desktop.desktop</launchable>"),
            std::string::npos);
}

TEST_F(Installed, IconComesInEveryThemeSize) {
  for (uint32_t size : {16, 24, 32, 48, 64, 128, 256, 512}) {
    SCOPED_TRACE(size);
    std::string folder = std::to_string(size) + "x" + std::to_string(size);
    EXPECT_EQ(png_size(installed("share/icons/hicolor/" + folder + "/apps/app.orvane.desktop.png")),
              std::make_pair(size, size));
  }
}

TEST_F(Installed, PackageDependsOnWhatEveryBinaryLinksOrLoadsAndTheToolsTheAppRuns) {
  std::string architecture = trimmed(run_tool("dpkg", {"--print-architecture"}).out);
  EXPECT_EQ(fs::path(deb_).filename(), std::string("orvane_") + ORVANE_PACKAGE_VERSION + "_" + architecture + ".deb");
  std::string control = run_tool("dpkg-deb", {"-f", deb_}).out;
  EXPECT_EQ(field(control, "Package", ':'), "orvane");
  EXPECT_EQ(field(control, "Version", ':'), ORVANE_PACKAGE_VERSION);
  EXPECT_EQ(field(control, "Architecture", ':'), architecture);

  std::set<std::string> depended;
  std::istringstream depends(field(control, "Depends", ':'));
  for (std::string item; std::getline(depends, item, ',');) {
    std::string name;
    std::istringstream(item) >> name;
    depended.insert(name);
  }
  for (const char* tool : {"curl", "tar", "xdg-utils"}) EXPECT_TRUE(depended.contains(tool)) << tool;
  // A dictionary for spell checking: the fallback language's, or another.
  EXPECT_NE(field(control, "Depends", ':').find("hunspell-en-us | hunspell-dictionary"), std::string::npos);

  // Every library that any ELF file of the package links directly, the bundled Node's
  // included, comes from a package the package depends on.
  std::map<std::string, std::string> libraries;
  size_t elf_files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(unpacked(""))) {
    if (entry.is_symlink() || !entry.is_regular_file() || !is_elf(entry.path())) continue;
    ++elf_files;
    libraries.merge(needed_libraries(entry.path()));
  }
  EXPECT_EQ(elf_files, 2u) << "the app's executable and the bundled Node";
  // And every library the app loads by name when it first needs it.
  auto loaded = os::read_file(std::string(ORVANE_TEST_SOURCE_DIR) + "/packaging/debian/loaded-libraries");
  ASSERT_TRUE(loaded) << loaded.error();
  auto cache = run_tool("/sbin/ldconfig", {"-p"});
  for (const auto& soname : lines_of(*loaded)) {
    if (soname.empty() || soname.starts_with('#')) continue;
    for (const auto& line : lines_of(cache.out)) {
      if (line.find(soname + " (") == std::string::npos || libraries.contains(soname)) continue;
      libraries[soname] = line.substr(line.find("=> ") + 3);
    }
    EXPECT_TRUE(libraries.contains(soname)) << soname << " is not installed";
  }
  // Libraries sit under /lib or /usr/lib, whichever their packages registered.
  std::vector<std::string> paths;
  for (const auto& [soname, path] : libraries) {
    ASSERT_FALSE(path.empty()) << soname << " is not installed";
    paths.insert(paths.end(), {path, fs::canonical(path).string()});
  }
  auto owners = owners_of(paths);
  for (const auto& [soname, path] : libraries) {
    std::string owner = owners.contains(path) ? owners[path] : owners[fs::canonical(path).string()];
    EXPECT_TRUE(!owner.empty() && depended.contains(owner)) << soname << " comes from " << owner;
  }
}

TEST_F(Installed, PackagePassesLintian) {
  // Lintian leaves its scratch files behind in the temporary folder; these go with the suite's.
  std::string scratch = *temp_ / "lintian";
  ASSERT_TRUE(os::create_dir_all(scratch));
  auto lint = run_tool("lintian", {deb_}, {{"TMPDIR", scratch}});
  EXPECT_TRUE(lint.succeeded()) << lint.out << lint.err;
  for (const auto& line : lines_of(lint.out)) EXPECT_FALSE(line.starts_with("E:")) << line;
  std::cout << "lintian:\n" << lint.out;
}

TEST_F(Installed, AppStartsFromTheUnpackedPackageAndItsWindowMatchesTheDesktopEntry) {
  testing::AppSession session(unpacked(kBundle));
  // Started through a link to the launcher, itself a link, from this test's own folder.
  std::string link = session.temp_path("orvane");
  fs::create_symlink(unpacked("bin/orvane"), link);
  auto& app = session.start(link);
  ASSERT_TRUE(session.wait_for_daemon_log(testing::kOnboardingRequest, 1, testing::kStartBound));

  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(app.pid()) + "/exe"),
            fs::path(unpacked(kBundle)) / "Contents/MacOS/orvane");
  EXPECT_EQ(os::read_file(session.data_dir() + "/runtime/build-id").value(),
            os::read_file(unpacked(kBundle) + "/Contents/Resources/runtime-id.txt").value());

  // The dock groups a window with the entry whose StartupWMClass is the window's class name.
  std::vector<std::string> windows;
  ASSERT_TRUE(testing::wait_until([&] { return (windows = session.visible_windows(app.pid())).size() == 1; },
                                  testing::kStepBound));
  std::string wm_class = run_tool("xprop", {"-id", windows.front(), "WM_CLASS"}).out;
  auto first_quote = wm_class.find('"');
  ASSERT_NE(first_quote, std::string::npos) << wm_class;
  std::string instance = wm_class.substr(first_quote + 1, wm_class.find('"', first_quote + 1) - first_quote - 1);
  EXPECT_EQ(instance, field(os::read_file(unpacked(kDesktopEntry)).value(), "StartupWMClass", '=')) << wm_class;

  // The package manager updates this install: the tray offers no check of its own.
  std::vector<std::string> entries;
  ASSERT_TRUE(testing::wait_until(
      [&] { return (entries = testing::tray_entries(session.tray_menu_call("layout", {}).out)).size() >= 4; },
      testing::kStepBound));
  for (const auto& entry : entries) EXPECT_FALSE(entry.starts_with("Check for updates")) << entry;

  app.signal(SIGTERM);
  auto status = app.wait_for_exit(testing::kStepBound);
  ASSERT_TRUE(status) << "the app did not end on SIGTERM";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace
}  // namespace orvane
