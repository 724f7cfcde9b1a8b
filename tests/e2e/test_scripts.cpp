// The operator's scripts, run for real in a copy of the checkout's layout whose build
// steps and engine are stand-ins: what a script hands the engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/engine_process.h"

namespace {

using e2e::TempDir;

// Writes an executable shell script.
void WriteScript(const TempDir &dir, const std::string &name, const std::string &body) {
    std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
    dir.write(name, "#!/bin/sh\n" + body);
    std::filesystem::permissions(dir.file(name), std::filesystem::perms::owner_all);
}

// The words scripts/server.sh starts the engine with (or what it printed instead).
std::vector<std::string> ServerScriptArgs(const std::vector<std::string> &args) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("scripts"));
    std::filesystem::copy_file(std::string(HM_SOURCE_DIR) + "/scripts/server.sh", dir.file("scripts/server.sh"));
    WriteScript(dir, "scripts/deps.sh", "exit 0\n");
    WriteScript(dir, "bin/cmake", "exit 0\n");
    WriteScript(dir, "build/engine", "printf '%s\\n' \"$@\"\n");
    std::filesystem::create_directories(dir.file("data"));
    dir.write("data/mapcycle.txt", "planet\n");
    std::string command = "PATH='" + dir.file("bin") + "':\"$PATH\" bash '" + dir.file("scripts/server.sh") + "'";
    for (const std::string &a : args) command += " '" + a + "'";
    std::vector<std::string> words;
    if (FILE *p = popen((command + " 2>&1").c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, p)) words.emplace_back(line, strcspn(line, "\n"));
        pclose(p);
    }
    return words;
}

// The default map is added unless the arguments set the map, whatever the case of the
// variable's name (the engine reads "MAP" as "map") and when the name and the value
// come in one word.
TEST(Scripts, TheServerScriptStartsPlanetUnlessTheArgumentsSetTheMap) {
    using words = std::vector<std::string>;
    const words planet = {"+set", "map", "planet"};
    const struct {
        words args;
        bool planetAdded;
    } cases[] = {
        {{}, true},
        {{"+set", "net_port", "15000"}, true},
        {{"+set", "sg_mapCycle", "map"}, true},
        {{"+set", "map", "arena"}, false},
        {{"+set", "MAP", "arena"}, false},
        {{"-set", "Map", "ridge"}, false},
        {{"+set", "map arena"}, false},
        {{"+set", " Map\tarena"}, false},
        {{"+set", "mapper arena"}, true},
    };
    for (const auto &c : cases) {
        std::string trace;
        for (const std::string &a : c.args) trace += a + " ";
        SCOPED_TRACE(trace);
        const words out = ServerScriptArgs(c.args);
        // -dedicated -basedir DIR +set sv_pure 0, then the arguments as given.
        ASSERT_GE(out.size(), 6u);
        EXPECT_EQ(out[0], "-dedicated");
        words rest(out.begin() + 6, out.end()), want = c.args;
        if (c.planetAdded) want.insert(want.end(), planet.begin(), planet.end());
        EXPECT_EQ(rest, want);
    }
}

}  // namespace
