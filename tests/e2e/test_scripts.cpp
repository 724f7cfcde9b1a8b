// The operator's scripts, run for real in a copy of the checkout's layout whose build
// steps and engine are stand-ins: what a script hands the engine.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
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

// scripts/test.sh run in a copy of the checkout whose installation, build, fuzzing, unit
// programs and CTest are stand-ins, each noting in ran.txt that it ran; the stand-ins
// named in failing fail (the build: cmake --build).  CTest's stand-in prints a green
// summary whatever it returns.
struct TestScriptRun {
    std::vector<std::string> lines;  // what it printed
    std::vector<std::string> ran;    // the steps that ran, in order
    std::vector<std::pair<int, std::string>> bounded;  // each command run under timeout(1): its limit, its program
    int status = -1;
};
TestScriptRun RunTestScript(const std::vector<std::string> &failing) {
    TempDir dir;
    auto fails = [&](const std::string &name) {
        return std::find(failing.begin(), failing.end(), name) != failing.end() ? "exit 1\n" : "exit 0\n";
    };
    auto step = [&](const std::string &name) { return "echo " + name + " >> '" + dir.file("ran.txt") + "'\n"; };
    std::filesystem::create_directories(dir.file("scripts"));
    std::filesystem::copy_file(std::string(HM_SOURCE_DIR) + "/scripts/test.sh", dir.file("scripts/test.sh"));
    WriteScript(dir, "scripts/deps.sh", "exit 0\n");
    WriteScript(dir, "bin/cmake", std::string("[ \"$1\" = --build ] || exit 0\n") + fails("build"));
    WriteScript(dir, "scripts/fuzz.sh", step("fuzzing") + fails("fuzzing"));
    for (const char *unit : {"common", "base", "world", "server", "client", "game", "game_sv", "game_cl", "game_ui"}) {
        const std::string name = std::string("test_") + unit;
        WriteScript(dir, "build/" + name, step(name) + "echo '[  PASSED  ] 106 tests.'\n" + fails(name));
    }
    WriteScript(dir, "bin/ctest",
                step("ctest") + "echo '100% tests passed, 0 tests failed out of 5'\n" + fails("ctest"));
    // timeout(1) notes its limit and the program, and runs it unbounded.
    WriteScript(dir, "bin/timeout", "kill=$1; limit=$2; shift 2; echo \"$limit $(basename \"$1\")\" >> '" +
                                        dir.file("bounded.txt") + "'; exec \"$@\"\n");
    const std::string command = "PATH='" + dir.file("bin") + "':\"$PATH\" bash '" + dir.file("scripts/test.sh") + "' 2>&1";
    TestScriptRun run;
    if (FILE *p = popen(command.c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, p)) run.lines.emplace_back(line, strcspn(line, "\n"));
        const int status = pclose(p);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::stringstream ran(dir.read("ran.txt"));
    for (std::string name; std::getline(ran, name);) run.ran.push_back(name);
    std::stringstream bounded(dir.read("bounded.txt"));
    for (std::pair<int, std::string> b; bounded >> b.first >> b.second;) run.bounded.push_back(b);
    return run;
}

// A failing step hides none of the others: every step runs, the status is not 0, and
// the run ends naming what failed, then with the count of steps alone on the last line,
// after every "passed" that the programs printed.  Only a failed build ends it at once.
TEST(Scripts, TheTestScriptRunsEveryStepAndEndsWithWhatFailed) {
    const std::vector<std::string> all = {"fuzzing",     "test_common", "test_base",    "test_world",
                                          "test_server", "test_client", "test_game",    "test_game_sv",
                                          "test_game_cl", "test_game_ui", "ctest"};
    const struct {
        std::vector<std::string> failing;
        const char *verdict;  // the line before the last, up to its end or its first " ("
        const char *last;
    } cases[] = {
        {{}, "test.sh: everything passed: fuzzing, 9 unit programs twice over, ctest", "steps: 11 passed, 0 failed"},
        {{"test_server"}, "test.sh: FAILED: test_server", "steps: 10 passed, 1 failed"},
        {{"fuzzing", "test_base", "ctest"}, "test.sh: FAILED: fuzzing; test_base", "steps: 8 passed, 3 failed"},
        {{"build"}, "test.sh: FAILED: installing or building", "steps: 0 passed, 1 failed"},
    };
    for (const auto &c : cases) {
        std::string trace = "failing:";
        for (const std::string &f : c.failing) trace += " " + f;
        SCOPED_TRACE(trace);
        const TestScriptRun run = RunTestScript(c.failing);
        std::string out;
        for (const std::string &l : run.lines) out += l + "\n";
        EXPECT_EQ(run.status == 0, c.failing.empty()) << out;
        EXPECT_EQ(run.ran, c.failing == std::vector<std::string>{"build"} ? std::vector<std::string>{} : all) << out;
        ASSERT_GE(run.lines.size(), 2u) << out;
        EXPECT_EQ(run.lines.back(), c.last) << out;
        EXPECT_EQ(run.lines[run.lines.size() - 2].rfind(c.verdict, 0), 0u) << out;
        for (const std::string &f : c.failing) {
            if (f == "build") continue;
            EXPECT_NE(run.lines[run.lines.size() - 2].find(f), std::string::npos) << out;
        }
    }
}

// Every command of the run, the installation and the builds included, has a limit that
// ends before CI stops the run at 90 minutes (30 s of grace between the stop and the kill
// included), so a hang anywhere still ends with a verdict.
TEST(Scripts, EveryCommandOfTheTestScriptEndsWithinCIsTime) {
    const TestScriptRun run = RunTestScript({});
    std::vector<std::string> programs;
    for (const auto &[limit, program] : run.bounded) {
        SCOPED_TRACE(program);
        EXPECT_GT(limit, 0);
        EXPECT_LE(limit + 30, 90 * 60);
        programs.push_back(program);
    }
    const std::vector<std::string> all = {"deps.sh",     "cmake",       "cmake",       "cmake",       "cmake",
                                          "fuzz.sh",     "test_common", "test_base",   "test_world",  "test_server",
                                          "test_client", "test_game",   "test_game_sv", "test_game_cl", "test_game_ui",
                                          "ctest"};
    EXPECT_EQ(programs, all);
}

}  // namespace
